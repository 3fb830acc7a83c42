#pragma once
// The progress bar of long renders on the error stream: how much of the run is done and how fast
// the machine runs against real time. On a terminal it redraws one line in place; elsewhere it
// writes a line at every five per cent.
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "pc/costs.hpp"

namespace halcyone {

// What the length of the run is known from. With --to it is that time; once the credits have
// started, their start plus the time after which Esc is pressed; before that it is projected from
// the music position, since the effects before the credits run until the position the program
// reported at its setup.
struct RunProgress {
  std::optional<pc::Nanos> to;
  pc::Nanos esc_after = 0;
  std::optional<pc::Nanos> closing_start;
  int music_rows = 0;  // the farthest music position seen so far, in rows (order x 64 + row)
  int music_end_rows = 0;  // where the music ends before the credits (0: not told)
};

// The part of the run done at machine time `now`, 0 to 1.
double run_fraction(const RunProgress& progress, pc::Nanos now);
// "[###########-------------------]  37%   142.500 s  143x real time"
std::string progress_line(double fraction, pc::Nanos now, double speed);

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, bool terminal, std::optional<pc::Nanos> to, pc::Nanos esc_after);

  void closing_started(pc::Nanos now) { progress_.closing_start = now; }
  void music_end(int rows) { progress_.music_end_rows = rows; }
  void music(int order, int row);
  // Redraws, at most ten times a second of real time.
  void update(pc::Nanos now);
  // Clears the bar's line before other text is written to the stream.
  void clear();
  // The last state, on a line of its own.
  void finish(pc::Nanos now);

 private:
  double speed(pc::Nanos now) const;

  std::ostream& out_;
  bool terminal_;
  RunProgress progress_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_{};
  bool shown_ = false;
  int step_ = -1;  // the last five-per-cent step written off a terminal
};

}  // namespace halcyone
