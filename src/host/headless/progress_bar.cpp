/*
 * Estimates how much of a run is done and draws it with the speed against real time. Music rows
 * reported through music feed the estimate that update shows; a terminal gets one line redrawn in
 * place, other streams a new line at each step.
 */
#include "host/headless/progress_bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace halcyone {

namespace {

constexpr std::size_t kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

// Uses the surest end known: the fixed --to, then the closing start plus the Esc delay, then an
// extrapolation from the music. At 100 s with half the rows played and a 20 s delay, the total is
// 100 / 0.5 + 20 = 220 s, so about 45%.
double run_fraction(const RunProgress& progress, pc::Nanos now) {
  double total = 0;
  if (progress.to) {
    total = static_cast<double>(*progress.to);
  } else if (progress.closing_start) {
    total = static_cast<double>(*progress.closing_start + progress.esc_after);
  } else if (progress.music_rows > 0 && progress.music_end_rows > 0) {
    const double music =
        std::min(1.0, static_cast<double>(progress.music_rows) / progress.music_end_rows);
    total = static_cast<double>(now) / music + static_cast<double>(progress.esc_after);
  } else {
    return 0;
  }
  if (total <= 0) return 1;
  return std::clamp(static_cast<double>(now) / total, 0.0, 1.0);
}

std::string progress_line(double fraction, pc::Nanos now, double speed) {
  const auto filled = static_cast<std::size_t>(std::clamp(fraction, 0.0, 1.0) * kBarWidth);
  char bar[kBarWidth + 1] = {};
  for (std::size_t i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  char text[128];
  std::snprintf(text, sizeof text, "[%s] %3d%%  %9.3f s  %.0fx real time", bar,
                static_cast<int>(fraction * 100), static_cast<double>(now) / 1e9, speed);
  return text;
}

ProgressBar::ProgressBar(std::ostream& out, bool terminal, std::optional<pc::Nanos> to,
                         pc::Nanos esc_after)
    : out_(out), terminal_(terminal), started_(std::chrono::steady_clock::now()) {
  progress_.to = to;
  progress_.esc_after = esc_after;
}

void ProgressBar::music(int order, int row) {
  // The maximum keeps the count from falling when the music jumps back. Order 2, row 10 counts as
  // 138.
  if (!progress_.closing_start) progress_.music_rows = std::max(progress_.music_rows, order * 64 + row);
}

double ProgressBar::speed(pc::Nanos now) const {
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  return wall > 0 ? static_cast<double>(now) / 1e9 / wall : 0;
}

void ProgressBar::update(pc::Nanos now) {
  const double fraction = run_fraction(progress_, now);
  if (terminal_) {
    const auto wall = std::chrono::steady_clock::now();
    // The first draw is never held back.
    if (shown_ && wall - drawn_ < kRedrawEvery) return;
    drawn_ = wall;
    // The escape sequence erases what a longer previous line left behind.
    out_ << '\r' << progress_line(fraction, now, speed(now)) << "\x1b[K" << std::flush;
    shown_ = true;
  } else if (const int step = static_cast<int>(fraction * 20); step != step_) {
    // Twenty steps, so a log gets a line only when the fraction enters another 5% band.
    step_ = step;
    out_ << progress_line(fraction, now, speed(now)) << '\n' << std::flush;
  }
}

void ProgressBar::clear() {
  if (terminal_ && shown_) {
    out_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }
}

void ProgressBar::finish(pc::Nanos now) {
  // Wipes the live bar first, so the final line at 100% replaces it and stays.
  clear();
  out_ << progress_line(1.0, now, speed(now)) << '\n' << std::flush;
}

}  // namespace halcyone
