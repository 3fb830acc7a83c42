/*
 * Takes the program from its setup checks to its exit. run_program turns the exceptions that end a
 * run into a status, run_demo gets memory, music or clock and mode 13h ready, and run_sequence
 * works through the data appended to the program file: module 1, effects 1 to 14, module 2, effect
 * 15. That data is read front to back through one handle, so each step has to leave the position
 * where the next one starts. DemoRun carries the state between the steps: the handle, the music
 * flags, the clock and the handover.
 */
#include "startup/run_demo.hpp"

#include <algorithm>
#include <limits>

#include "services/fault.hpp"
#include "startup/load_image.hpp"
#include "startup/temporary_module.hpp"
#include "closing/run_credits_scroller.hpp"
#include "effects/animation/run_bordered_animation.hpp"
#include "effects/animation/run_closing_lens_animation.hpp"
#include "effects/animation/run_lens_animation.hpp"
#include "effects/animation/run_opening_animation.hpp"
#include "effects/animation/run_still_picture.hpp"
#include "effects/landscape/run_dot_landscape.hpp"
#include "effects/vector/run_lit_cube.hpp"
#include "effects/vector/run_sliding_cube.hpp"
#include "effects/vector/run_spinning_tiles.hpp"
#include "effects/vector/run_spotlit_logo.hpp"
#include "effects/vector/run_word_cards.hpp"

namespace halcyone {

// One line per effect: swapping in an effect means changing its line.
const std::array<EffectCall, 15> kEffectCalls = {{
    {1, "run_opening_animation",
     [](EffectInputs& in) {
       run_opening_animation(in.pc, in.player, in.stream, in.music_on);
     }},
    {2, "run_lens_animation",
     [](EffectInputs& in) { run_lens_animation(in.pc, in.stream); }},
    {3, "run_spinning_tiles",
     [](EffectInputs& in) { run_spinning_tiles(in.pc, in.stream); }},
    {4, "run_sliding_cube",
     [](EffectInputs& in) { run_sliding_cube(in.pc, in.stream); }},
    {5, "run_still_picture",
     [](EffectInputs& in) { run_still_picture(in.pc, in.stream); }},
    {6, "run_word_cards", [](EffectInputs& in) { run_word_cards(in.pc, in.stream); }},
    {7, "run_bordered_animation",
     [](EffectInputs& in) {
       // handover_handle refers to the field in DemoRun, so what is stored here is what entry 8
       // receives; entries 14 and 15 pair up in the same way.
       run_bordered_animation(in.pc, in.stream, in.handover_handle);
     }},
    {8, "run_lit_cube",
     [](EffectInputs& in) { run_lit_cube(in.pc, in.stream, in.handover_handle); }},
    {9, "run_dot_landscape",
     [](EffectInputs& in) { run_dot_landscape(in.pc, in.stream); }},
    {10, "run_spotlit_logo",
     [](EffectInputs& in) { run_spotlit_logo(in.pc, in.stream); }},
    {11, "run_square_tunnel",
     [](EffectInputs& in) { run_square_tunnel(in.pc, in.stream, in.tunnel_sets[0]); }},
    {12, "run_square_tunnel",
     [](EffectInputs& in) { run_square_tunnel(in.pc, in.stream, in.tunnel_sets[1]); }},
    {13, "run_square_tunnel",
     [](EffectInputs& in) { run_square_tunnel(in.pc, in.stream, in.tunnel_sets[2]); }},
    {14, "run_closing_lens_animation",
     [](EffectInputs& in) {
       run_closing_lens_animation(in.pc, in.player, in.stream, in.memory_class,
                                              in.music_on, in.handover_handle);
     }},
    {15, "run_credits_scroller",
     [](EffectInputs& in) {
       run_credits_scroller(in.pc, in.memory_class, in.handover_handle);
     }},
}};

namespace {

constexpr std::uint16_t kLargestDosCount = 65'535;
constexpr std::uint8_t kGraphicsMode = 0x13;
constexpr std::uint8_t kPlayerModeStart = 1;

constexpr std::string_view kNoSoundNotice =
    "\r\nNo sound device answers - the demo runs without music.\r\n$";

// The program file as the header parser sees it: DOS seeks and reads on the stream's handle.
class DosFileBytes final : public FileBytes {
 public:
  DosFileBytes(pc::Pc& pc, std::uint16_t handle) : pc_(pc), handle_(handle) {}

  // Asks once, by seeking to the end, and keeps the answer; a failed seek counts as size 0. The
  // seek moves the handle's position, so whoever reads next must seek first, as read() does.
  std::uint64_t size() override {
    if (!size_) size_ = pc_.files().seek(handle_, 0, pc::SeekOrigin::end).value_or(0);
    return *size_;
  }

  bool read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Testing the offset first keeps the subtraction from wrapping below zero. With 100 bytes in
    // the file, 20 bytes at offset 90 are refused because only 10 are left.
    if (offset > size() || into.size() > size() - offset) return false;
    // The seek takes a signed 32-bit offset, so a larger one would not survive the cast.
    if (offset > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return false;
    if (pc_.files().seek(handle_, static_cast<std::int32_t>(offset), pc::SeekOrigin::start) !=
        offset) {
      return false;
    }
    while (!into.empty()) {
      const std::size_t want = std::min<std::size_t>(into.size(), kLargestDosCount);
      const std::uint16_t got = pc_.files().read(handle_, into.first(want));
      if (got != want) return false;
      into = into.subspan(want);
    }
    return true;
  }

 private:
  pc::Pc& pc_;
  std::uint16_t handle_;
  std::optional<std::uint64_t> size_;
};

// Does nothing when the clock is not running, so run_sequence, run_demo and the guard's destructor
// can each call it without stopping the clock twice.
void stop_clock(pc::Pc& pc, DemoRun& run) {
  if (run.clock_running) run.clock.music_clock_stop(pc);
  run.clock_running = false;
}

// The hooked timer tick must not outlive the run that hooked it.
class ClockGuard {
 public:
  ClockGuard(pc::Pc& pc, DemoRun& run) : pc_(pc), run_(run) {}
  ClockGuard(const ClockGuard&) = delete;
  ClockGuard& operator=(const ClockGuard&) = delete;
  // dos_terminate and a host stop leave by exception, so unwinding gets here even when the run
  // ends in the middle of an effect.
  ~ClockGuard() { stop(); }
  void stop() { stop_clock(pc_, run_); }

 private:
  pc::Pc& pc_;
  DemoRun& run_;
};

void start_clock(pc::Pc& pc, DemoRun& run) {
  if (run.clock_running) return;
  run.clock.music_clock_start(pc);
  run.clock_running = true;
}

// Without a player that plays, the effects are paced by the clock as with music off.
void give_up_music(pc::Pc& pc, DemoRun& run) {
  run.music_on = 0;
  start_clock(pc, run);
}

// A seek by 0 from the current position moves nothing and returns where the stream stands. With a
// start of 109,485, position 377,477 gives 267,992, the offset just behind module 1. A failed
// seek, or a position before the start, gives 0.
std::uint32_t stream_offset(pc::Pc& pc, const DemoRun& run) {
  const std::uint32_t position =
      pc.files().seek(run.stream, 0, pc::SeekOrigin::current).value_or(0);
  return position >= run.stream_start ? position - run.stream_start : 0;
}

void call_effect(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run, int call) {
  const EffectCall& effect = kEffectCalls[static_cast<std::size_t>(call - 1)];
  pc::ProgramEvent event;
  event.kind = pc::ProgramEvent::Kind::enter;
  event.call = effect.call;
  event.entry = effect.entry;
  event.credits = effect.call == kEffectCalls.back().call;
  event.stream = stream_offset(pc, run);
  event.handover = run.handover_handle;
  pc.program_event(event);

  EffectInputs inputs{
      pc,          player, run.stream, run.music_on, run.setup.memory_class, run.handover_handle,
      run.tunnel_sets};
  effect.run(inputs);

  // The same event is sent again with its call and entry unchanged; the two stream offsets differ
  // by what the effect read.
  event.kind = pc::ProgramEvent::Kind::leave;
  event.stream = stream_offset(pc, run);
  event.handover = run.handover_handle;
  pc.program_event(event);
}

// Opens the program file, finds where its appended data starts and checks that all of it is
// there, then positions the stream at its start: the only seek of the stream.
void open_stream(pc::Pc& pc, DemoRun& run) {
  const auto handle = pc.files().open_read(kProgramFileName);
  if (!handle) fatal_error(pc, "ERROR: halcyone.exe not found in the current directory.");
  run.stream = *handle;
  DosFileBytes file(pc, run.stream);
  const auto start = load_image_size(file);
  if (!start) fatal_error(pc, "ERROR: halcyone.exe has no valid executable header.");
  if (file.size() - *start < kPackBytes) {
    fatal_error(pc, "ERROR: halcyone.exe is incomplete: its demo data is missing or cut short.");
  }
  run.stream_start = static_cast<std::uint32_t>(*start);
  // Finding the size and reading the header moved the handle's position, so it is set again here;
  // after this, run_sequence relies on the reads alone to move it.
  pc.files().seek(run.stream, static_cast<std::int32_t>(run.stream_start), pc::SeekOrigin::start);
}

// Copies the next module to the temporary file and, when the sound device answered, has the
// player load it, whether or not the module before it loaded. A module that does not play through
// `waits` is let go again: the effects it would pace would wait for ever.
bool pass_module(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run, std::uint32_t count,
                 std::span<const music::PositionWait> waits, double seconds) {
  TemporaryModule temporary(pc);
  const auto handle = temporary.create();
  // Runs even without a temporary file or a working player: the copy is what moves the stream on
  // to the data behind the module.
  copy_module(pc, run.stream, handle, run.transfer_segment, count);
  temporary.close();
  bool loaded = false;
  if (run.player_ready && temporary.exists()) loaded = player.player_load(temporary.name());
  temporary.remove();
  if (loaded && !player.player_plays_through(waits, seconds)) {
    // Freed here because run_sequence frees only a module that this function reports as loaded.
    player.player_free();
    loaded = false;
  }
  return loaded;
}

}  // namespace

std::vector<std::uint16_t> module_copy_pieces(std::uint32_t count) {
  // 267,992 bytes give four pieces of 65,535 and one of 5,852. The last piece is always added, so
  // an exact multiple, or a count of 0, ends with a piece of 0. The parentheses ask for that many
  // equal pieces; braces would list two values.
  std::vector<std::uint16_t> pieces(count / kLargestDosCount, kLargestDosCount);
  pieces.push_back(static_cast<std::uint16_t>(count % kLargestDosCount));
  return pieces;
}

void copy_module(pc::Pc& pc, std::uint16_t stream, std::optional<std::uint16_t> temporary,
                 std::uint16_t buffer_segment, std::uint32_t count) {
  for (const std::uint16_t piece : module_copy_pieces(count)) {
    // One buffer serves every piece, because the 64 KB that run_demo allocates hold the largest,
    // 65,535 bytes.
    const auto buffer = pc.memory().at(buffer_segment, piece);
    pc.files().read(stream, buffer);
    if (temporary) pc.files().write(*temporary, buffer);
  }
}

void run_sequence(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run) {
  open_stream(pc, run);

  run.module_loaded = pass_module(pc, player, run, kModule1Bytes, kModule1Waits, kModule1Seconds);
  // When player_init failed, music_on is already 0 and the clock runs, so this covers a ready
  // player that is left without module 1.
  if (run.music_on == 1 && !run.module_loaded) give_up_music(pc, run);

  for (int call = 1; call <= 6; ++call) call_effect(pc, player, run, call);
  run.handover_handle = 0;
  call_effect(pc, player, run, 7);
  call_effect(pc, player, run, 8);
  for (int call = 9; call <= 13; ++call) call_effect(pc, player, run, call);
  run.handover_handle = 0;
  call_effect(pc, player, run, 14);

  if (run.module_loaded) player.player_free();
  run.module_loaded = pass_module(pc, player, run, kModule2Bytes, {}, 0);
  if (run.module_loaded) {
    // Where the clock stood in for module 1, the player owns the position again.
    stop_clock(pc, run);
    player.player_start(kPlayerModeStart);
  }

  call_effect(pc, player, run, 15);

  if (run.module_loaded) {
    player.player_stop();
    player.player_free();
    run.module_loaded = false;
  }
  // The setup is undone in reverse order: the player only when player_init succeeded, the memory
  // manager always, as run_demo always starts it.
  if (run.player_ready) player.player_shutdown();
  player.memory_manager_shutdown();
}

void run_demo(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run) {
  // Has to come first: the setup's memory probe and the transfer buffer below both count on the
  // space this frees above the program.
  shrink_own_block(pc);
  run.setup = run_setup(pc);

  const auto transfer = pc.dos_memory().allocate(kTransferParagraphs);
  if (!transfer.ok) fatal_error(pc, "ERROR: Not enough low memory for the transfer buffer.");
  run.transfer_segment = transfer.segment;

  // Made before anything can start the clock, so that each way out from here on stops it.
  ClockGuard clock_guard(pc, run);
  player.memory_manager_init();
  run.music_on = run.setup.music_on;
  if (run.music_on == 1) {
    run.player_ready = player.player_init(run.setup.replay_rate);
    if (!run.player_ready) {
      pc.dos_print(kNoSoundNotice);
      give_up_music(pc, run);
    }
  } else {
    start_clock(pc, run);
  }

  // Sent after the player had its chance, so music_on is 0 here when the sound device did not
  // answer.
  pc::ProgramEvent event;
  event.kind = pc::ProgramEvent::Kind::setup;
  event.music_on = run.music_on;
  event.rate = run.setup.replay_rate;
  event.memory_class = run.setup.memory_class;
  event.music_end_rows = kClosingStopOrder * 64 + kClosingStopRow;
  pc.program_event(event);

  pc.bios_set_video_mode(kGraphicsMode);
  run_sequence(pc, player, run);
  clock_guard.stop();
  pc.dos_terminate(0);
}

void run_demo(pc::Pc& pc, music::ModulePlayer& player) {
  DemoRun run;
  run_demo(pc, player, run);
}

int run_program(pc::Pc& pc, music::ModulePlayer& player) {
  int status = 0;
  try {
    // Never returns: the normal end too arrives as a ProgramExit, with status 0. An exception of
    // another type passes through, and then no exit event is sent.
    run_demo(pc, player);
  } catch (const pc::ProgramExit& exit) {
    status = exit.status;
  } catch (const pc::HostStop& stop) {
    status = stop.status;  // the host tells its message itself
  }
  pc::ProgramEvent event;
  event.kind = pc::ProgramEvent::Kind::exit;
  event.status = status;
  pc.program_event(event);
  return status;
}

int run_program(pc::Pc& pc) {
  music::ModulePlayer player(pc);
  return run_program(pc, player);
}

}  // namespace halcyone
