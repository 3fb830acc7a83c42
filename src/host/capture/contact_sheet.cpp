/*
 * Collects one representative picture for each effect call and lays them out as a labelled sheet.
 * enter() opens a call, refresh() gathers a thinned-out set of its snapshots, and close_call()
 * picks the one nearest the middle and shrinks it to a thumbnail. Both enter() and write() close a
 * call that is still running, so a missing leave() loses nothing. Full snapshots are held for the
 * running call only; finished calls keep just their small RGB picture.
 */
#include "host/capture/contact_sheet.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "font/credits_font.hpp"
#include "host/picture/frame_picture.hpp"
#include "host/picture/png_file.hpp"

namespace halcyone {

namespace {

using picture::kScreenHeight;
using picture::kScreenWidth;
// Has to agree with the font's layout of 8 rows of 8 bytes.
constexpr int kGlyph = 8;
constexpr std::uint8_t kGraphicsMode = 0x13;

struct Weight {
  int source;
  int weight;
};

// Area weights of one output cell over the source cells of a line: output cell o covers
// [o * from, (o + 1) * from) and source cell s covers [s * to, (s + 1) * to); the weights of a
// cell add up to `from`.
std::vector<std::vector<Weight>> area_weights(int from, int to) {
  // With from = 5 and to = 4, output cell 0 covers 0 to 5 and takes source cell 0 with weight 4
  // and cell 1 with weight 1. Output cell 1 covers 5 to 10 and takes cell 1 with 3 and cell 2 with
  // 2.
  std::vector<std::vector<Weight>> cells(static_cast<std::size_t>(to));
  for (int o = 0; o < to; ++o) {
    const int begin = o * from, end = (o + 1) * from;
    // Starts at the source cell that contains begin and stops at the first one that starts at or
    // after end.
    for (int s = begin / to; s * to < end; ++s) {
      const int overlap = std::min(end, (s + 1) * to) - std::max(begin, s * to);
      if (overlap > 0) cells[static_cast<std::size_t>(o)].push_back({s, overlap});
    }
  }
  return cells;
}

// The picture shrunk to a thumbnail by averaging the area each thumbnail pixel covers.
std::vector<std::uint8_t> thumbnail_of(const pc::VgaSnapshot& frame) {
  // The tables depend on constants alone, so they are made on the first call and reused.
  static const auto columns = area_weights(kScreenWidth, ContactSheet::kThumbWidth);
  static const auto rows = area_weights(kScreenHeight, ContactSheet::kThumbHeight);
  std::vector<std::uint8_t> rgb(std::size_t{kScreenWidth} * kScreenHeight * 3);
  // The span has a fixed size, so the buffer must hold exactly 192000 bytes.
  picture::snapshot_to_rgb(frame, std::span<std::uint8_t, 192'000>(rgb.data(), rgb.size()));
  std::vector<std::uint8_t> thumb(
      std::size_t{ContactSheet::kThumbWidth} * ContactSheet::kThumbHeight * 3);
  // The row weights of a pixel add up to the screen's height and its column weights to the width,
  // so their products add up to this total.
  constexpr std::uint32_t kTotal = kScreenWidth * kScreenHeight;
  for (int y = 0; y < ContactSheet::kThumbHeight; ++y) {
    for (int x = 0; x < ContactSheet::kThumbWidth; ++x) {
      std::uint32_t sum[3] = {0, 0, 0};
      for (const Weight& wy : rows[static_cast<std::size_t>(y)]) {
        for (const Weight& wx : columns[static_cast<std::size_t>(x)]) {
          const std::uint32_t w = static_cast<std::uint32_t>(wx.weight * wy.weight);
          const std::size_t at = (std::size_t(wy.source) * kScreenWidth + wx.source) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += w * rgb[at + c];
        }
      }
      const std::size_t out = (std::size_t(y) * ContactSheet::kThumbWidth + x) * 3;
      // Half the total is added to round to nearest. An area of one colour keeps its exact value,
      // and 255 does not overflow the byte.
      for (int c = 0; c < 3; ++c) thumb[out + c] = static_cast<std::uint8_t>((sum[c] + kTotal / 2) / kTotal);
    }
  }
  return thumb;
}

// White text from (x, y), cut off where it would leave the thumbnail's width.
void draw_text(std::vector<std::uint8_t>& sheet, int width, int x, int y, std::string_view text) {
  // Room for 256 / 8 = 32 characters; one that would not fit whole is left out. Nothing limits the
  // height, so the caller must leave eight rows below y.
  const int right = x + ContactSheet::kThumbWidth;
  for (const char ch : text) {
    if (x + kGlyph > right) break;
    const int code = static_cast<unsigned char>(ch);
    // A character the font lacks is not drawn but still takes up its width.
    if (code >= kCreditsFontFirstCode && code < kCreditsFontFirstCode + kCreditsFontGlyphs) {
      const std::size_t glyph = std::size_t(code - kCreditsFontFirstCode) * kCreditsGlyphBytes;
      for (int gy = 0; gy < kGlyph; ++gy) {
        for (int gx = 0; gx < kGlyph; ++gx) {
          // Background pixels are skipped, so the text leaves the sheet's colour around it.
          if (kCreditsFont[glyph + std::size_t(gy * kGlyph + gx)] == ' ') continue;
          const std::size_t at = (std::size_t(y + gy) * width + std::size_t(x + gx)) * 3;
          sheet[at] = sheet[at + 1] = sheet[at + 2] = 0xFF;
        }
      }
    }
    x += kGlyph;
  }
}

}  // namespace

std::string contact_label(int call, std::string_view entry) {
  // Only a leading run_ goes: call 14 with run_closing_lens becomes 14 CLOSING LENS.
  if (entry.starts_with("run_")) entry.remove_prefix(4);
  std::string label = std::to_string(call) + " ";
  for (const char c : entry) {
    // toupper() is undefined for negative values, which a plain char may have, hence the cast to
    // unsigned char.
    label.push_back(c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return label;
}

std::string contact_start_label(pc::Nanos start) {
  char text[48];
  // 5,007,900,000 ns gives START 5.007 S: the zeros after the point are padded and the rest of the
  // millisecond is dropped.
  std::snprintf(text, sizeof text, "START %lld.%03lld S",
                static_cast<long long>(start / 1'000'000'000),
                static_cast<long long>(start % 1'000'000'000 / 1'000'000));
  return text;
}

void ContactSheet::enter(int call, std::string_view entry, pc::Nanos start) {
  // Must come before running_ is replaced, or the previous call's picture would be lost.
  close_call();
  Running r;
  r.call = call;
  r.entry = std::string(entry);
  r.start = start;
  r.held.reserve(kHeld);
  running_ = std::move(r);
}

void ContactSheet::leave() { close_call(); }

void ContactSheet::refresh(const pc::VgaSnapshot& frame) {
  if (!running_ || frame.mode != kGraphicsMode) return;
  Running& r = *running_;
  // The first and last times follow every graphics refresh, held or not, so that thinning does not
  // move the middle.
  if (r.seen == 0) r.first = frame.time;
  r.last = frame.time;
  // Refreshes count from 0, so a call's first one is taken whatever its length.
  if (r.seen++ % r.stride != 0) return;
  if (r.held.size() == kHeld) {
    // Keep the refreshes at even multiples of the stride, and take only those from now on.
    std::size_t kept = 0;
    // Entry i is refresh i * stride, so the even entries are the multiples of the doubled stride.
    // When refresh 128 arrives, 0, 2, up to 126 stay, 64 in all, and it is added as the 65th.
    for (std::size_t i = 0; i < r.held.size(); i += 2) r.held[kept++] = r.held[i];
    r.held.resize(kept);
    r.stride *= 2;
    // seen has already been advanced, so this refresh has the number seen - 1.
    if ((r.seen - 1) % r.stride != 0) return;
  }
  r.held.push_back(frame);
}

void ContactSheet::close_call() {
  if (!running_) return;
  Running r = std::move(*running_);
  // Moving out of an optional leaves it engaged; without the reset the call would still count as
  // running.
  running_.reset();
  // A call that showed no graphics refresh gets no place on the sheet.
  if (r.held.empty()) return;
  const pc::Nanos middle = r.first + (r.last - r.first) / 2;
  const auto distance = [middle](const pc::VgaSnapshot& s) {
    return s.time > middle ? s.time - middle : middle - s.time;
  };
  const pc::VgaSnapshot* best = &r.held.front();
  for (const pc::VgaSnapshot& s : r.held) {
    // The strict comparison gives a tie to the earlier refresh: with the middle at 15, time 10
    // wins over 20.
    if (distance(s) < distance(*best)) best = &s;
  }
  // best points into r.held, so the thumbnail has to be made before r goes out of scope.
  done_.push_back({r.call, std::move(r.entry), r.start, best->time, thumbnail_of(*best)});
}

std::size_t ContactSheet::thumbnails() const {
  // The same condition as in close_call(), so the count stays the same when the running call ends.
  return done_.size() + (running_ && !running_->held.empty() ? 1 : 0);
}

std::optional<std::string> ContactSheet::write(const std::string& path,
                                               const std::string& told_as) {
  // Includes a call still running and ends it; later refreshes are ignored until the next enter().
  close_call();
  const std::string& name = told_as.empty() ? path : told_as;
  if (done_.empty()) return "no effect showed a picture: no contact sheet " + name;
  const int count = static_cast<int>(done_.size());
  // With fewer than four calls the sheet is only as wide as they need.
  const int columns = std::min(count, kColumns);
  // Rounds up, so 5 calls take 2 rows. Their sheet is 8 + 4 * 264 = 1064 pixels wide and 8 + 2 *
  // 222 = 452 high.
  const int rows = (count + kColumns - 1) / kColumns;
  const int cell_width = kThumbWidth + kMargin;
  const int cell_height = kLabelHeight + kThumbHeight + kMargin;
  const int width = kMargin + columns * cell_width;
  const int height = kMargin + rows * cell_height;
  std::vector<std::uint8_t> sheet(std::size_t(width) * height * 3, kBackground);
  for (int i = 0; i < count; ++i) {
    const Thumbnail& t = done_[static_cast<std::size_t>(i)];
    // Call index 5 is column 1 of row 1, at x = 8 + 264 = 272 and y = 8 + 222 = 230.
    const int x = kMargin + (i % kColumns) * cell_width;
    const int y = kMargin + (i / kColumns) * cell_height;
    draw_text(sheet, width, x, y, contact_label(t.call, t.entry));
    // The second line starts 10 rows down and ends at row 17, inside the 22 kept for labels.
    draw_text(sheet, width, x, y + kGlyph + 2, contact_start_label(t.start));
    for (int row = 0; row < kThumbHeight; ++row) {
      // Copied row by row, since a row of the sheet is longer than one of the thumbnail.
      std::copy_n(t.rgb.begin() + std::ptrdiff_t(row) * kThumbWidth * 3, kThumbWidth * 3,
                  sheet.begin() + (std::ptrdiff_t(y + kLabelHeight + row) * width + x) * 3);
    }
  }
  if (!picture::write_png(path, {width, height, sheet, nullptr})) {
    return "could not write the contact sheet " + name;
  }
  return std::nullopt;
}

}  // namespace halcyone
