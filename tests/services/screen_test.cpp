/*
 * Checks the fade, retrace, palette and frame services in two ways: tables of single steps for the
 * fade rules, and runs on a simulated machine whose clock, refresh count, DAC and video memory are
 * read back afterwards. A machine is built afresh for each run, so no time or palette carries
 * over. The fade tests join both halves: a rule moves the working palette, the result is uploaded
 * to the DAC, and retraces set the pace where the fade waits for them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "services/machine.hpp"
#include "services/screen.hpp"

namespace halcyone {
namespace {

using testing::Machine;

struct WhiteCase {
  WhiteRule rule;
  std::uint8_t from, to;
};

TEST(FadeRules, TowardWhite) {
  using enum WhiteRule;
  // The clamped step cuts 61 + 3 to 63. The other two move only while the sum stays within 63: by
  // threes, 60 goes to 63, but 61 would reach 64 and stays.
  const WhiteCase cases[] = {
      {clamped_step_of_3, 0, 3},   {clamped_step_of_3, 58, 61}, {clamped_step_of_3, 60, 63},
      {clamped_step_of_3, 61, 63}, {clamped_step_of_3, 63, 63}, {step_of_3, 60, 63},
      {step_of_3, 61, 61},         {step_of_3, 62, 62},         {step_of_3, 63, 63},
      {step_of_2, 60, 62},         {step_of_2, 61, 63},         {step_of_2, 62, 62},
      {step_of_2, 63, 63},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(white_step(c.rule, c.from), c.to)
        << "rule " << static_cast<int>(c.rule) << " from " << int{c.from};
  }
  // Where the step of 3 comes to rest depends on the start: 0 ends at 63, 1 at 61, 2 at 62.
  for (const auto& [start, rest] : {std::pair{0, 63}, {1, 61}, {2, 62}}) {
    auto v = static_cast<std::uint8_t>(start);
    // From 0 the resting value is reached after 21 steps, from 1 and 2 after 20; the rest of the
    // 30 calls show that it holds.
    for (int i = 0; i < 30; ++i) v = white_step(WhiteRule::step_of_3, v);
    EXPECT_EQ(v, rest) << start;
  }
}

struct TowardCase {
  TowardRule rule;
  std::uint8_t v, t, to;
};

TEST(FadeRules, TowardTargetAndBlack) {
  // A step of 3 stops at the target instead of passing it: 10 toward 8 gives 8, not 7. The masked
  // step compares with 70 & 63 = 6, so 7 drops to 6 and 6 stays.
  const TowardCase cases[] = {
      {TowardRule::down, 10, 8, 9},        {TowardRule::down, 8, 8, 8},
      {TowardRule::masked_step, 7, 70, 6}, {TowardRule::masked_step, 6, 70, 6},
      {TowardRule::step_of_3, 10, 8, 8},   {TowardRule::step_of_3, 20, 8, 17},
      {TowardRule::step_of_3, 1, 0, 0},    {TowardRule::step_of_3, 8, 8, 8},
      {TowardRule::up, 8, 9, 9},           {TowardRule::up, 9, 9, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toward_step(c.rule, c.v, c.t), c.to)
        << "rule " << static_cast<int>(c.rule) << " v " << int{c.v} << " t " << int{c.t};
  }
  EXPECT_EQ(black_step(0), 0);
  EXPECT_EQ(black_step(63), 62);
}

TEST(WaitRetrace, ReturnsAtOnceInsideTheWindowAndAtTheNextWindowOutside) {
  Machine m;
  const pc::Nanos inside = pc::retrace_start(5) + 10'000;
  m.pc.idle_until(inside);
  wait_retrace(m.pc);
  EXPECT_EQ(m.pc.now(), inside);
  wait_retrace(m.pc);  // a second call in the same window does not wait for the next one
  EXPECT_EQ(m.pc.now(), inside);

  // Just past the end of window 5, so the wait has to run on to the start of window 6.
  m.pc.idle_until(pc::retrace_start(5) + pc::kRetraceLength + 1);
  wait_retrace(m.pc);
  EXPECT_EQ(m.pc.now(), pc::retrace_start(6));
}

TEST(Palette, UploadsAndReadBack) {
  Machine m;
  Palette p{};
  // The mask keeps components within the DAC's six bits, and neighbours differ, so an upload
  // shifted by one component would not compare equal.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>((i * 5) & 63);
  set_palette(m.pc, p);
  EXPECT_TRUE(std::equal(p.begin(), p.end(), m.pc.vga().dac().begin()));
  Palette back{};
  get_palette(m.pc, back);
  EXPECT_EQ(back, p);

  Palette q{};
  q.fill(17);
  set_palette_bios(m.pc, q);
  EXPECT_TRUE(std::equal(q.begin(), q.end(), m.pc.vga().dac().begin()));
  set_colour(m.pc, 255, 1, 2, 3);
  // Colour 255 has its three components at 255 * 3 = 765 and up.
  EXPECT_EQ(m.pc.vga().dac()[765], 1);
  EXPECT_EQ(m.pc.vga().dac()[767], 3);
}

TEST(Frames, PresentWaitsThenCopiesAndClearsStayOnTheirBuffer) {
  Machine m;
  // The buffer is 1,536 bytes longer than a frame of 64,000, to show where copies and clears stop;
  // the different value in byte 63,999 marks the last one copied.
  std::vector<std::uint8_t> frame(65'536, 9);
  frame[63'999] = 4;
  present_frame(m.pc, frame);
  EXPECT_EQ(m.pc.refreshes(), 1);  // it waited for the first retrace
  EXPECT_EQ(m.pc.vga().video_memory()[0], 9);
  EXPECT_EQ(m.pc.vga().video_memory()[63'999], 4);

  std::vector<std::uint8_t> other(64'000, 1);
  copy_frame(frame, other);
  EXPECT_EQ(other, std::vector<std::uint8_t>(frame.begin(), frame.begin() + 64'000));
  clear_frame(frame);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 64'000);  // the bytes past the frame stay
  clear_screen(m.pc);
  EXPECT_EQ(std::count(m.pc.vga().video_memory().begin(), m.pc.vga().video_memory().end(), 0),
            64'000);
}

// Each step waits for one retrace, so each refresh shows the upload of the step before it.
TEST(Fades, ToBlackRunsItsFullFrameCountUploadingBlackAtTheEnd) {
  Machine m;
  Palette working;
  working.fill(63);
  int refreshes = 0;
  int black = 0;
  m.host.refresh_hook = [&](const pc::VgaSnapshot& s) {
    ++refreshes;
    black += std::all_of(s.dac.begin(), s.dac.end(), [](std::uint8_t v) { return v == 0; });
  };
  set_palette(m.pc, working);
  fade_to_black(m.pc, working, 100);
  EXPECT_EQ(refreshes, 100);
  // Refresh 64 is the first to show upload 63, and refreshes 64 to 100 are 37.
  EXPECT_EQ(black, 100 - 63);  // uploads 63..99 were black, and the 100th is too
  EXPECT_TRUE(std::all_of(m.pc.vga().dac().begin(), m.pc.vga().dac().end(),
                          [](std::uint8_t v) { return v == 0; }));
}

TEST(Fades, EachVariantWaitsAsTabled) {
  struct Case {
    const char* name;
    std::function<void(pc::Pc&, Palette&, const Palette&)> run;
    int refreshes;
    std::uint8_t result;  // every component afterwards, from 40 toward a target of 30
  };
  // White: 40 + 10 * 3 is cut to 63. Black makes three waits a step yet takes 5 refreshes for 5
  // steps, because the further waits fall in the window already open and return at once. The step
  // of 3 goes 37, 34, 31, 30.
  const Case cases[] = {
      {"white A",
       [](pc::Pc& p, Palette& w, const Palette&) { fade_to_white(p, w, WhiteRule::clamped_step_of_3, 10); }, 10,
       63},
      {"black, three waits a step",
       [](pc::Pc& p, Palette& w, const Palette&) { fade_to_black(p, w, 5, 3); }, 5, 35},
      {"down",
       [](pc::Pc& p, Palette& w, const Palette& t) { fade_toward(p, w, t, TowardRule::down, 20); },
       20, 30},
      {"masked step",
       [](pc::Pc& p, Palette& w, const Palette& t) {
         fade_toward(p, w, t, TowardRule::masked_step);
       },
       0, 39},
      {"step of 3",
       [](pc::Pc& p, Palette& w, const Palette& t) {
         fade_toward(p, w, t, TowardRule::step_of_3, 4);
       },
       4, 30},
  };
  for (const auto& c : cases) {
    Machine m;
    Palette working;
    working.fill(40);
    Palette target;
    target.fill(30 + 64);  // the masked step looks at the low six bits only
    if (std::string(c.name) != "masked step") target.fill(30);
    // Starts as window 0 closes, so the first wait cannot be met by a window that is already open.
    m.pc.idle_until(pc::retrace_start(0) + pc::kRetraceLength);
    const auto before = m.pc.refreshes();
    c.run(m.pc, working, target);
    EXPECT_EQ(m.pc.refreshes() - before, c.refreshes) << c.name;
    EXPECT_EQ(working[100], c.result) << c.name;
    EXPECT_TRUE(std::equal(working.begin(), working.end(), m.pc.vga().dac().begin())) << c.name;
  }
}

}  // namespace
}  // namespace halcyone
