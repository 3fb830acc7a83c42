/*
 * Runs the simulated machine on a single clock, now_, which moves only in advance_to. Calls with a
 * cost act on the device first and then charge the time through spend, which leads there. On the
 * way to the target, advance_to fires the timer ticks, retraces and sound chunks that fall due, in
 * time order. Timer handlers run inside that loop and may call back into the machine, so state
 * must be consistent before time is charged. Only the keyboard port is guarded by a mutex, since
 * its codes may come from another thread.
 */
#include "pc/pc.hpp"

#include <algorithm>
#include <limits>

namespace halcyone::pc {

namespace {

// Capping before the cast keeps the result within 16 bits: 640 KB is A000h paragraphs and is cut
// to 9B00h, which is 620 KB.
std::uint16_t arena_paragraphs(const MachineProfile& profile) {
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(profile.low_memory_bytes / 16, kMaxArenaParagraphs));
}

// The end of the arena is fixed and its start moves: 512 KB is 8000h paragraphs, so the arena
// starts at segment 2000h.
std::uint16_t arena_first_segment(const MachineProfile& profile) {
  return static_cast<std::uint16_t>(kArenaEndSegment - arena_paragraphs(profile));
}

bool dac_port(std::uint16_t port) {
  return port == kDacReadIndexPort || port == kDacWriteIndexPort || port == kDacDataPort;
}

constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The controller's buffer; a keyboard whose codes find it full drops them, as a real one does.
constexpr std::size_t kKeyboardBufferCodes = 16;

}  // namespace

// Members are built in the order the class declares them, so memory_ and dos_memory_ must stay
// declared ahead of xms_, which is handed both.
Pc::Pc(const MachineProfile& profile, Host& host)
    : profile_(profile),
      host_(host),
      dos_memory_(arena_first_segment(profile), arena_paragraphs(profile)),
      xms_(profile.xms_present, profile.xms_free_kb, memory_, dos_memory_),
      takes_pictures_(host.takes_pictures()) {}

Pc::~Pc() {
  if (audio_open_) {
    // An exception that left the destructor would terminate the process.
    try {
      host_.close_audio();
    } catch (...) {
      // Nothing is left to tell at teardown.
    }
  }
}

// --- Time ----------------------------------------------------------------------------------------

void Pc::spend(Nanos cost) { advance_to(now_ + std::max<Nanos>(cost, 0)); }

// When the time has already passed, the host is not called at all, whereas spend(0) still goes
// through pace and on_time.
void Pc::idle_until(Nanos t) {
  if (t > now_) advance_to(t);
}

// A negative n means that t lies before the first retrace. The window includes its start but not
// its end.
bool Pc::in_retrace(Nanos t) const {
  const std::int64_t n = retrace_at_or_before(t);
  return n >= 0 && t < retrace_start(n) + kRetraceLength;
}

// Inside a window this returns that window's own start, which may lie before t; idling until it
// then does nothing.
Nanos Pc::next_retrace(Nanos t) const {
  const std::int64_t n = retrace_at_or_before(t);
  if (n >= 0 && t < retrace_start(n) + kRetraceLength) return retrace_start(n);
  return retrace_start(n + 1);
}

void Pc::advance_to(Nanos target) {
  // A real-time host sleeps here until the step is due; machine time is the program's alone.
  host_.pace(target);
  // Every event up to the target, in time order; a handler that spends time itself moves the
  // clock on through here again, and the loop resumes after whatever that call already fired.
  for (;;) {
    // All three due times are worked out afresh on each pass, because a handler may have advanced
    // the counters behind them.
    const Nanos tick = timer_tick_time(next_tick_);
    const Nanos retrace = retrace_start(next_refresh_);
    const Nanos audio =
        audio_open_ ? audio_chunk_end(audio_frames_ / audio_chunk_frames_) : kNever;
    const Nanos next = std::min({tick, retrace, audio});
    if (next > target) break;
    now_ = std::max(now_, next);
    // On a tie the tick goes first, then the retrace, then the sound; the others are still due on
    // the next pass.
    if (next == tick) {
      // Counted before delivery: a handler that spends time re-enters this loop and would
      // otherwise find the same tick due again.
      ++next_tick_;
      deliver_timer_tick();
    } else if (next == retrace) {
      const std::int64_t frame = next_refresh_++;
      if (takes_pictures_) {
        vga_.publish(frame, next);
        host_.refresh(vga_.published());
      }
    } else {
      render_audio_until(next);
    }
  }
  // A handler may have carried the clock beyond the target, and it must not step back.
  now_ = std::max(now_, target);
  host_.on_time(now_);
}

void Pc::deliver_timer_tick() {
  if (!interrupts_enabled_) {
    // The interrupt controller holds one request; further ticks while masked are lost.
    pending_ticks_ = 1;
    return;
  }
  // The handler runs with interrupts masked, as inside the BIOS's timer interrupt; a tick that
  // falls meanwhile is taken as soon as it returns.
  do {
    pending_ticks_ = 0;
    interrupts_enabled_ = false;
    // Unmasks even when a HostStop unwinds through the handler. It runs at the end of each pass,
    // before the loop condition is tested.
    struct Unmask {
      bool& enabled;
      ~Unmask() { enabled = true; }
    } unmask{interrupts_enabled_};
    vectors_.raise(kUserTimerVector);
  } while (pending_ticks_ != 0);
}

void Pc::cli() { interrupts_enabled_ = false; }

void Pc::sti() {
  // Must come first: while masked, deliver_timer_tick would only record the request again.
  interrupts_enabled_ = true;
  if (pending_ticks_ != 0) deliver_timer_tick();
}

// --- Ports -----------------------------------------------------------------------------------------

std::uint8_t Pc::in8(std::uint16_t port) {
  switch (port) {
    case kInputStatusPort: {
      // The latch counts only while the clock still stands where the wait ended. It is cleared on
      // every read, so one wait answers one read at most.
      const bool latched = retrace_latch_ && *retrace_latch_ == now_;
      retrace_latch_.reset();
      if (latched || in_retrace(now_)) return kRetraceBit;
      idle_until(next_retrace(now_));
      retrace_latch_ = now_;
      return 0x00;
    }
    case kDacDataPort: {
      const std::uint8_t value = vga_.dac_read_data();
      spend(kDacPortAccess);
      return value;
    }
    case kDacWriteIndexPort: {
      const std::uint8_t value = vga_.dac_write_register();
      spend(kDacPortAccess);
      return value;
    }
    case kDacReadIndexPort: {
      const std::uint8_t value = vga_.dac_state();
      spend(kDacPortAccess);
      return value;
    }
    case kKeyboardDataPort:
      return read_keyboard_port();
    default:
      // Ports without a device read as all ones and cost no time.
      return 0xFF;
  }
}

void Pc::out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacReadIndexPort: vga_.dac_read_index(value); break;
    case kDacWriteIndexPort: vga_.dac_write_index(value); break;
    case kDacDataPort: vga_.dac_write_data(value); break;
    default: return;
  }
  spend(kDacPortAccess);
}

void Pc::out8_block(std::uint16_t port, std::span<const std::uint8_t> values) {
  if (!dac_port(port)) {
    for (const std::uint8_t v : values) out8(port, v);
    return;
  }
  // The whole block is written before any time is charged, so a retrace that falls within the cost
  // publishes the finished palette rather than part of it.
  for (const std::uint8_t v : values) {
    if (port == kDacDataPort) {
      vga_.dac_write_data(v);
    } else if (port == kDacWriteIndexPort) {
      vga_.dac_write_index(v);
    } else {
      vga_.dac_read_index(v);
    }
  }
  spend(static_cast<Nanos>(values.size()) * kDacPortAccess);
}

void Pc::in8_block(std::uint16_t port, std::span<std::uint8_t> into) {
  if (port != kDacDataPort) {
    for (std::uint8_t& v : into) v = in8(port);
    return;
  }
  // Reads the block at one instant, so no handler can run between two of its bytes.
  for (std::uint8_t& v : into) v = vga_.dac_read_data();
  spend(static_cast<Nanos>(into.size()) * kDacPortAccess);
}

void Pc::push_scan_code(std::uint8_t scan_code) {
  const std::lock_guard lock(keyboard_mutex_);
  // A code goes straight to the port only when nothing is waiting, which keeps the order of
  // arrival. With no reads, the first code sits on the port and 16 more queue behind it; the 18th
  // is dropped.
  if (keyboard_port_read_ && keyboard_queue_.empty()) {
    keyboard_port_ = scan_code;
    keyboard_port_read_ = false;
  } else if (keyboard_queue_.size() < kKeyboardBufferCodes) {
    keyboard_queue_.push_back(scan_code);
  }
}

std::uint8_t Pc::read_keyboard_port() {
  const std::lock_guard lock(keyboard_mutex_);
  const std::uint8_t code = keyboard_port_;
  keyboard_port_read_ = true;
  // With an empty queue the port keeps its code, and further reads return it again.
  if (!keyboard_queue_.empty()) {
    keyboard_port_ = keyboard_queue_.front();
    keyboard_queue_.pop_front();
    keyboard_port_read_ = false;
  }
  return code;
}

// --- BIOS ------------------------------------------------------------------------------------------

void Pc::bios_set_video_mode(std::uint8_t mode) {
  vga_.set_mode(mode);
  host_.video_mode_changed(mode);
}

void Pc::bios_set_dac_register(std::uint8_t index, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
  vga_.dac_write_index(index);
  vga_.dac_write_data(r);
  vga_.dac_write_data(g);
  vga_.dac_write_data(b);
  // One index write and three data writes, charged together once the colour is complete.
  spend(4 * kDacPortAccess);
}

void Pc::bios_set_dac_block(std::uint8_t first, std::uint16_t count,
                            std::span<const std::uint8_t> rgb) {
  // Only what the table holds is sent, however large the count.
  const std::size_t bytes = std::min<std::size_t>(std::size_t{count} * 3, rgb.size());
  vga_.dac_write_index(first);
  for (std::size_t i = 0; i < bytes; ++i) vga_.dac_write_data(rgb[i]);
  // The 1 is the index write: a full table of 256 colours costs 1 + 768 accesses.
  spend(static_cast<Nanos>(1 + bytes) * kDacPortAccess);
}

// Without a display code in the profile the status stays 0, which tells the caller that the call
// is unsupported.
DisplayCombination Pc::bios_display_combination() {
  DisplayCombination d;
  if (profile_.display_code) {
    d.status = 0x1A;
    d.active = *profile_.display_code;
  }
  return d;
}

KeyPress Pc::bios_wait_key() {
  const KeyPress key = host_.wait_key();
  // The timer ran on while the BIOS waited: the ticks of the wait fall to whatever handler is
  // hooked now (before the music clock, the default one, which does nothing).
  idle_until(host_.key_arrival(now_));
  return key;
}

// --- Video memory ----------------------------------------------------------------------------------

void Pc::video_write(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  vga_.write(offset, bytes);
  spend(video_write_cost(static_cast<std::int64_t>(bytes.size())));
}

void Pc::video_fill(std::uint32_t offset, std::uint32_t count, std::uint8_t value) {
  vga_.fill(offset, count, value);
  spend(video_write_cost(count));
}

// Reading charges no machine time, unlike the writes above.
void Pc::video_read(std::uint32_t offset, std::span<std::uint8_t> into) { vga_.read(offset, into); }

// --- DOS ---------------------------------------------------------------------------------------------

void Pc::dos_print(std::string_view text) { host_.console_write(text.substr(0, text.find('$'))); }

void Pc::dos_terminate(int status) { throw ProgramExit{status}; }

// --- CPU ---------------------------------------------------------------------------------------------

void Pc::cpu_inc_eax() {
  // The handler is the only sign of the trap: with the default one installed, the call returns
  // just as on a later processor.
  if (profile_.cpu == CpuClass::i286) vectors_.raise(kInvalidOpcodeVector);
}

// --- XMS ---------------------------------------------------------------------------------------------

XmsDriver::Result Pc::xms_move(std::span<const std::uint8_t, 16> descriptor) {
  const XmsDriver::Result r = xms_.move(descriptor);
  if (r.ok) {
    // The length is the descriptor's first four bytes, lowest first: 00 10 00 00 is 1000h, or 4096
    // bytes.
    const std::uint32_t length = std::uint32_t{descriptor[0]} | std::uint32_t{descriptor[1]} << 8 |
                                 std::uint32_t{descriptor[2]} << 16 |
                                 std::uint32_t{descriptor[3]} << 24;
    spend(kXmsMoveNsPerByte * length);
  }
  return r;
}

// --- Sound -------------------------------------------------------------------------------------------

bool Pc::open_audio(int rate, AudioSource* source) {
  if (!profile_.sound_present) return false;
  // Any earlier output is closed before the new request is checked, so a bad rate or a refusing
  // host leaves the sound closed.
  close_audio();
  if (rate <= 0 || source == nullptr || !host_.open_audio(rate)) return false;
  // Only the pointer is kept, so the source must outlive the open output.
  audio_source_ = source;
  audio_rate_ = rate;
  audio_start_ = now_;
  audio_frames_ = 0;
  // At least one frame, because advance_to divides by this count and a chunk of no frames would
  // never move the sound on.
  audio_chunk_frames_ = std::max<std::int64_t>(1, std::int64_t{rate} * kAudioChunk / kNanosPerSecond);
  // Two samples per frame, for interleaved stereo.
  audio_buffer_.assign(static_cast<std::size_t>(audio_chunk_frames_) * 2, 0);
  audio_open_ = true;
  return true;
}

void Pc::close_audio() {
  if (audio_open_) host_.close_audio();
  audio_open_ = false;
  audio_source_ = nullptr;
}

// Chunk k holds frames [k * F, (k + 1) * F) and is due once the end of its last frame has passed.
Nanos Pc::audio_chunk_end(std::int64_t chunk) const {
  // In 64 bits, frames times 10^9 would overflow after about 9.2 billion frames, some 58 hours at
  // 44100 Hz. Rounding up keeps a chunk from falling due before its last frame ends: one frame at
  // 44100 Hz takes 22676 ns, not 22675. Counting from the opening each time keeps rounding errors
  // from adding up.
  const __int128 frames = static_cast<__int128>(chunk + 1) * audio_chunk_frames_;
  const __int128 span = (frames * kNanosPerSecond + audio_rate_ - 1) / audio_rate_;
  return audio_start_ + static_cast<Nanos>(span);
}

void Pc::render_audio_until(Nanos t) {
  while (audio_open_ && audio_chunk_end(audio_frames_ / audio_chunk_frames_) <= t) {
    // Asked once per chunk and kept, so that rendering and delivery follow the same answer.
    const bool heard = host_.takes_sound();
    if (heard || host_.readies_sound()) {
      audio_source_->render(audio_buffer_);
    } else {
      audio_source_->skip(audio_buffer_);
    }
    // Counted before delivery, so a HostStop thrown by the host's audio call leaves the position
    // past the chunk already rendered.
    audio_frames_ += audio_chunk_frames_;
    if (heard) host_.audio(audio_buffer_, audio_rate_);
  }
}

}  // namespace halcyone::pc
