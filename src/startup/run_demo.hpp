#pragma once
// The spine of the program: memory, the setup, the music, mode 13h and the driver that runs the
// fifteen effects over the data stream appended to the program file.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "music/module_player.hpp"
#include "pc/pc.hpp"
#include "startup/clock/music_clock.hpp"
#include "effects/animation/run_closing_lens_animation.hpp"
#include "effects/landscape/run_square_tunnel.hpp"
#include "startup/run_setup.hpp"
#include "startup/temporary_module.hpp"

namespace halcyone {

inline constexpr std::string_view kProgramFileName = "halcyone.exe";
inline constexpr std::uint32_t kModule1Bytes = 267'992;
inline constexpr std::uint32_t kModule2Bytes = 173'535;
// Everything appended behind the load image: module 1, the effects' data, module 2.
inline constexpr std::uint32_t kPackBytes = 2'893'182;
inline constexpr std::uint16_t kTransferParagraphs = 4'096;  // 64 KB

// The music positions that effects 1 to 14, paced by module 1, wait for in turn (each effect's
// end, and the fourteenth's stop of the music); module 2 plays under the credits, which wait for
// none. A module is used only when it plays through them all within kModule1Seconds.
inline constexpr std::array<music::PositionWait, 14> kModule1Waits = {{
    {3, 1, true},   // the opening, whose row 0 counts as row 15 of the order before
    {5, 0, true},   {7, 0, false},  {10, 0, false}, {12, 1, false}, {22, 0, false},
    {26, 0, true},  {32, 0, false}, {40, 0, false}, {42, 0, false}, {44, 0, false},
    {46, 0, false}, {48, 0, false}, {kClosingStopOrder, kClosingStopRow, true},
}};
// The timer clock counts a row every second tick and gets to the stop in about 365 s; a module
// may take half as long again, a module that takes longer is no pace for the effects.
inline constexpr double kModule1Seconds = 1.5 * (kClosingStopOrder * 64 + kClosingStopRow) * 2 *
                                          65'536.0 / 1'193'182.0;

// What the driver carries through one run.
struct DemoRun {
  SetupResult setup;
  std::uint16_t music_on = 0;  // as the effects see it: 0 once the music had to give up
  bool player_ready = false;   // player_init succeeded
  bool module_loaded = false;
  MusicClock clock;
  bool clock_running = false;
  std::uint16_t transfer_segment = 0;
  std::uint16_t stream = 0;        // the DataStream handle
  std::uint32_t stream_start = 0;  // the load-image size of the program file
  std::uint16_t handover_handle = 0;
  // The square tunnel's three data sets, for calls 11, 12 and 13; each keeps its depths.
  std::array<TunnelSet, 3> tunnel_sets = make_tunnel_sets();
};

// What an effect call is given; each entry of the table picks its own inputs.
struct EffectInputs {
  pc::Pc& pc;
  music::ModulePlayer& player;
  std::uint16_t stream;
  std::uint16_t music_on;
  std::uint16_t memory_class;
  std::uint16_t& handover_handle;
  std::array<TunnelSet, 3>& tunnel_sets;
};

struct EffectCall {
  int call;
  std::string_view entry;
  void (*run)(EffectInputs& inputs);
};

// The fifteen effects in calling order.
extern const std::array<EffectCall, 15> kEffectCalls;

// The process from start to end; ends through the DOS terminate call (ProgramExit), status 0 at
// the normal end. `run` is left with the state of the run, for callers that look at it afterwards.
[[noreturn]] void run_demo(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run);
[[noreturn]] void run_demo(pc::Pc& pc, music::ModulePlayer& player);

// The driver proper: opens the data stream, passes the two modules to the player through the
// temporary file and calls the effects.
void run_sequence(pc::Pc& pc, music::ModulePlayer& player, DemoRun& run);

// The DOS reads that move `count` bytes: as many of 65,535 as fit, then the rest.
std::vector<std::uint16_t> module_copy_pieces(std::uint32_t count);
// Copies `count` bytes from the stream to the temporary file through the buffer at
// `buffer_segment`, each write as long as the read before it asked for. Without a temporary file
// the stream still moves past the module.
void copy_module(pc::Pc& pc, std::uint16_t stream, std::optional<std::uint16_t> temporary,
                 std::uint16_t buffer_segment, std::uint32_t count);

// run_demo with the ends of a run caught: returns the exit status (0 at the normal end, 1 when a
// setup check ends it, the host's status when the host stops the run) after reporting the exit.
int run_program(pc::Pc& pc, music::ModulePlayer& player);
int run_program(pc::Pc& pc);

}  // namespace halcyone
