/*
 * Checks the setup dialogue that comes before the demo: the machine tests, the warning about
 * memory and the two menus. A helper feeds a scripted host to run_setup on a simulated PC and
 * keeps the result or the exit status, along with all the text printed. The expected text is put
 * together from the constants at the top and compared as a whole, so a line that is missing, added
 * or out of order fails. Further tests cover the restored interrupt vector and the XMS queries
 * directly.
 */
#include "startup/run_setup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "startup/program_fixture.hpp"

namespace halcyone {
namespace {

using testing::keys;
using testing::ScriptHost;

// Compared byte for byte with the console, like the strings below, so wording, spelling and line
// ends here can change only together with the program's text.
const std::string kBanner =
    "\r\n* HALCYONE DEMO SETUP V1.00 by TAVO / MARBLEWING *\r\n\r\nFound:\r\n";
const std::string kVga = "VGA compatible card.\r\n";
const std::string k386 = "386 (or higher) Procesor.\r\n";
const std::string kXms = "XMS Driver.\r\n";
// Built from the three strings above, which must stay defined before it: constants in one source
// file are initialised from top to bottom.
const std::string kFound = kVga + k386 + kXms;
// The expected output goes straight from this prompt to the next text, so the pressed key is not
// echoed.
const std::string kMusicMenu =
    "\r\n1 - SOUND BLASTER MUSIC (autodetect)\r\n2 - NO MUSIC\r\nSelect: ";
const std::string kRateMenu =
    "\r\n\r\nSelect Replay-Rate:\r\n1 - 10000 Hz\r\n2 - 14000 Hz\r\n3 - 18000 Hz\r\n4 - 22000 "
    "Hz\r\n"
    "Select: ";
// Takes the place of the rate menu when 2 is chosen, and then waits for one more key.
const std::string kNoMusic =
    "\r\n\r\nWARING!: All effects in DEMO is synchronized with music.\r\n(they maybe going too "
    "long "
    "or too short)\r\nPresss any key to continue...";
// Expected only in memory class 2, between the list of what was found and the music menu.
const std::string kWarning =
    "\r\nWARING!: DEMO requires 2 MB RAM (but some effects requires 4 MB RAM)\r\n";

struct Outcome {
  std::optional<SetupResult> result;  // nothing when the setup ended the process
  int status = -1;
  std::string console;
};

// The setup as run_demo runs it: after the program has shrunk its own block.
Outcome run(const pc::MachineProfile& profile, std::vector<pc::KeyPress> script) {
  ScriptHost host(std::move(script));
  pc::Pc pc(profile, host);
  host.attach(pc);
  Outcome outcome;
  shrink_own_block(pc);
  try {
    // If this throws, the assignment never happens and the result stays empty, which is how a test
    // tells an ended process from a finished setup.
    outcome.result = run_setup(pc);
  } catch (const pc::ProgramExit& exit) {
    outcome.status = exit.status;
  } catch (const pc::HostStop& stop) {
    outcome.status = stop.status;
  }
  outcome.console = host.console;
  return outcome;
}

// The default profile passes all the checks and lands in memory class 4, so a case has to change
// only the property it is about.
pc::MachineProfile machine() { return {}; }

// The code and data take 109'485 - 512 = 108'973 bytes, or 6'811 paragraphs once rounded up. With
// 16 for the PSP, 64 for the stack and 16 more, the block is 6'907 paragraphs.
TEST(RunSetup, OwnBlockMatchesTheLoadImage) {
  // PSP + code and data behind a 512-byte header, rounded up + 1,024-byte stack + 16 paragraphs.
  EXPECT_EQ(kOwnBlockParagraphs, 16 + (109'485 - 512 + 15) / 16 + 1'024 / 16 + 16);
}

// The checks run in a fixed order: low memory, VGA, processor, XMS driver, free XMS. The first
// failure ends the setup, so the expected text holds only the findings made before it.
TEST(RunSetup, FailedChecksPrintTheirErrorAfterThePassedOnes) {
  struct Case {
    const char* name;
    std::function<void(pc::MachineProfile&)> change;
    std::string console;
  };
  const std::string low = "\r\nERROR: This program requires 500000 Bytes free low memory.\r\n";
  const std::string vga = "\r\nERROR: This program requires VGA compatible card.";
  const std::string cpu = "\r\nERROR: 386 Procesor not found - This program requires 386 procesor.";
  const std::string xms =
      "\r\nERROR: This program requires XMS Driver - First you must install HIMEM.SYS";
  const std::string ext = "\r\nERROR: This DEMO requires 2 MB RAM (there is not enough memory).";
  // 31'249 paragraphs are 499'984 bytes, one paragraph short of the 500'000 required, and 999 KB
  // is one short of the least XMS accepted.
  const Case cases[] = {
      {"31,249 paragraphs", [](auto& p) { p.low_memory_bytes = 31'249 * 16; }, kBanner + low},
      {"EGA", [](auto& p) { p.display_code = 4; }, kBanner + vga},
      {"no function 1Ah", [](auto& p) { p.display_code = std::nullopt; }, kBanner + vga},
      {"286", [](auto& p) { p.cpu = pc::CpuClass::i286; }, kBanner + kVga + cpu},
      {"no XMS", [](auto& p) { p.xms_present = false; }, kBanner + kVga + k386 + xms},
      {"999 KB", [](auto& p) { p.xms_free_kb = 999; }, kBanner + kFound + ext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::MachineProfile profile = machine();
    c.change(profile);
    // Supplies more than enough keys to get through both menus, so a check that wrongly passed
    // would produce a result instead of just running out of input.
    const Outcome outcome = run(profile, keys("1111"));
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.console, c.console);
  }
}

TEST(RunSetup, PassingMachinesReachTheMenus) {
  struct Case {
    const char* name;
    std::function<void(pc::MachineProfile&)> change;
    std::uint16_t memory_class;
    bool warning;
  };
  // These sit on the other side of each limit: 31'250 paragraphs are exactly 500'000 bytes, and
  // 1'000 KB is just enough. Class 4 starts above 3'100 KB, so 3'100 still gets the warning and
  // 3'101 does not.
  const Case cases[] = {
      {"31,250 paragraphs", [](auto& p) { p.low_memory_bytes = 31'250 * 16; }, 4, false},
      {"monochrome VGA", [](auto& p) { p.display_code = 7; }, 4, false},
      {"colour VGA, 386", [](auto& p) { p.cpu = pc::CpuClass::i386; }, 4, false},
      {"1,000 KB", [](auto& p) { p.xms_free_kb = 1'000; }, 2, true},
      {"3,100 KB", [](auto& p) { p.xms_free_kb = 3'100; }, 2, true},
      {"3,101 KB", [](auto& p) { p.xms_free_kb = 3'101; }, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::MachineProfile profile = machine();
    c.change(profile);
    const Outcome outcome = run(profile, keys("2 "));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->memory_class, c.memory_class);
    EXPECT_EQ(outcome.console,
              kBanner + kFound + (c.warning ? kWarning : "") + kMusicMenu + kNoMusic);
  }
}

TEST(RunSetup, KeysPickMusicAndRateAndOthersAreIgnoredSilently) {
  struct Case {
    std::vector<pc::KeyPress> script;
    std::uint16_t music_on, rate;
    std::string menus;
  };
  // The split strings mark which menu reads which keys. In "x31" "05a4" the first menu skips x and
  // 3 and takes 1, then the second skips 0, 5 and a and takes 4, for 22'000 Hz. Without music the
  // rate stays at 22'000.
  const Case cases[] = {
      {keys("1"
            "1"),
       1, 10'000, kMusicMenu + kRateMenu},
      {keys("1"
            "2"),
       1, 14'000, kMusicMenu + kRateMenu},
      {keys("1"
            "3"),
       1, 18'000, kMusicMenu + kRateMenu},
      {keys("x31"
            "05a4"),
       1, 22'000, kMusicMenu + kRateMenu},
      {keys("\r2"
            "7"),
       0, 22'000, kMusicMenu + kNoMusic},
      // Keypad digits carry other scan codes; only the character counts, so Shift+1 ("!", the
      // scan code of "1") is not a choice.
      {{{'!', 0x02}, {'1', 0x4F}, {'3', 0x51}}, 1, 18'000, kMusicMenu + kRateMenu},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(machine(), c.script);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->music_on, c.music_on);
    EXPECT_EQ(outcome.result->replay_rate, c.rate);
    EXPECT_EQ(outcome.console, kBanner + kFound + c.menus);
  }
}

TEST(RunSetup, WithoutMusicAnyKeyContinues) {
  const Outcome outcome = run(machine(), keys("2"));  // no key left for "any key"
  EXPECT_FALSE(outcome.result);
  // Running out of keys gives status 2, unlike the 1 of a failed check, so the setup really was
  // waiting here.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.console, kBanner + kFound + kMusicMenu + kNoMusic);
}

// Covers the normal return on a 386 and the exit by exception on a 286, because the vector has to
// be put back on both ways out.
TEST(RunSetup, TheInvalidOpcodeVectorIsRestoredOnBothOutcomes) {
  for (const pc::CpuClass cpu : {pc::CpuClass::i286, pc::CpuClass::i386}) {
    ScriptHost host(keys("2 "));
    pc::MachineProfile profile = machine();
    profile.cpu = cpu;
    pc::Pc pc(profile, host);
    int before = 0;
    // Stands in for a handler installed earlier, so it must be set before the setup runs.
    pc.vectors().set(pc::kInvalidOpcodeVector, [&before] { ++before; });
    shrink_own_block(pc);
    try {
      run_setup(pc);
    } catch (const pc::ProgramExit&) {
    }
    pc.vectors().raise(pc::kInvalidOpcodeVector);
    // Exactly 1 shows two things: the old handler is back in place, and the setup's own processor
    // test did not reach it.
    EXPECT_EQ(before, 1);
  }
}

TEST(RunSetup, XmsQueries) {
  ScriptHost host;
  pc::MachineProfile profile = machine();
  profile.xms_free_kb = 3'456;
  pc::Pc with(profile, host);
  EXPECT_TRUE(xms_detect(with));
  EXPECT_EQ(xms_free_kb(with), 3'456);
  // The first machine has been fully checked by now, so changing the profile cannot affect its
  // results.
  profile.xms_present = false;
  pc::Pc without(profile, host);
  EXPECT_FALSE(xms_detect(without));
}

}  // namespace
}  // namespace halcyone
