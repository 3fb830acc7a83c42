#pragma once
// The VGA card in mode 13h: 64,000 bytes of video memory, the DAC and the input status register.
// The program reaches the ports through Pc::in8/out8 and writes video memory only through this
// card's calls, so that the card can charge their cost and snapshot the picture.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>

#include "pc/costs.hpp"

namespace halcyone::pc {

inline constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t kDacDataPort = 0x3C9;
inline constexpr std::uint16_t kInputStatusPort = 0x3DA;
inline constexpr std::uint8_t kRetraceBit = 0x08;

inline constexpr std::uint32_t kScreenBytes = 64'000;
inline constexpr std::uint32_t kDacBytes = 768;
inline constexpr std::uint8_t kDacValueMask = 0x3F;  // the DAC keeps six bits a component

// What the display shows at one refresh: the mode, video memory and the DAC's 6-bit colours.
struct VgaSnapshot {
  std::uint8_t mode = 3;
  std::int64_t frame = -1;  // refresh number, -1 before the first
  Nanos time = 0;
  std::array<std::uint8_t, kScreenBytes> pixels{};
  std::array<std::uint8_t, kDacBytes> dac{};
};

class Vga {
 public:
  // The DAC registers (ports 3C7h/3C8h/3C9h): three bytes per register, 6-bit values, the index
  // advancing after every third byte; the caller charges the port costs.
  void dac_write_index(std::uint8_t index);
  void dac_read_index(std::uint8_t index);
  // Inline: a palette upload makes 768 of them.
  void dac_write_data(std::uint8_t value) {
    dac_[write_pos_] = value & kDacValueMask;
    write_pos_ = static_cast<std::uint16_t>((write_pos_ + 1) % kDacBytes);
  }
  std::uint8_t dac_read_data() {
    const std::uint8_t value = dac_[read_pos_];
    read_pos_ = static_cast<std::uint16_t>((read_pos_ + 1) % kDacBytes);
    return value;
  }
  // What reads of 3C8h and 3C7h return: the register the next data write goes to, and the DAC
  // state (3 after a read index was set, 0 after a write index).
  std::uint8_t dac_write_register() const;
  std::uint8_t dac_state() const;
  void set_register(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // Video memory. Bytes beyond the 64,000 of mode 13h are dropped (writes) or read as 0.
  void write(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  void fill(std::uint32_t offset, std::uint32_t count, std::uint8_t value);
  void read(std::uint32_t offset, std::span<std::uint8_t> into) const;

  void set_mode(std::uint8_t mode);  // clears video memory, as the BIOS does
  std::uint8_t mode() const { return mode_; }
  const std::array<std::uint8_t, kScreenBytes>& video_memory() const { return vram_; }
  const std::array<std::uint8_t, kDacBytes>& dac() const { return dac_; }

  // Copies the current state into the shared snapshot (called at every retrace start) and reads
  // it back from any thread.
  void publish(std::int64_t frame, Nanos time);
  VgaSnapshot latest() const;
  // The snapshot in place, without a copy; only for the thread that publishes.
  const VgaSnapshot& published() const { return snapshot_; }

 private:
  std::uint8_t mode_ = 3;
  std::array<std::uint8_t, kScreenBytes> vram_{};
  std::array<std::uint8_t, kDacBytes> dac_{};
  std::uint16_t write_pos_ = 0;  // register * 3 + component
  std::uint16_t read_pos_ = 0;
  bool reading_ = false;
  mutable std::mutex snapshot_mutex_;
  VgaSnapshot snapshot_;
};

}  // namespace halcyone::pc
