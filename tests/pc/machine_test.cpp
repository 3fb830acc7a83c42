/*
 * Puts a simulated PC through its processor trap, interrupt vectors, BIOS and DOS calls and port
 * reads, and compares the results with fixed expectations. Most tests declare a fake host and then
 * a Pc that works through it: the host supplies keys and collects console text, while the profile
 * decides what kind of machine it is. The keyboard tests push scan codes and read them back from
 * the data port, in one case from two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
    // The handler counts into a local by reference, so a processor without the instruction shows
    // as one raise of this vector and a later one as none.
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
    // The handler overwrites its own slot and then still uses a captured reference, so the table
    // must keep a running handler alive until it returns.
    vectors.set(0x06, saved);
    ++calls;
  });
  vectors.raise(0x06);
  // The first raise ran the replacement; this one reaches the restored default, so the count stays
  // at 1.
  vectors.raise(0x06);
  EXPECT_EQ(calls, 1);
}

TEST(Bios, DisplayCombination) {
  struct Case {
    std::optional<std::uint8_t> code;
    std::uint8_t status, active;
  };
  // A profile without a display code must answer zero in both fields, not just an unknown code.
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

// Pushes and reads of port 60h in turn: 0 is no code; reads lists what each read returns.
TEST(Ports, KeyboardCodesQueueUntilReadAndTheLastStays) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> pushes;  // all pushed before the first read
    std::vector<std::uint8_t> reads;
  };
  std::vector<std::uint8_t> flood;
  for (int i = 1; i <= 20; ++i) flood.push_back(static_cast<std::uint8_t>(i));
  std::vector<std::uint8_t> kept(flood.begin(), flood.begin() + 17);
  // Of the codes 1 to 20 the first 17 are kept and 18 to 20 are lost; the extra read repeats 17.
  kept.push_back(17);
  const Case cases[] = {
      {"nothing yet", {}, {0, 0}},
      {"a tap: press and release both arrive", {0x26, 0xA6}, {0x26, 0xA6, 0xA6}},
      {"a held key reads on", {0x39}, {0x39, 0x39, 0x39}},
      {"two taps in order", {0x26, 0xA6, 0x01, 0x81}, {0x26, 0xA6, 0x01, 0x81, 0x81}},
      {"a full buffer drops what comes after", flood, kept},
  };
  for (const Case& c : cases) {
    testing::FakeHost host;
    Pc pc(MachineProfile{}, host);
    for (const std::uint8_t code : c.pushes) pc.push_scan_code(code);
    std::vector<std::uint8_t> got;
    for (std::size_t i = 0; i < c.reads.size(); ++i) got.push_back(pc.in8(kKeyboardDataPort));
    EXPECT_EQ(got, c.reads) << c.name;
  }
}

TEST(Ports, AKeyPushedAfterTheReadReplacesTheLastCode) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  pc.push_scan_code(0x26);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0x26);
  pc.push_scan_code(0xA6);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0xA6);
  // Both codes are pushed before either is read, so the second has to queue behind the first
  // instead of overwriting it.
  pc.push_scan_code(0x01);
  pc.push_scan_code(0x81);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0x01);
  EXPECT_EQ(pc.in8(kKeyboardDataPort), 0x81);
}

// The main thread pushes while the program thread polls: every code arrives once, in order.
TEST(Ports, KeyboardCodesFromAnotherThreadArriveInOrder) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  std::atomic<std::size_t> taken{0};
  std::thread typist([&] {
    for (std::size_t i = 1; i <= 200; ++i) {
      // Never more than the buffer holds ahead of the reader.
      while (i > taken.load() + 8) std::this_thread::yield();
      pc.push_scan_code(static_cast<std::uint8_t>(i));
    }
  });
  std::vector<std::uint8_t> seen;
  while (seen.size() < 200) {
    const std::uint8_t code = pc.in8(kKeyboardDataPort);
    // The port repeats its last code until a new one arrives, so an equal value is taken as a
    // repeat. That works because neighbouring codes differ and none of 1 to 200 is zero.
    if (code != 0 && (seen.empty() || seen.back() != code)) seen.push_back(code);
    // Published only after the code is recorded, which keeps the typist at most 8 codes ahead,
    // well under the 17 the buffer is shown to keep.
    taken.store(seen.size());
  }
  typist.join();
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i + 1);
}

TEST(Ports, UnknownPorts) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  EXPECT_EQ(pc.in8(0x378), 0xFF);
  pc.out8(0x3DA, 0);  // ignored
  EXPECT_EQ(pc.now(), 0);
}

}  // namespace
}  // namespace halcyone::pc
