/*
 * Cuts pixels into fills and literals and, when asked, lengthens the encoding to an exact byte
 * count. honest_runs builds a list of Run, which points at pixels by position and holds none
 * itself; pad_runs rewrites that list so it costs more bytes; emit turns the list and the same
 * pixels into bytes. Through every rewrite the runs must cover the pixels in order, without gap or
 * overlap, because emit writes them just as they come. The version for several frames first shares
 * out the spare bytes, then pads each frame's list on its own.
 */
#include "content/rle_encoder.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "content/content_error.hpp"

namespace halcyone::content {
namespace {

// Control bytes 1 to 127 give a literal's length and 128 to 255 a fill's (256 minus the length),
// which leaves 0 for the end mark. A higher limit on either side would make the two ranges
// collide.
constexpr std::size_t kMaxLiteral = 127;
constexpr std::size_t kMaxFill = 128;

struct Run {
  std::uint32_t start;
  std::uint32_t length;
  bool fill;
};

// A fill is a control byte and one value whatever its length; a literal is a control byte and all
// its pixels. These sums must match what emit writes, or the exact lengths come out wrong.
std::size_t run_cost(const Run& r) { return r.fill ? 2 : 1 + r.length; }

std::size_t runs_cost(const std::vector<Run>& runs) {
  std::size_t cost = 1;  // the end mark
  for (const Run& r : runs) cost += run_cost(r);
  return cost;
}

// Stops at kMaxFill, so a longer repeat comes back in pieces: 130 equal pixels give a fill of 128
// and then one of 2.
std::size_t repeat_length(std::span<const std::uint8_t> p, std::size_t i) {
  std::size_t n = 1;
  while (i + n < p.size() && n < kMaxFill && p[i + n] == p[i]) ++n;
  return n;
}

// PackBits-style: three or more equal pixels make a fill; a pair makes one too unless it would
// break a literal (inside a literal it costs the same bytes and saves a control byte).
std::vector<Run> honest_runs(std::span<const std::uint8_t> p) {
  std::vector<Run> runs;
  std::size_t i = 0;
  std::size_t literal_start = 0;
  std::size_t literal_length = 0;
  auto flush = [&] {
    if (literal_length > 0) {
      runs.push_back({static_cast<std::uint32_t>(literal_start),
                      static_cast<std::uint32_t>(literal_length), false});
      literal_length = 0;
    }
  };
  while (i < p.size()) {
    const std::size_t n = repeat_length(p, i);
    if (n >= 3 || (n == 2 && literal_length == 0)) {
      flush();
      runs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n), true});
      i += n;
      continue;
    }
    // A full literal is closed before the pixel is added, so a run never exceeds 127 and the next
    // literal starts at this pixel.
    if (literal_length == kMaxLiteral) flush();
    if (literal_length == 0) literal_start = i;
    ++literal_length;
    ++i;
  }
  flush();
  return runs;
}

// How often a literal can be split: each cut adds one control byte, and every piece keeps at least
// one pixel. A literal of length 0 would wrap around here, so no run may be empty.
std::size_t literal_capacity(const Run& r) { return r.fill ? 0 : r.length - 1; }

// Rewrites `runs` into an encoding `extra` bytes longer if there is one; otherwise as much
// longer as it can. Returns the bytes added.
std::size_t pad_runs(std::vector<Run>& runs, std::size_t extra) {
  std::size_t need = extra;
  std::size_t capacity = 0;
  for (const Run& r : runs) capacity += literal_capacity(r);

  // One byte with no literal to split: lend a pixel from a fill to a neighbouring literal.
  if (need == 1 && capacity == 0) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      Run& lit = runs[i];
      if (lit.fill || lit.length >= kMaxLiteral) continue;
      // With no capacity each literal here is a single pixel. Its neighbour fill still costs 2
      // bytes after giving up a pixel, while the literal grows by one, so the total rises by
      // exactly 1. The fill needs two pixels so that one is left.
      if (i > 0 && runs[i - 1].fill && runs[i - 1].length >= 2) {
        --runs[i - 1].length;
        --lit.start;
        ++lit.length;
        return 1;
      }
      if (i + 1 < runs.size() && runs[i + 1].fill && runs[i + 1].length >= 2) {
        ++runs[i + 1].start;
        --runs[i + 1].length;
        ++lit.length;
        return 1;
      }
    }
  }

  // Fills turned (partly) into literals, the shortest first, until splits can cover the rest.
  // literal_prefix[i]: pixels at the front of fill i that become a literal.
  std::vector<std::uint32_t> literal_prefix(runs.size(), 0);
  if (need > capacity) {
    std::vector<std::size_t> fills;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].fill && runs[i].length >= 2) fills.push_back(i);
    }
    // Stable, so fills of equal length keep their picture order and the output does not depend on
    // how the library sorts.
    std::stable_sort(fills.begin(), fills.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].length < runs[b].length; });
    for (const std::size_t i : fills) {
      if (need <= capacity) break;
      const std::size_t length = runs[i].length;
      // Turning a whole fill into a literal adds length - 1 bytes and allows length - 1 splits.
      // With fills of 3 and 10 and 8 bytes to add, the first leaves need 6 and capacity 2; the
      // second gives 5 pixels to a literal, leaving need 0.
      if (length <= kMaxLiteral && length - 1 <= need) {
        literal_prefix[i] = static_cast<std::uint32_t>(length);  // the whole fill: + length - 1
        need -= length - 1;
        capacity += length - 1;
        continue;
      }
      // Front part as a literal of k pixels, the rest stays a fill: + k + 1.
      const std::size_t k = std::min({length - 1, kMaxLiteral, need - 1});
      // Only one byte is missing and the shortest fill left is too long to supply it: five equal
      // pixels take 3 bytes or 5, never 4. Later fills are at least as long, so the search ends.
      if (k == 0) break;
      literal_prefix[i] = static_cast<std::uint32_t>(k);
      need -= k + 1;
      capacity += k - 1;
    }
  }

  std::vector<Run> out;
  out.reserve(runs.size() + 16);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const std::uint32_t k = literal_prefix[i];
    if (k == 0) {
      out.push_back(r);
    } else if (k == r.length) {
      out.push_back({r.start, r.length, false});
    } else {
      out.push_back({r.start, k, false});
      out.push_back({r.start + k, r.length - k, true});
    }
  }

  // The rest by splitting literals, spread over them in proportion to their length.
  const std::size_t splits = std::min(need, capacity);
  need -= splits;
  if (splits > 0) {
    std::vector<std::size_t> given(out.size(), 0);
    std::size_t handed = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t cap = literal_capacity(out[i]);
      // Rounded down, so the sum cannot exceed splits. For 5 splits over capacities 3 and 4 this
      // gives 2 and 2, and the next loop hands the missing one to the first literal.
      given[i] = static_cast<std::size_t>(static_cast<unsigned long long>(splits) * cap / capacity);
      handed += given[i];
    }
    for (std::size_t i = 0; i < out.size() && handed < splits; ++i) {
      if (given[i] < literal_capacity(out[i])) {
        ++given[i];
        ++handed;
      }
    }
    std::vector<Run> split;
    split.reserve(out.size() + splits);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Run& r = out[i];
      const std::size_t pieces = given[i] + 1;
      if (pieces == 1) {
        split.push_back(r);
        continue;
      }
      std::uint32_t at = r.start;
      for (std::size_t piece = 0; piece < pieces; ++piece) {
        // The first length % pieces pieces get one pixel more: 10 pixels in 3 pieces become 4, 3
        // and 3. No piece is empty, as a length of 0 would read as the end mark.
        const std::uint32_t len = static_cast<std::uint32_t>(
            r.length / pieces + (piece < r.length % pieces ? 1 : 0));
        split.push_back({at, len, false});
        at += len;
      }
    }
    out = std::move(split);
  }
  runs = std::move(out);
  return extra - need;
}

void emit(std::span<const std::uint8_t> p, const std::vector<Run>& runs,
          std::vector<std::uint8_t>& out) {
  for (const Run& r : runs) {
    if (r.fill) {
      out.push_back(static_cast<std::uint8_t>(256 - r.length));
      out.push_back(p[r.start]);
    } else {
      out.push_back(static_cast<std::uint8_t>(r.length));
      out.insert(out.end(), p.begin() + r.start, p.begin() + r.start + r.length);
    }
  }
  out.push_back(0);
}

std::string too_detailed(std::size_t needs, std::size_t total) {
  return "content too detailed: its honest encoding needs " + std::to_string(needs) +
         " bytes, the layout allows " + std::to_string(total);
}

}  // namespace

std::vector<std::uint8_t> rle_encode(std::span<const std::uint8_t> pixels) {
  std::vector<std::uint8_t> out;
  emit(pixels, honest_runs(pixels), out);
  return out;
}

std::size_t rle_encoded_size(std::span<const std::uint8_t> pixels) {
  return runs_cost(honest_runs(pixels));
}

std::size_t rle_encoded_size(const Frames& frames) {
  std::size_t total = 0;
  for (const auto& f : frames) total += rle_encoded_size(f);
  return total;
}

std::vector<std::uint8_t> rle_encode_exact(std::span<const std::uint8_t> pixels, std::size_t total) {
  std::vector<Run> runs = honest_runs(pixels);
  const std::size_t cost = runs_cost(runs);
  // Must come before the subtraction below, which is unsigned and would wrap around.
  if (cost > total) throw ContentError(too_detailed(cost, total));
  if (pad_runs(runs, total - cost) != total - cost) {
    throw ContentError("no encoding of " + std::to_string(pixels.size()) + " pixels is " +
                       std::to_string(total) + " bytes long");
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  emit(pixels, runs, out);
  return out;
}

std::vector<std::uint8_t> rle_encode_frames(const Frames& frames, std::size_t total) {
  const std::size_t count = frames.size();
  std::vector<std::vector<Run>> runs(count);
  std::vector<std::size_t> cost(count);
  std::vector<std::size_t> room(count);
  std::size_t honest = 0;
  std::size_t all_room = 0;
  for (std::size_t f = 0; f < count; ++f) {
    runs[f] = honest_runs(frames[f]);
    cost[f] = runs_cost(runs[f]);
    // Room is never negative: a fill of n pixels costs 2 and a literal 1 + n, both at most the 2n
    // bytes of single-pixel runs.
    room[f] = rle_max_size(frames[f].size()) - cost[f];
    honest += cost[f];
    all_room += room[f];
  }
  if (honest > total) throw ContentError(too_detailed(honest, total));
  const std::size_t spare = total - honest;
  if (spare > all_room) {
    throw ContentError("the frames cannot be spread over " + std::to_string(total) + " bytes");
  }

  // Spare bytes in proportion to each frame's room; what a frame cannot take passes on.
  std::vector<std::size_t> share(count, 0);
  std::size_t handed = 0;
  for (std::size_t f = 0; f < count; ++f) {
    share[f] = static_cast<std::size_t>(static_cast<unsigned long long>(spare) * room[f] / all_room);
    handed += share[f];
  }
  for (std::size_t f = 0; f < count && handed < spare; ++f) {
    if (share[f] < room[f]) {
      ++share[f];
      ++handed;
    }
  }
  std::vector<std::vector<Run>> padded(count);
  std::size_t carry = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t f = 0; f < count; ++f) {
      // The first pass visits every frame even with nothing to add, because padded is filled only
      // here. The second offers what the last frames could not take to the earlier ones.
      if (pass == 1 && carry == 0) break;
      const std::size_t want = std::min(room[f], share[f] + carry);
      if (pass == 1 && want == share[f]) continue;
      // Padding starts again from the honest runs, so a second visit replaces the first result
      // instead of adding to it.
      std::vector<Run> r = runs[f];
      const std::size_t got = pad_runs(r, want);
      carry = share[f] + carry - got;
      share[f] = got;
      padded[f] = std::move(r);
    }
  }
  if (carry != 0) {
    throw ContentError("no encoding of the frames is " + std::to_string(total) + " bytes long");
  }
  std::vector<std::uint8_t> out;
  out.reserve(total);
  for (std::size_t f = 0; f < count; ++f) emit(frames[f], padded[f], out);
  return out;
}

}  // namespace halcyone::content
