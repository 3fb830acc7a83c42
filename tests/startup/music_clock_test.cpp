/*
 * Checks the clock that moves the music position from the timer interrupt: two ticks make a row
 * and 64 rows make an order. Starting it hooks the user timer vector in front of the handler
 * already there, and stopping it restores that handler. The tests either raise the vector by hand
 * or let the machine's own time run, then read the shared order and row.
 */
#include "startup/clock/music_clock.hpp"

#include <gtest/gtest.h>

#include "startup/program_fixture.hpp"

namespace halcyone {
namespace {

struct Machine {
  testing::ScriptHost host;
  pc::Pc pc{pc::MachineProfile{}, host};
  int chained = 0;
  Machine() {
    // Installed before a clock starts, so this is the previous handler that the clock chains to.
    // It captures `this`, so a Machine must stay where it was built.
    pc.vectors().set(pc::kUserTimerVector, [this] { ++chained; });
  }
  void at(std::uint8_t order, std::uint8_t row) {
    pc.music_position().order = order;
    pc.music_position().row = row;
  }
  Position position() { return {pc.music_position().order.load(), pc.music_position().row.load()}; }
};

TEST(MusicClock, TicksAdvanceOneRowEverySecondTick) {
  struct Case {
    std::uint8_t order, row;
    int ticks;
    std::uint8_t want_order, want_row;
  };
  // The 128 ticks of the last row are 64 rows of two ticks each, which brings the row back to 0
  // one order later.
  const Case cases[] = {
      {0, 0, 1, 0, 0},  // the first tick does not move
      {0, 0, 2, 0, 1},  // the second does
      {0, 0, 3, 0, 1},    {4, 62, 2, 4, 63},
      {4, 63, 2, 5, 0},    // row 63 plus one: row 0 and the next order in the same tick
      {255, 63, 2, 0, 0},  // the order wraps
      {7, 0, 128, 8, 0},   // one order is 128 ticks
  };
  for (const Case& c : cases) {
    Machine m;
    m.at(c.order, c.row);
    MusicClock clock;
    clock.music_clock_start(m.pc);
    for (int i = 0; i < c.ticks; ++i) m.pc.vectors().raise(pc::kUserTimerVector);
    const Position p = m.position();
    EXPECT_EQ(p.order, c.want_order)
        << c.ticks << " ticks from " << int{c.order} << "/" << int{c.row};
    EXPECT_EQ(p.row, c.want_row) << c.ticks << " ticks from " << int{c.order} << "/" << int{c.row};
    EXPECT_EQ(m.chained, c.ticks);  // every tick chains, also those that move nothing
    // The counter alternates between 1 and 0: after 3 ticks it is 1.
    EXPECT_EQ(clock.tick_counter(), c.ticks % 2);
  }
}

TEST(MusicClock, StopPutsBackThePreviousHandler) {
  Machine m;
  MusicClock clock;
  clock.music_clock_start(m.pc);
  clock.music_clock_stop(m.pc);
  // With the clock still hooked, four ticks would have moved the row to 2.
  for (int i = 0; i < 4; ++i) m.pc.vectors().raise(pc::kUserTimerVector);
  EXPECT_EQ(m.position().row, 0);
  EXPECT_EQ(m.chained, 4);
}

TEST(MusicClock, RunsOnTheMachinesTimer) {
  Machine m;
  MusicClock clock;
  clock.music_clock_start(m.pc);
  // No vector is raised by hand here; idling past a tick time lets the machine's timer do it.
  m.pc.idle_until(pc::timer_tick_time(1));
  EXPECT_EQ(m.position().row, 0);
  m.pc.idle_until(pc::timer_tick_time(2));
  EXPECT_EQ(m.position().row, 1);
  // 128 ticks are one whole order, so 0/1 becomes 1/1.
  m.pc.idle_until(pc::timer_tick_time(2 + 128));  // about 7.03 seconds more
  EXPECT_EQ(m.position().order, 1);
  EXPECT_EQ(m.position().row, 1);
  clock.music_clock_stop(m.pc);
}

TEST(MusicPosition, ReadsCostTimeAndTheOrderIsWrittenAlone) {
  Machine m;
  m.at(12, 34);
  const pc::Nanos before = m.pc.now();
  const Position p = music_position(m.pc);
  EXPECT_EQ(m.pc.now() - before, pc::kMusicPositionRead);
  EXPECT_EQ(p.order, 12);
  EXPECT_EQ(p.row, 34);
  // Row 34 has to survive, because only the order is set.
  set_music_order(m.pc, 0);
  EXPECT_EQ(m.position().order, 0);
  EXPECT_EQ(m.position().row, 34);
}

}  // namespace
}  // namespace halcyone
