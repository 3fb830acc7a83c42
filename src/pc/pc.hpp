#pragma once
// The simulated PC: one owned object per machine, no globals. The program reaches DOS, the BIOS,
// the VGA, the XMS driver, the keyboard controller and the sound card only through it.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/costs.hpp"
#include "pc/dos.hpp"
#include "pc/host.hpp"
#include "pc/interrupts.hpp"
#include "pc/memory.hpp"
#include "pc/profile.hpp"
#include "pc/sound.hpp"
#include "pc/vga.hpp"
#include "pc/xms.hpp"

namespace halcyone::pc {

// Display combination (int 10h, AX = 1A00h): AL is 1Ah when the BIOS supports the call.
struct DisplayCombination {
  std::uint8_t status = 0;     // AL
  std::uint8_t active = 0;     // BL
  std::uint8_t alternate = 0;  // BH
};

inline constexpr std::uint16_t kKeyboardDataPort = 0x60;

// The free conventional memory ends at the video memory; below it DOS and the BIOS keep at least
// 20 KB, so a profile that asks for more free memory than fits gets the most that does (620 KB).
inline constexpr std::uint16_t kArenaEndSegment = 0xA000;
inline constexpr std::uint16_t kMinDosAreaParagraphs = 20 * 1024 / 16;
inline constexpr std::uint16_t kMaxArenaParagraphs = kArenaEndSegment - kMinDosAreaParagraphs;

class Pc {
 public:
  Pc(const MachineProfile& profile, Host& host);
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
  ~Pc();

  const MachineProfile& profile() const { return profile_; }
  // The program's milestones, passed on to the host; the program's only call that is not a
  // device's.
  void program_event(const ProgramEvent& event) { host_.program_event(event); }

  // --- Time ------------------------------------------------------------------------------------
  Nanos now() const { return now_; }
  // An operation that costs `cost`: the clock moves on by it (a real-time host paces the step).
  // Timer ticks, retraces, audio chunks and host events that fall inside happen here.
  void spend(Nanos cost);
  // Waits until machine time `t` (no-op when already past).
  void idle_until(Nanos t);
  // Refresh count and timing, for hosts and tests.
  std::int64_t refreshes() const { return next_refresh_; }
  bool in_retrace(Nanos t) const;
  Nanos next_retrace(Nanos t) const;  // start of the first retrace window that ends after t

  // --- Ports and interrupts ---------------------------------------------------------------------
  // 3C7h/3C8h/3C9h: the DAC, 1 us each access. 3DAh: input status; bit 3 is the vertical retrace.
  // A read outside the retrace window returns 0 after idling until the window opens, which is all
  // a waiting loop would see on a real card. 60h: the keyboard controller's last scan code.
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  void out8_block(std::uint16_t port, std::span<const std::uint8_t> values);  // rep outsb
  void in8_block(std::uint16_t port, std::span<std::uint8_t> into);           // rep insb
  // While interrupts are masked a tick waits and is delivered at sti; like the interrupt
  // controller, the machine holds one such request, so further ticks meanwhile are lost.
  void cli();
  void sti();
  InterruptVectors& vectors() { return vectors_; }

  // --- BIOS -------------------------------------------------------------------------------------
  void bios_set_video_mode(std::uint8_t mode);                                   // int 10h AH=00h
  void bios_set_dac_register(std::uint8_t index, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b);                                    // AX=1010h
  void bios_set_dac_block(std::uint8_t first, std::uint16_t count,
                          std::span<const std::uint8_t> rgb);                    // AX=1012h
  DisplayCombination bios_display_combination();                                 // AX=1A00h
  KeyPress bios_wait_key();                                                      // int 16h AH=10h

  // --- Video memory (only through these, so that writes are paced and snapshotted) -------------
  void video_write(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void video_fill(std::uint32_t offset, std::uint32_t count, std::uint8_t value);
  void video_read(std::uint32_t offset, std::span<std::uint8_t> into);
  const Vga& vga() const { return vga_; }
  Vga& vga() { return vga_; }

  // --- DOS (int 21h) ----------------------------------------------------------------------------
  ConventionalMemory& memory() { return memory_; }
  DosMemory& dos_memory() { return dos_memory_; }
  DosFiles& files() { return files_; }
  void dos_print(std::string_view text);  // AH=09h: the bytes up to the first '$'
  [[noreturn]] void dos_terminate(int status);  // AH=4Ch: throws ProgramExit

  // --- CPU --------------------------------------------------------------------------------------
  // `inc eax`: runs on a 386 or later; an older processor raises the invalid-opcode vector.
  void cpu_inc_eax();

  // --- XMS (int 2Fh multiplex and the driver's entry point) --------------------------------------
  XmsDriver& xms() { return xms_; }
  // A call of the driver's move function (0Bh): charges the move's cost on success.
  XmsDriver::Result xms_move(std::span<const std::uint8_t, 16> descriptor);

  // --- Keyboard controller ----------------------------------------------------------------------
  // A scan code from the keyboard (any thread). Codes queue as in the controller's buffer; each
  // stays on port 60h until the program has read the port once, and the last one stays there.
  void push_scan_code(std::uint8_t scan_code);

  // --- Sound --------------------------------------------------------------------------------------
  MusicPosition& music_position() { return music_position_; }
  bool sound_present() const { return profile_.sound_present; }
  // Opens the output at `rate` for `source`; false when there is no sound device.
  bool open_audio(int rate, AudioSource* source);
  void close_audio();

 private:
  void advance_to(Nanos target);
  std::uint8_t read_keyboard_port();
  void deliver_timer_tick();
  void render_audio_until(Nanos t);
  Nanos audio_chunk_end(std::int64_t chunk) const;

  MachineProfile profile_;
  Host& host_;
  Nanos now_ = 0;
  std::int64_t next_refresh_ = 0;
  std::int64_t next_tick_ = 1;
  bool interrupts_enabled_ = true;
  int pending_ticks_ = 0;

  ConventionalMemory memory_;
  DosMemory dos_memory_;
  DosFiles files_;
  InterruptVectors vectors_;
  Vga vga_;
  XmsDriver xms_;
  // The host's thread pushes while the program's reads.
  std::mutex keyboard_mutex_;
  std::uint8_t keyboard_port_ = 0;
  bool keyboard_port_read_ = true;  // the code on the port was read: the next one replaces it
  std::deque<std::uint8_t> keyboard_queue_;
  MusicPosition music_position_;

  // Virtual-time audio: frames rendered since the output opened at audio_start_.
  AudioSource* audio_source_ = nullptr;
  int audio_rate_ = 0;
  Nanos audio_start_ = 0;
  std::int64_t audio_frames_ = 0;
  bool audio_open_ = false;
  std::int64_t audio_chunk_frames_ = 0;
  std::vector<std::int16_t> audio_buffer_;
  const bool takes_pictures_;

  // The read right after a retrace wait (with no time spent between) reports the retrace it
  // waited for, even should a handler that ran inside the wait have spent time past its window.
  std::optional<Nanos> retrace_latch_;
};

}  // namespace halcyone::pc
