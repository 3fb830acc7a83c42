/*
 * Port and memory calls change the live video memory and DAC without taking a lock, while publish
 * copies both whole into a snapshot under the mutex. A change therefore reaches latest no sooner
 * than the next publish.
 */
#include "pc/vga.hpp"

#include <algorithm>

namespace halcyone::pc {

void Vga::dac_write_index(std::uint8_t index) {
  // The largest index, 255, gives 765, so the position stays inside the 768 bytes.
  write_pos_ = static_cast<std::uint16_t>(index * 3);
  reading_ = false;
}

void Vga::dac_read_index(std::uint8_t index) {
  read_pos_ = static_cast<std::uint16_t>(index * 3);
  reading_ = true;
}

// The division drops the component: positions 15, 16 and 17 all report register 5.
std::uint8_t Vga::dac_write_register() const { return static_cast<std::uint8_t>(write_pos_ / 3); }

std::uint8_t Vga::dac_state() const { return reading_ ? 0x03 : 0x00; }

void Vga::set_register(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::size_t at = std::size_t{index} * 3;
  dac_[at] = r & kDacValueMask;
  dac_[at + 1] = g & kDacValueMask;
  dac_[at + 2] = b & kDacValueMask;
}

void Vga::write(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (offset >= kScreenBytes) return;
  // The test above keeps this unsigned subtraction from wrapping. At offset 63,990 a 20-byte write
  // is cut to 10.
  const std::size_t n = std::min<std::size_t>(bytes.size(), kScreenBytes - offset);
  std::copy_n(bytes.begin(), n, vram_.begin() + offset);
}

void Vga::fill(std::uint32_t offset, std::uint32_t count, std::uint8_t value) {
  if (offset >= kScreenBytes) return;
  const std::size_t n = std::min<std::size_t>(count, kScreenBytes - offset);
  std::fill_n(vram_.begin() + offset, n, value);
}

void Vga::read(std::uint32_t offset, std::span<std::uint8_t> into) const {
  std::size_t n = 0;
  if (offset < kScreenBytes) {
    n = std::min<std::size_t>(into.size(), kScreenBytes - offset);
    std::copy_n(vram_.begin() + offset, n, into.begin());
  }
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(n), into.end(), std::uint8_t{0});
}

void Vga::set_mode(std::uint8_t mode) {
  mode_ = mode;
  // The DAC and its positions survive a mode change.
  vram_.fill(0);
}

void Vga::publish(std::int64_t frame, Nanos time) {
  const std::lock_guard lock(snapshot_mutex_);
  snapshot_.mode = mode_;
  snapshot_.frame = frame;
  snapshot_.time = time;
  snapshot_.pixels = vram_;
  snapshot_.dac = dac_;
}

VgaSnapshot Vga::latest() const {
  const std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

}  // namespace halcyone::pc
