#pragma once
// An effect run over an arbitrary share of the stream, shared by the two effect targets: any of
// the effects that read data, given the input's bytes as its share (cut short, or repeated to the
// share's full length), on a fresh machine with music off. The host moves the music position on
// as a player would, row by row, at a pace the input picks, and then either stops the run after a
// few refreshes (the loading and the first frames, unwound by the host as a closed window would)
// or lets it go on to its end position.
//
// Nothing may step outside its buffers or hang. An effect that returns must have read exactly its
// share (or all there was), given back every conventional block and every extended-memory block
// except the recorded frames it hands on, and still be in mode 13h.
//
// The input: the effect (a byte), flags (bit 0: repeat the payload to the share's length; bit 1:
// the small memory class), the refreshes at the input's pace (a byte, modulo 8), the rows a
// refresh (a byte, modulo 4), then the payload.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/pack_layout.hpp"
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
#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "fuzz_machine.hpp"
#include "music/module_player.hpp"
#include "services/xms_store.hpp"

namespace halcyone::fuzz {

namespace effect_run_detail {

struct Effect {
  int call;
  std::uint8_t start_order;  // where the sequence has the music when it calls the effect
  std::uint8_t end_order;    // and the position at which the effect ends
  std::uint8_t end_row;
};

// The effects with a share of their own. Each starts where the one before it ended. (The opening
// takes row 0 of an order for the order before, so it ends on row 1.)
constexpr Effect kEffects[] = {
    {1, 0, 3, 1},    {2, 3, 5, 0},    {3, 5, 7, 0},    {4, 7, 10, 0},
    {5, 10, 12, 1},  {6, 12, 22, 0},  {7, 22, 26, 0},  {8, 26, 32, 0},
    {9, 32, 40, 0},  {10, 40, 42, 0}, {14, 48, 51, 59},
};

constexpr std::uint16_t kBorderedRecordKb = 196;
constexpr std::uint32_t kSentinelBytes = 16;  // behind a full share: must stay unread
constexpr pc::Nanos kMaxRunOut = 90'000'000'000;  // an effect past its end position returns in this

inline const char* const kShareFile = "share.bin";
inline std::string g_sandbox;  // the current directory of the run

inline void write_share(const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(kShareFile, "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  FUZZ_CHECK(std::fclose(f) == 0);
}

// The music position as rows from the start of the module.
inline int rows_of(int order, int row) { return order * 64 + row; }

inline void set_position(pc::Pc& pc, int rows) {
  pc.music_position().order.store(static_cast<std::uint8_t>(rows / 64), std::memory_order_relaxed);
  pc.music_position().row.store(static_cast<std::uint8_t>(rows % 64), std::memory_order_relaxed);
}

}  // namespace effect_run_detail

// Where the run stops: after the input's refreshes, or at the effect's end.
enum class Ending { after_the_first_frames, at_the_end };

// Makes a sandbox directory under TMPDIR and moves into it, for the share files; it goes again
// when the process ends normally (after a finding it stays for a look).
inline void enter_effect_sandbox() {
  using effect_run_detail::g_sandbox;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/halcyone-fuzz-effect-XXXXXX";
  FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr && ::chdir(dir.c_str()) == 0);
  g_sandbox = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(effect_run_detail::g_sandbox, ignored);
  });
}

inline void run_effect(const std::uint8_t* data, std::size_t size, Ending ending) {
  using namespace effect_run_detail;
  FuzzInput in(data, size);
  const Effect effect = kEffects[in.u8() % std::size(kEffects)];
  const std::uint8_t flags = in.u8();
  const bool repeat = (flags & 1) != 0;
  const std::uint16_t memory_class = (flags & 2) != 0 ? 2 : 4;
  const bool to_the_end = ending == Ending::at_the_end;
  const int budget = in.u8() % 8;    // refreshes at the input's pace
  const int pace = in.u8() % 4;      // rows a refresh meanwhile (a player moves about 1/8)
  const auto payload = in.rest();

  const std::size_t share = content::kPackLayout[static_cast<std::size_t>(effect.call)].bytes();
  std::vector<std::uint8_t> file(payload.begin(), payload.end());
  if (repeat && !file.empty()) {
    // Doubling copies: a loop over every byte of a share of a megabyte would cost more than the
    // effect under test.
    file.resize(share + kSentinelBytes);
    for (std::size_t done = payload.size(); done < file.size(); done *= 2) {
      std::copy_n(file.begin(), std::min(done, file.size() - done),
                  file.begin() + static_cast<std::ptrdiff_t>(done));
    }
  }
  write_share(file);
  const std::uint64_t expected_position = std::min<std::uint64_t>(file.size(), share);

  Machine machine;
  pc::Pc& pc = machine.pc;
  music::ModulePlayer player(pc);
  const auto stream = pc.files().open_read(kShareFile);
  FUZZ_CHECK(stream.has_value());

  std::uint16_t handover = 0;
  if (effect.call == 8) {
    handover = xms_alloc(pc, kBorderedRecordKb);
    FUZZ_CHECK(handover != 0);
  }
  const std::size_t dos_blocks = pc.dos_memory().blocks_in_use();
  const std::size_t xms_blocks = pc.xms().blocks_in_use();

  // The position moves on at the input's pace up to the effect's end position and then stays
  // there, as a player's would for as long as an effect takes to finish; an effect that sets the
  // order itself is not overruled.
  const int end_rows = rows_of(effect.end_order, effect.end_row);
  int rows = rows_of(effect.start_order, 0);
  set_position(pc, rows);
  int refreshes = 0;
  std::optional<pc::Nanos> run_out_since;
  bool stop_now = false;
  machine.host.refresh_hook = [&](const pc::VgaSnapshot&) {
    ++refreshes;
    if (rows == end_rows) return;
    if (refreshes <= budget) {
      rows = std::min(rows + pace, end_rows);
    } else if (to_the_end) {
      rows = end_rows;
    } else {
      stop_now = true;
      return;
    }
    set_position(pc, rows);
    if (rows == end_rows) run_out_since = pc.now();
  };
  machine.host.time_hook = [&](pc::Nanos now) {
    if (stop_now) {
      stop_now = false;
      throw pc::HostStop{0, "enough"};
    }
    if (run_out_since && now - *run_out_since > kMaxRunOut) {
      std::fprintf(stderr, "effect %d has not returned %lld s after its end position\n",
                   effect.call, static_cast<long long>(kMaxRunOut / 1'000'000'000));
      std::abort();
    }
  };

  bool returned = false;
  try {
    switch (effect.call) {
      case 1: run_opening_animation(pc, player, *stream, 0); break;
      case 2: run_lens_animation(pc, *stream); break;
      case 3: run_spinning_tiles(pc, *stream); break;
      case 4: run_sliding_cube(pc, *stream); break;
      case 5: run_still_picture(pc, *stream); break;
      case 6: run_word_cards(pc, *stream); break;
      case 7: run_bordered_animation(pc, *stream, handover); break;
      case 8: run_lit_cube(pc, *stream, handover); break;
      case 9: run_dot_landscape(pc, *stream); break;
      case 10: run_spotlit_logo(pc, *stream); break;
      case 14: run_closing_lens_animation(pc, player, *stream, memory_class, 0, handover); break;
      default: std::abort();
    }
    returned = true;
  } catch (const pc::HostStop&) {
    // Stopped by the host on purpose: the unwinding itself is what is under test.
  } catch (const pc::ProgramExit& exit) {
    // A clear error and status 1 is an acceptable end for damaged data.
    FUZZ_CHECK(exit.status == 1);
  }
  machine.host.refresh_hook = nullptr;
  machine.host.time_hook = nullptr;
  if (!returned) return;

  FUZZ_CHECK(pc.files().seek(*stream, 0, pc::SeekOrigin::current) == expected_position);
  FUZZ_CHECK(pc.dos_memory().blocks_in_use() == dos_blocks);
  FUZZ_CHECK(pc.vga().mode() == 0x13);
  switch (effect.call) {
    case 7:
    case 14:
      FUZZ_CHECK(handover != 0 && !pc.xms().block_bytes(handover).empty());
      FUZZ_CHECK(pc.xms().blocks_in_use() == xms_blocks + 1);
      break;
    case 8:
      FUZZ_CHECK(pc.xms().blocks_in_use() == xms_blocks - 1);
      FUZZ_CHECK(pc.xms().block_bytes(handover).empty());
      break;
    default:
      FUZZ_CHECK(pc.xms().blocks_in_use() == xms_blocks);
  }
}

}  // namespace halcyone::fuzz
