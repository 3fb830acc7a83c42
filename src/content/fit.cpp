/*
 * Uses the number of colours as the level of detail: each trial quantises all the pictures to one
 * shared palette, and fit_frames picks the trial to keep.
 */
#include "content/fit.hpp"

#include <map>

#include "content/quantise.hpp"

namespace halcyone::content {

FittedPalette fit_quantised(const std::vector<RgbPicture>& pictures, std::size_t total, int max_colours) {
  std::vector<const RgbPicture*> refs;
  for (const RgbPicture& p : pictures) refs.push_back(&p);
  std::vector<int> counts;
  // With max_colours 100 the levels are 8, 16 and so on to 64, then 80, 96 and 100; a maximum of 8
  // or less leaves one level.
  for (int c = 8; c < max_colours; c += c < 64 ? 8 : 16) counts.push_back(c);
  counts.push_back(max_colours);
  std::map<int, std::vector<Dac>> colours_at;  // by level, for the one that is chosen
  FittedPalette out;
  out.fitted = fit_frames(total, static_cast<int>(counts.size()), [&](int level) {
    Quantised q = quantise(refs, counts[static_cast<std::size_t>(level)]);
    colours_at[level] = q.colours;
    return std::move(q.indices);
  });
  const std::vector<Dac>& colours = colours_at.at(out.fitted.level);
  for (std::size_t i = 0; i < colours.size(); ++i) set_colour(out.palette, static_cast<int>(i), colours[i]);
  out.colours = static_cast<int>(colours.size());
  return out;
}

}  // namespace halcyone::content
