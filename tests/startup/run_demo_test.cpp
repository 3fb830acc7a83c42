/*
 * Runs the whole demo program against a simulated PC that is fed a script of key presses, then
 * checks what the run did and what it left behind. run_demo_in builds the host, the PC and the
 * player, lets run_demo go until it throws its end, and gathers the traces into an Outcome. The
 * tests compare that with tables of stream offsets, music orders, player calls and file names.
 * Files are named relative to the current directory, so a test sets up its scratch directory and
 * program file before the run starts. The last test goes through run_program instead, which hands
 * the end back as a status.
 */
#include "startup/run_demo.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "startup/program_fixture.hpp"

namespace halcyone {
namespace {

// The recorded-frame blocks that effects 7 and 14 hand on, in KB.
constexpr std::uint16_t kBorderedRecordKb = 196;
// The closing block depends on the memory class: 1'563 KB is 1'600'512 bytes in class 4, while
// class 2 gets 64 KB, which is 65'536 bytes.
constexpr std::uint16_t kClosingRecordKb = 1'563;
constexpr std::uint16_t kClosingRecordKbClass2 = 64;

using testing::keys;
using testing::RecordedEvent;
using testing::ScriptHost;
using Kind = pc::ProgramEvent::Kind;

// Events report stream positions counted from this offset, while the table below holds offsets in
// the file, so the tests subtract it before they compare.
constexpr std::uint32_t kStart = testing::kOriginalImage;

// File offsets at which each call starts and ends in the original layout.
struct CallPlan {
  // The same entry can serve several calls: run_square_tunnel stands three times in the table and
  // differs only in the order it ends on.
  const char* entry;
  std::uint32_t enter, leave;
  std::uint8_t end_order;  // the order when it returns
};
// Each call up to the 14th starts where the one before it stopped, so a changed length moves all
// the offsets after it. The tunnels and the credits read nothing, so their two offsets are equal.
// Between calls 14 and 15 the stream moves on by 3'002'667 - 2'829'132 = 173'535 bytes, which are
// module 2. The last end_order is not checked.
const CallPlan kPlan[15] = {
    {"run_opening_animation", 377'477, 851'466, 3},
    {"run_lens_animation", 851'466, 1'321'739, 5},
    {"run_spinning_tiles", 1'321'739, 1'332'512, 7},
    {"run_sliding_cube", 1'332'512, 1'343'285, 10},
    {"run_still_picture", 1'343'285, 1'387'401, 12},
    {"run_word_cards", 1'387'401, 1'392'606, 22},
    {"run_bordered_animation", 1'392'606, 1'548'750, 26},
    {"run_lit_cube", 1'548'750, 1'549'656, 32},
    {"run_dot_landscape", 1'549'656, 1'615'960, 40},
    {"run_spotlit_logo", 1'615'960, 1'616'926, 42},
    {"run_square_tunnel", 1'616'926, 1'616'926, 44},
    {"run_square_tunnel", 1'616'926, 1'616'926, 46},
    {"run_square_tunnel", 1'616'926, 1'616'926, 48},
    {"run_closing_lens_animation", 1'616'926, 2'829'132, 0},
    {"run_credits_scroller", 3'002'667, 3'002'667, 0},
};
constexpr std::uint32_t kEndOfFile = 3'002'667;

// Stopping a stopped player changes nothing, so a repeated stop counts once.
std::vector<std::string> without_repeated_stops(std::vector<std::string> calls) {
  // Only neighbouring stops are merged: stop, stop, free becomes stop, free, but a stop after some
  // other call is kept, so the order of the calls still shows.
  std::vector<std::string> out;
  for (auto& c : calls) {
    // The comparison with out.back() comes before the move below, while c still holds its text.
    if (c == "player_stop" && !out.empty() && out.back() == c) continue;
    out.push_back(std::move(c));
  }
  return out;
}

// What one run leaves for the tests to check, copied out of the host and the PC because both are
// gone when run_demo_in returns.
struct Outcome {
  std::vector<RecordedEvent> events;
  std::vector<ScriptHost::ModeChange> mode_changes;
  std::string console;
  std::vector<std::string> calls;
  // Stays -1 if run_demo returns without throwing, so a test that expects 0 also proves that the
  // run ended through a program exit.
  int status = -1;
  // Empty when the run never opened its stream, which makes a comparison with an offset fail
  // instead of passing by chance.
  std::optional<std::uint32_t> stream_end;
  bool stream_exhausted = false;
  std::map<int, std::size_t> handover_bytes;  // call -> size of the block it left
  bool clock_unhooked = false;
  std::size_t xms_blocks_after = 0;
};

// The caller has already put the files in place. The end of a run arrives as an exception, either
// the program's own exit or a stop by the host, and both become a status. Everything after the try
// block therefore looks at a finished run.
Outcome run_demo_in(const pc::MachineProfile& profile, std::string_view script) {
  ScriptHost host(keys(script));
  pc::Pc pc(profile, host);
  host.attach(pc);
  music::ModulePlayer player(pc);
  // Declared outside the try block so that its stream handle can still be examined after the exit
  // has unwound run_demo.
  DemoRun demo;
  Outcome run;
  host.on_event = [&](const pc::ProgramEvent& e) {
    // The size has to be taken at the leave event, while the block still exists: the next effect
    // frees it, and nothing could be measured after the run.
    if (e.kind == Kind::leave && (e.call == 7 || e.call == 14)) {
      run.handover_bytes[e.call] = pc.xms().block_bytes(e.handover).size();
    }
  };
  try {
    run_demo(pc, player, demo);
  } catch (const pc::ProgramExit& exit) {
    run.status = exit.status;
  } catch (const pc::HostStop& stop) {
    run.status = stop.status;
  }
  run.events = host.events;
  run.mode_changes = host.mode_changes;
  run.console = host.console;
  run.calls = without_repeated_stops(player.calls());
  if (demo.stream != 0) {
    // Seeking by 0 from the current position only reports where the stream stands. This comes
    // before the one-byte read, which would move the position if any data were left.
    run.stream_end = pc.files().seek(demo.stream, 0, pc::SeekOrigin::current);
    std::uint8_t byte = 0;
    run.stream_exhausted = pc.files().read(demo.stream, {&byte, 1}) == 0;
  }
  // Probes for a clock that is still hooked: the timer vector is raised by hand, and a handler
  // left behind by the run would move the row on.
  const std::uint8_t row = pc.music_position().row;
  for (int i = 0; i < 4; ++i) pc.vectors().raise(pc::kUserTimerVector);
  run.clock_unhooked = pc.music_position().row == row;
  run.xms_blocks_after = pc.xms().blocks_in_use();
  return run;
}

// Key 4 gives the rate of 22000. The load, start, stop and free sequence appears twice, once for
// each module, and both go through the same temporary name, so the first file must be finished
// with before the second is written.
const std::vector<std::string> kMusicOnCalls = {"memory_manager_init",
                                                "player_init 22000",
                                                "player_load halcyone.tmp",
                                                "player_start 1",
                                                "player_stop",
                                                "player_free",
                                                "player_load halcyone.tmp",
                                                "player_start 1",
                                                "player_stop",
                                                "player_free",
                                                "player_shutdown",
                                                "memory_manager_shutdown"};
// Without music the player is not even initialised; only the memory manager is opened and closed.
const std::vector<std::string> kMusicOffCalls = {"memory_manager_init", "memory_manager_shutdown"};
const std::string kNoSoundNotice = "\r\nNo sound device answers - the demo runs without music.\r\n";

// One machine and key script with the results expected from it. In keys, the first character
// answers the music menu and the second either picks the rate or dismisses the warning that
// follows "no music".
struct SequenceCase {
  const char* name;
  std::string keys;
  std::uint16_t xms_kb;
  bool sound;
  std::vector<std::string> calls;
  // Can be 0 although the user asked for music: in the no_sound_device case the key is 1 but the
  // player cannot start.
  int music_on;            // as the effects run
  std::size_t closing_kb;  // the block that effect 14 hands on
};

// GoogleTest finds this function by its name and the type of its argument, and uses it to show the
// case in messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

// Follows a complete run through all 15 calls and checks order, stream position, video mode,
// handed-on memory and clean-up. The same table of calls must hold with music, without it, with
// little memory and with no sound device.
TEST_P(Sequence, RunsEveryCallAtItsStreamPosition) {
  const SequenceCase& c = GetParam();
  testing::ScratchDirectory directory;
  testing::write_file("halcyone.exe", testing::original_program_file());
  pc::MachineProfile profile;
  profile.xms_free_kb = c.xms_kb;
  profile.sound_present = c.sound;
  const Outcome run = run_demo_in(profile, c.keys);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.calls, c.calls);
  const auto setup = std::find_if(run.events.begin(), run.events.end(), [](const RecordedEvent& e) {
    return e.event.kind == Kind::setup;
  });
  // An assertion that ends the test, since the iterator is dereferenced in the lines below.
  ASSERT_NE(setup, run.events.end());
  EXPECT_EQ(setup->event.music_on, c.music_on);
  // 15'360 KB gives class 4 and 3'000 KB gives class 2.
  EXPECT_EQ(setup->event.memory_class, c.xms_kb > 3'100 ? 4 : 2);
  // Where effect 14 stops module 1, which is what a host projects the run's length from.
  EXPECT_EQ(setup->event.music_end_rows, 51 * 64 + 59);

  std::vector<RecordedEvent> enters, leaves;
  for (const auto& e : run.events) {
    if (e.event.kind == Kind::enter) enters.push_back(e);
    if (e.event.kind == Kind::leave) leaves.push_back(e);
    if (e.event.kind == Kind::enter || e.event.kind == Kind::leave) {
      // The module's temporary file has to be gone before an effect starts, and must not reappear
      // by the time it ends.
      EXPECT_FALSE(e.temporary_file_present);
    }
  }
  // Both counts must hold before the loop indexes the lists, so a short run ends the test here
  // instead of reading past their ends.
  ASSERT_EQ(enters.size(), 15u);
  ASSERT_EQ(leaves.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i + 1);
    const CallPlan& plan = kPlan[i];
    // Calls are numbered from 1 and the arrays from 0, so the effect called number 7 here is
    // enters[6] and leaves[6].
    EXPECT_EQ(enters[i].event.call, i + 1);
    EXPECT_EQ(enters[i].event.credits, i == 14);
    EXPECT_EQ(enters[i].entry, plan.entry);
    EXPECT_EQ(leaves[i].entry, plan.entry);
    EXPECT_EQ(enters[i].event.stream, plan.enter - kStart);
    EXPECT_EQ(leaves[i].event.stream, plan.leave - kStart);
    EXPECT_EQ(enters[i].mode, 0x13);
    // The credits are left out because they have no order to wait for in the table.
    if (i < 14) {
      // The fixture module races through an order in well under a second, so an effect's closing
      // fade can carry it into the next orders; on the music clock the order it ended on holds.
      if (c.music_on == 1) {
        EXPECT_GE(leaves[i].order, plan.end_order);
      } else if (i == 13) {
        // Effect 14 ends on order 0 and then fades for 200 refreshes, over which the clock goes
        // on from row 59 or later into order 1.
        EXPECT_LE(leaves[i].order, 1);
      } else {
        EXPECT_EQ(leaves[i].order, plan.end_order);
      }
    }
  }
  EXPECT_GE(leaves[0].row, 1);  // row 0 of order 3 still counts as order 2
  EXPECT_GE(leaves[4].row, 1);

  // The recorded frames: 7 hands to 8, 14 to 15; the receivers free them.
  EXPECT_EQ(enters[6].event.handover, 0);
  // Effects 7 and 14 only produce a block, so they must be entered without one.
  EXPECT_EQ(enters[13].event.handover, 0);
  EXPECT_NE(leaves[6].event.handover, 0);
  EXPECT_EQ(enters[7].event.handover, leaves[6].event.handover);
  // Exactly one block is in use as effect 8 starts and none when it ends, so it is effect 8 itself
  // that frees the frames, not some later clean-up.
  EXPECT_EQ(enters[7].xms_blocks, 1u);
  EXPECT_EQ(leaves[7].xms_blocks, 0u);
  EXPECT_NE(leaves[13].event.handover, 0);
  EXPECT_EQ(enters[14].event.handover, leaves[13].event.handover);
  // 196 KB is 200'704 bytes. The at() call throws when no leave event was seen for that call,
  // which fails the test too.
  EXPECT_EQ(run.handover_bytes.at(7), std::size_t{kBorderedRecordKb} * 1024);
  EXPECT_EQ(run.handover_bytes.at(14), c.closing_kb * 1024);
  EXPECT_EQ(run.xms_blocks_after, 0u);

  EXPECT_EQ(run.stream_end, kEndOfFile);  // module 2 was copied up to the end
  EXPECT_TRUE(run.stream_exhausted);
  EXPECT_FALSE(std::filesystem::exists("halcyone.tmp"));
  EXPECT_TRUE(run.clock_unhooked);
  // One switch into graphics and one back to text: an extra mode change anywhere between the
  // effects would fail here.
  ASSERT_EQ(run.mode_changes.size(), 2u);
  EXPECT_EQ(run.mode_changes[0].mode, 0x13);
  EXPECT_EQ(run.mode_changes[1].mode, 0x03);
  // The notice must be the last text before the switch to graphics, and it appears only when music
  // was chosen and no device answers. Choosing "no music" on any machine prints nothing of the
  // kind.
  const bool notice = run.mode_changes[0].console_before.ends_with(kNoSoundNotice);
  EXPECT_EQ(notice, c.keys[0] == '1' && !c.sound);
}

// The names double as test name suffixes, in which GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Driver, Sequence,
                         ::testing::Values(SequenceCase{"music_off", "2 ", 15'360, true,
                                                        kMusicOffCalls, 0, kClosingRecordKb},
                                           SequenceCase{"music_on", "14", 15'360, true,
                                                        kMusicOnCalls, 1, kClosingRecordKb},
                                           SequenceCase{"memory_class_2", "2 ", 3'000, true,
                                                        kMusicOffCalls, 0, kClosingRecordKbClass2},
                                           SequenceCase{"no_sound_device",
                                                        "12",
                                                        15'360,
                                                        false,
                                                        {"memory_manager_init", "player_init 14000",
                                                         "memory_manager_shutdown"},
                                                        0,
                                                        kClosingRecordKb}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened reads as an empty string, so comparing it with the expected text
// fails without a separate check.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> listing() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory iterator is unspecified, so two listings can only be compared once
  // they are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever stands where "halcyone.tmp" would go is the user's: it is neither truncated, written,
// followed nor removed, and the modules go through a file of the run's own beside it.
TEST(Driver, WhatStandsInPlaceOfTheTemporaryFileIsLeftAsItIs) {
  namespace fs = std::filesystem;
  // The make function runs inside the fresh scratch directory, after "victim" has been written, so
  // that the link to it has a target.
  struct Case {
    const char* name;
    void (*make)();
  };
  const Case cases[] = {
      {"a file", [] { testing::write_file("halcyone.tmp", {'o', 'l', 'd'}); }},
      {"a link to a file", [] { fs::create_symlink("victim", "halcyone.tmp"); }},
      {"a dangling link", [] { fs::create_symlink("absent", "halcyone.tmp"); }},
      {"a directory", [] { fs::create_directory("halcyone.tmp"); }},
  };
  // The expected calls are the usual ones, with both loads going to the substitute name.
  std::vector<std::string> with_module_names = kMusicOnCalls;
  for (auto& call : with_module_names) {
    if (call == "player_load halcyone.tmp") call = "player_load halc0001.tmp";
  }
  for (const Case& c : cases) {
    for (const char* keys : {"14", "2 "}) {
      SCOPED_TRACE(std::string(c.name) + ", keys " + keys);
      testing::ScratchDirectory directory;
      testing::write_file("halcyone.exe", testing::original_program_file());
      testing::write_file("victim", {'k', 'e', 'e', 'p'});
      c.make();
      // symlink_status looks at the entry itself, so only the plain file gets a stamp. Both links
      // and the directory give nullopt, and the content check at the end is skipped for them.
      const auto stamp = fs::symlink_status("halcyone.tmp").type() == fs::file_type::regular
                             ? std::optional(fs::last_write_time("halcyone.tmp"))
                             : std::nullopt;
      // Taken after the obstacle is in place and before the run, so a substitute file that was not
      // removed shows up as an extra name.
      const auto before = listing();
      const Outcome run = run_demo_in(pc::MachineProfile{}, keys);

      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.calls, keys[0] == '1' ? with_module_names : kMusicOffCalls);
      EXPECT_EQ(run.stream_end, kEndOfFile);
      EXPECT_EQ(listing(), before);
      // A write that followed the link would have changed this file, and one through the dangling
      // link would have created "absent".
      EXPECT_EQ(contents("victim"), "keep");
      EXPECT_FALSE(fs::exists("absent"));
      if (stamp) {
        EXPECT_EQ(contents("halcyone.tmp"), "old");
        EXPECT_EQ(fs::last_write_time("halcyone.tmp"), *stamp);
      }
    }
  }
}

// The player loads a module only to play it through the positions its effects wait for; module 2
// is still tried when module 1 is of no use, so the credits keep their music.
TEST(Driver, AModuleThatCannotPaceItsEffectsGivesWayToTheClock) {
  // Module 1 fails, module 2 plays under the credits.
  auto calls_with = [](std::vector<std::string> for_module1) {
    // Builds the expected list around the part that differs: whatever happens to module 1 goes
    // between the player's start and the full cycle of module 2.
    std::vector<std::string> calls = {"memory_manager_init", "player_init 22000"};
    calls.insert(calls.end(), for_module1.begin(), for_module1.end());
    calls.insert(calls.end(), {"player_load halcyone.tmp", "player_start 1", "player_stop",
                               "player_free", "player_shutdown", "memory_manager_shutdown"});
    return calls;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> module1;
    std::vector<std::string> calls;
  };
  auto unsigned_module = testing::make_module(testing::kOriginalModule1, 52, 44);
  // This one byte is enough to make the load fail, which is why the expected calls have no
  // player_free after it: there is nothing loaded to let go.
  unsigned_module[1'080] = 'X';
  const Case cases[] = {
      // A valid module whose 40 orders end before order 51, row 59: let go at once.
      {"too few orders", testing::make_module(testing::kOriginalModule1, 40, 39),
       calls_with({"player_load halcyone.tmp", "player_free"})},
      {"not a module", unsigned_module, calls_with({"player_load halcyone.tmp"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory directory;
    // The module is copied over the start of the image without changing the file's size, so the
    // effects' data and module 2 stay at their usual offsets.
    auto file = testing::original_program_file();
    std::copy(c.module1.begin(), c.module1.end(),
              file.begin() + static_cast<std::ptrdiff_t>(testing::kOriginalImage));
    testing::write_file("halcyone.exe", file);
    const Outcome run = run_demo_in(pc::MachineProfile{}, "14");

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.calls, c.calls);
    std::vector<RecordedEvent> leaves;
    for (const auto& e : run.events) {
      if (e.event.kind == Kind::leave) leaves.push_back(e);
    }
    ASSERT_EQ(leaves.size(), 15u);
    // Paced by the clock: each effect ends on the order it waits for, not orders later as on the
    // fixture's racing module.
    for (int call = 1; call <= 13; ++call) {
      // Stops at call 13, because the fade at the end of call 14 can carry the clock from order 0
      // into order 1.
      EXPECT_EQ(leaves[static_cast<std::size_t>(call - 1)].order, kPlan[call - 1].end_order)
          << call;
    }
    EXPECT_TRUE(run.clock_unhooked);
    EXPECT_EQ(run.stream_end, kEndOfFile);
  }
}

// The setup succeeds in each case, so the failure comes from the program file alone. The run must
// end with status 1, back in text mode, with no effect entered and no clock or temporary file
// left.
TEST(Driver, AMissingOrBrokenProgramFileEndsInTextModeWithAMessage) {
  struct Case {
    const char* name;
    // Nothing is written when this is empty, so the name is either absent or taken by the FIFO.
    std::optional<std::vector<std::uint8_t>> file;
    std::string message;
    bool fifo = false;  // a FIFO by that name, which would block an open that waits for a writer
  };
  std::vector<std::uint8_t> not_executable = testing::original_program_file();
  // Breaks the first letter of the "MZ" mark with which a DOS executable begins, while the length
  // stays right.
  not_executable[0] = 'X';
  const Case cases[] = {
      {"missing", std::nullopt, "ERROR: halcyone.exe not found in the current directory.\r\n"},
      {"one byte short", testing::original_program_file(1),
       "ERROR: halcyone.exe is incomplete: its demo data is missing or cut short.\r\n"},
      {"no header", not_executable, "ERROR: halcyone.exe has no valid executable header.\r\n"},
      {"a FIFO", std::nullopt, "ERROR: halcyone.exe not found in the current directory.\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory directory;
    if (c.file) testing::write_file("halcyone.exe", *c.file);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo("halcyone.exe", 0644), 0);
    }
    const Outcome run = run_demo_in(pc::MachineProfile{}, "2 ");
    EXPECT_EQ(run.status, 1);
    // Only the end is compared, because the setup's own text comes before the message.
    EXPECT_TRUE(run.console.ends_with(c.message)) << run.console;
    ASSERT_FALSE(run.mode_changes.empty());
    EXPECT_EQ(run.mode_changes.back().mode, 0x03);
    for (const auto& e : run.events) EXPECT_NE(e.event.kind, Kind::enter);
    EXPECT_TRUE(run.clock_unhooked);
    EXPECT_FALSE(std::filesystem::exists("halcyone.tmp"));
  }
}

// run_program turns each kind of ending into a return value and reports it in a last exit event.
// Both must carry the same status, whether the program gave up, the script ran out of keys or the
// host stopped the run.
TEST(RunProgram, ReportsHowTheRunEnded) {
  struct Case {
    const char* name;
    std::string keys;
    std::uint16_t xms_kb;
    int stop_at_call;  // the host stops the run when this call is entered (0: never)
    int status;
  };
  const Case cases[] = {
      {"a setup check fails", "2 ", 999, 0, 1},
      {"no key left for the setup", "2", 15'360, 0, 2},
      {"the host stops it mid-way", "2 ", 15'360, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDirectory directory;
    testing::write_file("halcyone.exe", testing::original_program_file());
    ScriptHost host(keys(c.keys));
    pc::MachineProfile profile;
    profile.xms_free_kb = c.xms_kb;
    pc::Pc pc(profile, host);
    host.attach(pc);
    host.on_event = [&](const pc::ProgramEvent& e) {
      // Calls count from 1, so 0 in the table never matches. The exception leaves through the
      // event callback and unwinds the running program, which still has to remove its file and
      // unhook its clock.
      if (e.kind == Kind::enter && e.call == c.stop_at_call) throw pc::HostStop{5, "stopped"};
    };
    EXPECT_EQ(run_program(pc), c.status);
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().event.kind, Kind::exit);
    EXPECT_EQ(host.events.back().event.status, c.status);
    EXPECT_FALSE(std::filesystem::exists("halcyone.tmp"));
    const std::uint8_t row = pc.music_position().row;
    for (int i = 0; i < 4; ++i) pc.vectors().raise(pc::kUserTimerVector);
    EXPECT_EQ(pc.music_position().row, row);  // no clock left hooked to a finished run
  }
}

}  // namespace
}  // namespace halcyone
