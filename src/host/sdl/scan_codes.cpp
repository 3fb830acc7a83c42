/*
 * Turns SDL scancodes into the bytes a set-1 keyboard sends on press and release, and turns single
 * input bytes into key presses with a scan code. The key list is spread at compile time into an
 * array indexed by scancode, so press and release lookups are one range-checked access to static
 * data. The byte lookup searches two layout strings in which a character's position is its scan
 * code.
 */
#include "host/sdl/scan_codes.hpp"

#include <array>
#include <string_view>

namespace halcyone::sdl {

namespace {

// One key: up to six bytes on press and on release.
struct Codes {
  std::uint8_t make[6]{};
  std::uint8_t make_len = 0;
  std::uint8_t brk[6]{};
  std::uint8_t brk_len = 0;
};

// A release is the make code with bit 7 set, so A sends 0x1E and then 0x9E. The code must stay
// below 0x80, or both would be the same byte.
constexpr Codes plain(std::uint8_t code) {
  Codes c;
  c.make[0] = code;
  c.make_len = 1;
  c.brk[0] = static_cast<std::uint8_t>(code | 0x80);
  c.brk_len = 1;
  return c;
}

// The 0xE0 prefix keeps these keys apart from plain ones with the same code: keypad 8 is 0x48,
// cursor up is 0xE0 0x48 and on release 0xE0 0xC8.
constexpr Codes grey(std::uint8_t code) {
  Codes c;
  c.make[0] = 0xE0;
  c.make[1] = code;
  c.make_len = 2;
  c.brk[0] = 0xE0;
  c.brk[1] = static_cast<std::uint8_t>(code | 0x80);
  c.brk_len = 2;
  return c;
}

struct Entry {
  SDL_Scancode key;
  Codes codes;
};

// On release the two prefixed pairs come back in reverse order with bit 7 set: 0x37 as 0xB7, then
// 0x2A as 0xAA.
constexpr Codes kPrintScreen{{0xE0, 0x2A, 0xE0, 0x37}, 4, {0xE0, 0xB7, 0xE0, 0xAA}, 4};
// The press already carries its release codes, 0x9D and 0xC5, so the release sends nothing. Its
// six bytes set the array size in Codes.
constexpr Codes kPause{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6, {}, 0};

constexpr Entry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, plain(0x01)},
    {SDL_SCANCODE_1, plain(0x02)}, {SDL_SCANCODE_2, plain(0x03)}, {SDL_SCANCODE_3, plain(0x04)},
    {SDL_SCANCODE_4, plain(0x05)}, {SDL_SCANCODE_5, plain(0x06)}, {SDL_SCANCODE_6, plain(0x07)},
    {SDL_SCANCODE_7, plain(0x08)}, {SDL_SCANCODE_8, plain(0x09)}, {SDL_SCANCODE_9, plain(0x0A)},
    {SDL_SCANCODE_0, plain(0x0B)}, {SDL_SCANCODE_MINUS, plain(0x0C)},
    {SDL_SCANCODE_EQUALS, plain(0x0D)}, {SDL_SCANCODE_BACKSPACE, plain(0x0E)},
    {SDL_SCANCODE_TAB, plain(0x0F)},
    {SDL_SCANCODE_Q, plain(0x10)}, {SDL_SCANCODE_W, plain(0x11)}, {SDL_SCANCODE_E, plain(0x12)},
    {SDL_SCANCODE_R, plain(0x13)}, {SDL_SCANCODE_T, plain(0x14)}, {SDL_SCANCODE_Y, plain(0x15)},
    {SDL_SCANCODE_U, plain(0x16)}, {SDL_SCANCODE_I, plain(0x17)}, {SDL_SCANCODE_O, plain(0x18)},
    {SDL_SCANCODE_P, plain(0x19)}, {SDL_SCANCODE_LEFTBRACKET, plain(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, plain(0x1B)}, {SDL_SCANCODE_RETURN, plain(0x1C)},
    {SDL_SCANCODE_LCTRL, plain(0x1D)},
    {SDL_SCANCODE_A, plain(0x1E)}, {SDL_SCANCODE_S, plain(0x1F)}, {SDL_SCANCODE_D, plain(0x20)},
    {SDL_SCANCODE_F, plain(0x21)}, {SDL_SCANCODE_G, plain(0x22)}, {SDL_SCANCODE_H, plain(0x23)},
    {SDL_SCANCODE_J, plain(0x24)}, {SDL_SCANCODE_K, plain(0x25)}, {SDL_SCANCODE_L, plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, plain(0x27)}, {SDL_SCANCODE_APOSTROPHE, plain(0x28)},
    {SDL_SCANCODE_GRAVE, plain(0x29)}, {SDL_SCANCODE_LSHIFT, plain(0x2A)},
    {SDL_SCANCODE_BACKSLASH, plain(0x2B)}, {SDL_SCANCODE_NONUSHASH, plain(0x2B)},
    {SDL_SCANCODE_Z, plain(0x2C)}, {SDL_SCANCODE_X, plain(0x2D)}, {SDL_SCANCODE_C, plain(0x2E)},
    {SDL_SCANCODE_V, plain(0x2F)}, {SDL_SCANCODE_B, plain(0x30)}, {SDL_SCANCODE_N, plain(0x31)},
    {SDL_SCANCODE_M, plain(0x32)}, {SDL_SCANCODE_COMMA, plain(0x33)},
    {SDL_SCANCODE_PERIOD, plain(0x34)}, {SDL_SCANCODE_SLASH, plain(0x35)},
    {SDL_SCANCODE_RSHIFT, plain(0x36)}, {SDL_SCANCODE_KP_MULTIPLY, plain(0x37)},
    {SDL_SCANCODE_LALT, plain(0x38)}, {SDL_SCANCODE_SPACE, plain(0x39)},
    {SDL_SCANCODE_CAPSLOCK, plain(0x3A)},
    {SDL_SCANCODE_F1, plain(0x3B)}, {SDL_SCANCODE_F2, plain(0x3C)}, {SDL_SCANCODE_F3, plain(0x3D)},
    {SDL_SCANCODE_F4, plain(0x3E)}, {SDL_SCANCODE_F5, plain(0x3F)}, {SDL_SCANCODE_F6, plain(0x40)},
    {SDL_SCANCODE_F7, plain(0x41)}, {SDL_SCANCODE_F8, plain(0x42)}, {SDL_SCANCODE_F9, plain(0x43)},
    {SDL_SCANCODE_F10, plain(0x44)}, {SDL_SCANCODE_NUMLOCKCLEAR, plain(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, plain(0x46)},
    {SDL_SCANCODE_KP_7, plain(0x47)}, {SDL_SCANCODE_KP_8, plain(0x48)},
    {SDL_SCANCODE_KP_9, plain(0x49)}, {SDL_SCANCODE_KP_MINUS, plain(0x4A)},
    {SDL_SCANCODE_KP_4, plain(0x4B)}, {SDL_SCANCODE_KP_5, plain(0x4C)},
    {SDL_SCANCODE_KP_6, plain(0x4D)}, {SDL_SCANCODE_KP_PLUS, plain(0x4E)},
    {SDL_SCANCODE_KP_1, plain(0x4F)}, {SDL_SCANCODE_KP_2, plain(0x50)},
    {SDL_SCANCODE_KP_3, plain(0x51)}, {SDL_SCANCODE_KP_0, plain(0x52)},
    {SDL_SCANCODE_KP_PERIOD, plain(0x53)}, {SDL_SCANCODE_NONUSBACKSLASH, plain(0x56)},
    {SDL_SCANCODE_F11, plain(0x57)}, {SDL_SCANCODE_F12, plain(0x58)},
    {SDL_SCANCODE_KP_ENTER, grey(0x1C)}, {SDL_SCANCODE_RCTRL, grey(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, grey(0x35)}, {SDL_SCANCODE_RALT, grey(0x38)},
    {SDL_SCANCODE_HOME, grey(0x47)}, {SDL_SCANCODE_UP, grey(0x48)},
    {SDL_SCANCODE_PAGEUP, grey(0x49)}, {SDL_SCANCODE_LEFT, grey(0x4B)},
    {SDL_SCANCODE_RIGHT, grey(0x4D)}, {SDL_SCANCODE_END, grey(0x4F)},
    {SDL_SCANCODE_DOWN, grey(0x50)}, {SDL_SCANCODE_PAGEDOWN, grey(0x51)},
    {SDL_SCANCODE_INSERT, grey(0x52)}, {SDL_SCANCODE_DELETE, grey(0x53)},
    {SDL_SCANCODE_LGUI, grey(0x5B)}, {SDL_SCANCODE_RGUI, grey(0x5C)},
    {SDL_SCANCODE_APPLICATION, grey(0x5D)},
    {SDL_SCANCODE_PRINTSCREEN, kPrintScreen}, {SDL_SCANCODE_PAUSE, kPause},
};

// Keys missing from the list keep zero lengths and so give empty spans; were a key listed twice,
// the later entry would win.
constexpr std::array<Codes, SDL_NUM_SCANCODES> make_table() {
  std::array<Codes, SDL_NUM_SCANCODES> table{};
  for (const Entry& e : kKeys) table[e.key] = e.codes;
  return table;
}

constexpr auto kTable = make_table();

// The reference is to static storage either way, so the spans built from it stay valid after the
// call.
const Codes& codes_of(SDL_Scancode key) {
  static constexpr Codes kNone{};
  return key >= 0 && key < SDL_NUM_SCANCODES ? kTable[key] : kNone;
}

// The US layout by scan code, unshifted and shifted; '\0' where a code types nothing.
constexpr std::string_view kUnshifted{
    "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ", 58};
// The length is given because the strings hold '\0' characters, the first at position 0, where a
// conversion from the bare literal would stop. Both strings must stay aligned: 0x1E is 'a' in one
// and 'A' in the other.
constexpr std::string_view kShifted{
    "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ", 58};

}  // namespace

std::span<const std::uint8_t> set1_make(SDL_Scancode key) {
  const Codes& c = codes_of(key);
  return {c.make, c.make_len};
}

std::span<const std::uint8_t> set1_break(SDL_Scancode key) {
  const Codes& c = codes_of(key);
  return {c.brk, c.brk_len};
}

// The lowest matching scan code wins, so '*' gives 0x09 (Shift+8) and not 0x37. The byte itself is
// kept, and one that nothing matches, such as 0xE9, has scan 0.
pc::KeyPress key_for_byte(std::uint8_t byte) {
  pc::KeyPress key{byte, 0};
  // Without this exit a zero would match the '\0' placeholder at 0x1D.
  if (byte == 0) return key;
  for (std::size_t scan = 1; scan < kUnshifted.size(); ++scan) {
    if (static_cast<std::uint8_t>(kUnshifted[scan]) == byte ||
        static_cast<std::uint8_t>(kShifted[scan]) == byte) {
      key.scan = static_cast<std::uint8_t>(scan);
      return key;
    }
  }
  // A line feed is what a pipe sends for Enter (Ctrl+Enter on the BIOS); then Ctrl+A .. Ctrl+Z
  // (Ctrl+H, I and M were found above as Backspace, Tab and Enter).
  if (byte == 0x0A) {
    // Tested before the Ctrl range, which would make 0x0A Ctrl+J with scan 0x24.
    key.scan = 0x1C;
  } else if (byte >= 0x01 && byte <= 0x1A) {
    // Byte 0x03 becomes 'c' and so scan 0x2E; the letters are all in the table, so the recursion
    // goes one level deep.
    key.scan = key_for_byte(static_cast<std::uint8_t>('a' + byte - 1)).scan;
  }
  return key;
}

}  // namespace halcyone::sdl
