/*
 * Reduces a set of true-colour pictures to one shared palette of at most the requested number of
 * 6-bit colours, and maps every pixel to it. A histogram first collapses the pixels to distinct
 * colours with counts; median cut splits those into boxes, whose means start a few rounds of
 * k-means. A table from packed colour to palette index then converts the pixels without further
 * searching. Sums are kept in integers and ties are settled by order, so equal input gives equal
 * output.
 */
#include "content/quantise.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace halcyone::content {
namespace {

struct Entry {
  std::array<int, 3> c;
  std::uint32_t count;
};

// Weights for red, green and blue, used both to compare colours and to choose the axis to split:
// green differences count most, blue least.
constexpr std::array<int, 3> kWeight{3, 4, 2};

int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d += kWeight[static_cast<std::size_t>(k)] * (a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)]) * (a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)]);
  return d;
}

// Packs three 6-bit components into 18 bits, which is why the histogram and lookup tables have 1
// << 18 entries. Components above 63 would run into their neighbours.
int key(Dac d) { return (d.r << 12) | (d.g << 6) | d.b; }

struct Box {
  std::size_t begin, end;  // range of entries
  long long score;
  int axis;
};

// Finds the axis with the widest weighted spread in entries begin to end (end excluded) and scores
// the box for splitting.
Box measure(std::vector<Entry>& e, std::size_t begin, std::size_t end) {
  std::array<int, 3> lo{63, 63, 63};
  std::array<int, 3> hi{0, 0, 0};
  long long population = 0;
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], e[i].c[k]);
      hi[k] = std::max(hi[k], e[i].c[k]);
    }
    population += e[i].count;
  }
  int axis = 0;
  long long widest = -1;
  for (std::size_t k = 0; k < 3; ++k) {
    const long long w = static_cast<long long>(hi[k] - lo[k]) * kWeight[k];
    if (w > widest) {
      widest = w;
      axis = static_cast<int>(k);
    }
  }
  // A box with fewer than two colours cannot be split and gets -1. Otherwise both spread and
  // population raise the score: a weighted spread of 20 over 100 pixels gives 40,000.
  const long long score = end - begin < 2 ? -1 : widest * widest * population;
  return {begin, end, score, axis};
}

std::size_t nearest(const std::vector<std::array<int, 3>>& centres, const std::array<int, 3>& c) {
  std::size_t best = 0;
  int best_d = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    const int d = distance(centres[i], c);
    // The strict comparison keeps the lowest index when two centres are equally near.
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

Quantised quantise(const std::vector<const RgbPicture*>& pictures, int count, int first_index) {
  std::vector<std::uint32_t> histogram(1 << 18, 0);
  std::vector<std::vector<int>> keys(pictures.size());
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    keys[p].reserve(pictures[p]->pixels.size());
    for (const Rgb& c : pictures[p]->pixels) {
      // Colours are rounded to DAC precision before counting, and the keys are kept so the pixels
      // need not be converted again at the end.
      const int k = key(to_dac(c));
      ++histogram[static_cast<std::size_t>(k)];
      keys[p].push_back(k);
    }
  }
  std::vector<Entry> entries;
  for (int k = 0; k < (1 << 18); ++k) {
    if (histogram[static_cast<std::size_t>(k)] != 0) {
      entries.push_back({{k >> 12, (k >> 6) & 63, k & 63}, histogram[static_cast<std::size_t>(k)]});
    }
  }

  std::vector<Box> boxes{measure(entries, 0, entries.size())};
  while (static_cast<int>(boxes.size()) < count) {
    auto it = std::max_element(boxes.begin(), boxes.end(),
                               [](const Box& a, const Box& b) { return a.score < b.score; });
    // Every remaining box holds a single colour, so the palette comes out smaller than count.
    if (it->score < 0) break;
    const Box box = *it;
    const auto axis = static_cast<std::size_t>(box.axis);
    // Sorting only this box's range leaves the other boxes' ranges valid.
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                     entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                     [axis](const Entry& a, const Entry& b) { return a.c[axis] < b.c[axis]; });
    long long total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
    long long run = 0;
    std::size_t cut = box.begin + 1;
    // Cuts where the running count reaches half the pixels. Stopping before the last entry keeps
    // both halves non-empty: counts 1, 1, 6 cut after the second entry, although only 2 of 8
    // pixels lie before it.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      run += entries[i].count;
      cut = i + 1;
      if (2 * run >= total) break;
    }
    *it = measure(entries, box.begin, cut);
    // Appended after the first half is stored through the iterator, because growing the vector may
    // invalidate it.
    boxes.push_back(measure(entries, cut, box.end));
  }

  std::vector<std::array<int, 3>> centres;
  for (const Box& b : boxes) {
    std::array<long long, 3> sum{0, 0, 0};
    long long n = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      for (std::size_t k = 0; k < 3; ++k) sum[k] += static_cast<long long>(entries[i].c[k]) * entries[i].count;
      n += entries[i].count;
    }
    std::array<int, 3> c{};
    // The box's mean colour weighted by pixel count, rounded to nearest by adding n / 2.
    for (std::size_t k = 0; k < 3; ++k) c[k] = static_cast<int>((sum[k] + n / 2) / n);
    centres.push_back(c);
  }

  // k-means over the distinct colours, weighted by how often they occur.
  std::vector<std::size_t> owner(entries.size(), 0);
  for (int round = 0; round < 4; ++round) {
    for (std::size_t i = 0; i < entries.size(); ++i) owner[i] = nearest(centres, entries[i].c);
    std::vector<std::array<long long, 4>> acc(centres.size(), {0, 0, 0, 0});
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto& a = acc[owner[i]];
      for (std::size_t k = 0; k < 3; ++k) a[k] += static_cast<long long>(entries[i].c[k]) * entries[i].count;
      a[3] += entries[i].count;
    }
    for (std::size_t j = 0; j < centres.size(); ++j) {
      // A centre that no colour chose keeps its place, which also avoids dividing by zero.
      if (acc[j][3] == 0) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        centres[j][k] = static_cast<int>((acc[j][k] + acc[j][3] / 2) / acc[j][3]);
      }
    }
  }

  std::vector<std::uint8_t> lookup(1 << 18, 0);
  for (const Entry& e : entries) {
    // The nearest centre is searched again because the last round moved the centres after owner
    // was filled. first_index shifts the result to the caller's palette range, which must end by
    // 255 to fit a byte.
    lookup[static_cast<std::size_t>((e.c[0] << 12) | (e.c[1] << 6) | e.c[2])] =
        static_cast<std::uint8_t>(first_index + static_cast<int>(nearest(centres, e.c)));
  }
  Quantised q;
  for (const auto& c : centres) {
    q.colours.push_back({static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                         static_cast<std::uint8_t>(c[2])});
  }
  q.indices.resize(pictures.size());
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    q.indices[p].reserve(keys[p].size());
    for (const int k : keys[p]) q.indices[p].push_back(lookup[static_cast<std::size_t>(k)]);
  }
  return q;
}

}  // namespace halcyone::content
