#include <gtest/gtest.h>

#include "pc/fake_host.hpp"
#include "pc/pc.hpp"

namespace halcyone::pc {
namespace {

TEST(Cpu, IncEaxTrapsOnlyBeforeThe386) {
  struct Case {
    CpuClass cpu;
    int traps;
  };
  for (const Case c : {Case{CpuClass::i286, 1}, Case{CpuClass::i386, 0}, Case{CpuClass::i486, 0}}) {
    testing::FakeHost host;
    MachineProfile profile;
    profile.cpu = c.cpu;
    Pc pc(profile, host);
    int traps = 0;
    pc.vectors().set(kInvalidOpcodeVector, [&] { ++traps; });
    pc.cpu_inc_eax();
    EXPECT_EQ(traps, c.traps);
  }
}

TEST(Vectors, DefaultsDoNothingAndAHandlerMayReplaceItself) {
  InterruptVectors vectors;
  vectors.raise(0x1C);
  InterruptHandler saved = vectors.get(0x06);
  ASSERT_TRUE(saved);
  saved();
  int calls = 0;
  // Like the CPU probe's trap: it puts the saved vector back while it is running.
  vectors.set(0x06, [&, saved] {
    vectors.set(0x06, saved);
    ++calls;
  });
  vectors.raise(0x06);
  vectors.raise(0x06);
  EXPECT_EQ(calls, 1);
}

TEST(Bios, DisplayCombination) {
  struct Case {
    std::optional<std::uint8_t> code;
    std::uint8_t status, active;
  };
  const Case cases[] = {{8, 0x1A, 8}, {7, 0x1A, 7}, {4, 0x1A, 4}, {std::nullopt, 0, 0}};
  for (const Case& c : cases) {
    testing::FakeHost host;
    MachineProfile profile;
    profile.display_code = c.code;
    Pc pc(profile, host);
    const DisplayCombination d = pc.bios_display_combination();
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.active, c.active);
  }
}

TEST(Bios, WaitKeyComesFromTheHost) {
  testing::FakeHost host;
  host.keys = {{'1', 0x02}};
  Pc pc(MachineProfile{}, host);
  const KeyPress k = pc.bios_wait_key();
  EXPECT_EQ(k.ascii, '1');
  EXPECT_EQ(k.scan, 0x02);
  EXPECT_THROW(pc.bios_wait_key(), HostStop);
}

TEST(Dos, PrintStopsAtTheDollar) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  for (const std::string_view text : {"VGA compatible card.\r\n$junk", "no terminator", "$", ""}) {
    host.console.clear();
    pc.dos_print(text);
    EXPECT_EQ(host.console, text.substr(0, text.find('$')));
  }
}

TEST(Dos, TerminateUnwindsWithTheStatus) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  try {
    pc.dos_terminate(3);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST(Ports, KeyboardAndUnknown) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0);
  pc.set_keyboard_port(0x81);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0x81);
  EXPECT_EQ(pc.in8(0x378), 0xFF);
  pc.out8(0x3DA, 0);  // ignored
  EXPECT_EQ(pc.now(), 0);
}

}  // namespace
}  // namespace halcyone::pc
