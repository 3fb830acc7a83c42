/*
 * Stands in for the effects: each function reads past its share of the stream, then shows cleared
 * frames until the music position reaches its end point. The reads continue from where the stream
 * stands, so the functions have to run in stream order. The position must advance from outside
 * these loops, which only poll it. Two functions allocate an extended-memory block that a later
 * one frees through the handover handle.
 */
#include "startup/placeholder_effects.hpp"

#include <algorithm>

#include "services/conventional.hpp"
#include "startup/clock/music_clock.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kBufferParagraphs = 4'096;  // 64 KB
constexpr std::uint32_t kLargestRead = 65'535;
constexpr std::uint8_t kEscScanCode = 1;
constexpr std::uint8_t kTextMode = 0x03;

// Passes over the effect's share of the stream, through DOS reads into conventional memory.
void read_share(pc::Pc& pc, std::uint16_t stream, int call) {
  // Calls count from 1, the table from 0.
  std::uint32_t left = kEffectStreamBytes[call - 1];
  if (left == 0) return;
  DosBlock buffer(pc, kBufferParagraphs, "stream buffer");
  while (left > 0) {
    // A DOS read takes a 16-bit count, so a share of 150,000 bytes goes as 65,535, 65,535 and
    // 18,930.
    const std::uint32_t piece = std::min(left, kLargestRead);
    pc.files().read(stream, buffer.bytes(piece));
    left -= piece;
  }
}

// The retrace wait is what paces the loops built on this.
void show_cleared_frame(pc::Pc& pc) {
  pc.video_fill(0, pc::kScreenBytes, 0);
  while ((pc.in8(pc::kInputStatusPort) & pc::kRetraceBit) == 0) {
  }
}

// One frame, then one look at the music, until `done` holds.
template <class Done>
void run_until(pc::Pc& pc, Done done) {
  // The test comes after the frame, so one frame is shown even when the end point has already
  // passed.
  do {
    show_cleared_frame(pc);
  } while (!done(music_position(pc)));
}

void run_until_order_at_least(pc::Pc& pc, std::uint8_t order) {
  run_until(pc, [order](Position p) { return p.order >= order; });
}

// A position already beyond the order does not end this loop, unlike the one above; it has to be
// polled while that order is playing.
void run_until_order_is(pc::Pc& pc, std::uint8_t order) {
  run_until(pc, [order](Position p) { return p.order == order; });
}

}  // namespace

void placeholder_run_opening_animation(pc::Pc& pc, music::ModulePlayer& player,
                                       std::uint16_t stream, std::uint16_t music_on) {
  read_share(pc, stream, 1);
  if (music_on == 1) player.player_start(1);
  // Row 0 of an order counts as row 15 of the one before, so the end comes at order 3, row 1.
  run_until(pc, [](Position p) {
    // Order 3, row 0 turns into order 2 and runs on; order 4, row 0 turns into order 3 and still
    // ends. Order 0 is left alone, since one less would wrap to 255.
    if (p.row == 0 && p.order != 0) p = {static_cast<std::uint8_t>(p.order - 1), 15};
    return p.order == 3;
  });
}

void placeholder_run_lens_animation(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 2);
  run_until_order_is(pc, 5);
}

void placeholder_run_spinning_tiles(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 3);
  run_until_order_at_least(pc, 7);
}

void placeholder_run_sliding_cube(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 4);
  run_until_order_at_least(pc, 10);
}

void placeholder_run_still_picture(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 5);
  // Row 0 never ends it, whatever the order: at order 13, row 0 it still waits for row 1.
  run_until(pc, [](Position p) { return p.order >= 12 && p.row >= 1; });
}

void placeholder_run_word_cards(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 6);
  run_until_order_at_least(pc, 22);
}

void placeholder_run_bordered_animation(pc::Pc& pc, std::uint16_t stream,
                                        std::uint16_t& handover_handle) {
  read_share(pc, stream, 7);
  // The block outlives this call; placeholder_run_lit_cube frees it, so the caller has to pass the
  // same handle on.
  handover_handle = pc.xms().allocate(kBorderedRecordKb).value;
  run_until_order_is(pc, 26);
}

void placeholder_run_lit_cube(pc::Pc& pc, std::uint16_t stream, std::uint16_t handover_handle) {
  read_share(pc, stream, 8);
  run_until_order_at_least(pc, 32);
  pc.xms().free(handover_handle);
}

void placeholder_run_dot_landscape(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 9);
  run_until_order_at_least(pc, 40);
}

void placeholder_run_spotlit_logo(pc::Pc& pc, std::uint16_t stream) {
  read_share(pc, stream, 10);
  run_until_order_at_least(pc, 42);
}

void placeholder_run_square_tunnel(pc::Pc& pc, std::uint16_t stream, int call) {
  read_share(pc, stream, call);
  // Calls 11, 12 and 13 end at orders 44, 46 and 48.
  run_until_order_at_least(pc, static_cast<std::uint8_t>(44 + 2 * (call - 11)));
}

void placeholder_run_closing_lens_animation(pc::Pc& pc, music::ModulePlayer& player,
                                            std::uint16_t stream, std::uint16_t memory_class,
                                            std::uint16_t music_on,
                                            std::uint16_t& handover_handle) {
  read_share(pc, stream, 14);
  handover_handle =
      pc.xms().allocate(memory_class == 2 ? kClosingRecordKbClass2 : kClosingRecordKb).value;
  // Near the end of the first module the music stops and the order goes back to 0, which ends it.
  run_until(pc, [&](Position p) {
    if (p.order == 0) return true;
    // This look still returns false; the next one, a frame later, finds order 0 and ends the loop.
    // With music off there is no player to stop, but the order is reset all the same.
    if (p.order == 51 && p.row >= 59) {
      if (music_on == 1) player.player_stop();
      set_music_order(pc, 0);
    }
    return false;
  });
}

void placeholder_run_credits_scroller(pc::Pc& pc, std::uint16_t /*memory_class*/,
                                      std::uint16_t handover_handle) {
  while (pc.in8(pc::kKeyboardDataPort) != kEscScanCode) show_cleared_frame(pc);
  // Releases the block that placeholder_run_closing_lens_animation allocated, once Esc has ended
  // the loop; the music position plays no part here.
  pc.xms().free(handover_handle);
  pc.bios_set_video_mode(kTextMode);
}

}  // namespace halcyone
