// The progress bar of the headless host: the run's length estimated from --to, from the closing
// effect or from the music, and the bar on a stream that is no terminal.
#include "host/headless/progress_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace halcyone {
namespace {

TEST(ProgressBar, TheRunsLengthFromToFromTheClosingEffectOrFromTheMusic) {
  constexpr pc::Nanos s = 1'000'000'000;
  struct Case {
    RunProgress progress;
    pc::Nanos now;
    double fraction;
  };
  constexpr int kEnd = 51 * 64 + 59;
  const Case cases[] = {
      {{100 * s, 20 * s, {}, 0, kEnd}, 25 * s, 0.25},
      {{{}, 20 * s, 360 * s, kEnd, kEnd}, 370 * s, 370.0 / 380},
      // Half of the music in 100 s: the closing effect is due at 200 s.
      {{{}, 20 * s, {}, kEnd / 2, kEnd}, 100 * s, 100.0 / (100.0 * kEnd / (kEnd / 2) + 20)},
      {{{}, 20 * s, {}, 0, kEnd}, 5 * s, 0.0},
      // Music seen, but no end told: nothing to project from.
      {{{}, 20 * s, {}, kEnd / 2, 0}, 100 * s, 0.0},
      {{{}, 20 * s, 360 * s, 0, kEnd}, 390 * s, 1.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(run_fraction(c.progress, c.now), c.fraction, 1e-9);

  std::ostringstream log;
  ProgressBar bar(log, false, 10 * s, 20 * s);
  for (pc::Nanos t = 0; t <= 10 * s; t += s / 100) bar.update(t);
  bar.finish(10 * s);
  const std::string text = log.str();
  EXPECT_EQ(text.find('\r'), std::string::npos);  // no terminal, no redrawing in place
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21 + 1);
  EXPECT_TRUE(text.ends_with("x real time\n"));
}

}  // namespace
}  // namespace halcyone
