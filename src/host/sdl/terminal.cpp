/*
 * Puts the input terminal in raw mode for a run, turns its bytes into BIOS-style key presses, and
 * writes console output while tracking whether the cursor is at a line start. A wait for a byte
 * also watches the wake descriptor, if there is one, so a stop interrupts it. On a terminal an Esc
 * byte starts a decoder that reads on with a short timeout and consults the key tables; from other
 * input each byte is a key. The terminal is put back by restore() or by the destructor, whichever
 * comes first.
 */
#include "host/sdl/terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "pc/keyboard.hpp"

namespace halcyone::sdl {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr pc::KeyPress kEscKey{0x1B, 0x01};
constexpr std::uint8_t kGrey = 0xE0;  // the character the BIOS gives the grey keys

// The grey keys and the function keys: scan codes as the BIOS's extended read returns them.
constexpr pc::KeyPress grey(std::uint8_t scan) { return {kGrey, scan}; }
constexpr pc::KeyPress function(std::uint8_t scan) { return {0x00, scan}; }

// The keys of the "CSI n ~" sequences by their number.
std::optional<pc::KeyPress> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return grey(0x47);   // Home
    case 2: return grey(0x52);           // Insert
    case 3: return grey(0x53);           // Delete
    case 4: case 8: return grey(0x4F);   // End
    case 5: return grey(0x49);           // Page Up
    case 6: return grey(0x51);           // Page Down
    // The numbering skips 16, so the two runs need their own base: 15 gives 0x3F and 17 gives
    // 0x40.
    case 11: case 12: case 13: case 14: case 15:
      return function(static_cast<std::uint8_t>(0x3B + n - 11));  // F1..F5
    case 17: case 18: case 19: case 20: case 21:
      return function(static_cast<std::uint8_t>(0x40 + n - 17));  // F6..F10
    case 23: return function(0x85);      // F11
    case 24: return function(0x86);      // F12
    default: return std::nullopt;
  }
}

// The final byte shared by "CSI x" and "SS3 x": cursor keys and F1..F4.
std::optional<pc::KeyPress> final_key(std::uint8_t c) {
  switch (c) {
    case 'A': return grey(0x48);
    case 'B': return grey(0x50);
    case 'C': return grey(0x4D);
    case 'D': return grey(0x4B);
    case 'H': return grey(0x47);
    case 'F': return grey(0x4F);
    case 'P': case 'Q': case 'R': case 'S':
      return function(static_cast<std::uint8_t>(0x3B + c - 'P'));
    default: return std::nullopt;
  }
}

// The keypad in application mode ("SS3 p" .. "SS3 y" are its digits 0..9).
std::optional<pc::KeyPress> keypad_key(std::uint8_t c) {
  // Indexed by digit: keypad 7 arrives as 'w', position 7, and gets scan 0x47.
  static constexpr std::uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                   0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (c >= 'p' && c <= 'y') {
    return pc::KeyPress{static_cast<std::uint8_t>('0' + c - 'p'), kDigitScan[c - 'p']};
  }
  switch (c) {
    case 'M': return pc::KeyPress{0x0D, kGrey};  // Enter
    case 'j': return pc::KeyPress{'*', 0x37};
    case 'k': return pc::KeyPress{'+', 0x4E};
    case 'm': return pc::KeyPress{'-', 0x4A};
    case 'n': return pc::KeyPress{'.', 0x53};
    case 'o': return pc::KeyPress{'/', kGrey};
    default: return std::nullopt;
  }
}

}  // namespace

// --- Terminal ------------------------------------------------------------------------------------

Terminal::Terminal(int fd) : fd_(fd) {
  // A descriptor that is no terminal, or whose modes cannot be read or set, leaves active_ false,
  // and restore() then does nothing.
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return;
  raw_modes_ = raw;
  raw_ = true;
  active_ = true;
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
  if (!active_) return;
  active_ = false;
  tcsetattr(fd_, TCSAFLUSH, &saved_);
}

// --- KeyReader -----------------------------------------------------------------------------------

KeyReader::KeyReader(int fd, bool terminal, int wake_fd, std::chrono::milliseconds escape_timeout)
    : fd_(fd),
      terminal_(terminal),
      wake_fd_(wake_fd),
      escape_timeout_ms_(static_cast<int>(escape_timeout.count())) {}

KeyReader::Read KeyReader::read_byte(std::uint8_t& byte, int timeout_ms) {
  if (!pushed_back_.empty()) {
    byte = pushed_back_.front();
    pushed_back_.pop_front();
    return Read::byte;
  }
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int n = poll(fds, wake_fd_ >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Read::end;
    }
    if (n == 0) return Read::timeout;
    // Checked before the input, so a stop wins over a key that is ready too; the wake descriptor
    // is not drained, so later waits return at once as well.
    if (wake_fd_ >= 0 && fds[1].revents != 0) return Read::woken;
    const ssize_t got = ::read(fd_, &byte, 1);
    if (got == 1) return Read::byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return Read::end;
  }
}

std::optional<pc::KeyPress> KeyReader::next() {
  std::uint8_t byte = 0;
  switch (read_byte(byte, -1)) {
    case Read::byte: break;
    case Read::woken: return std::nullopt;
    case Read::timeout:
    case Read::end:
      throw pc::HostStop{2, "halcyone: standard input has ended, and a key is awaited"};
  }
  if (!terminal_) return pc::key_for_char(byte);
  if (byte == kEsc) return decode_escape();
  if (byte == 0x7F) return pc::KeyPress{0x08, 0x0E};  // the terminal's Backspace
  return pc::key_for_char(byte);
}

// Takes up after the Esc byte. Esc [ 1 5 ~ collects the number 15 and gives {0x00, 0x3F}, F5. A
// complete sequence that is not known gives {0, 0}, so that its bytes are not typed as text.
pc::KeyPress KeyReader::decode_escape() {
  // Esc alone is a key of its own; a sequence arrives in one piece, well within the timeout.
  std::uint8_t c = 0;
  // A timeout, a stop and the end of input all count as a lone Esc here; the following call of
  // next() meets the stop or the end itself.
  if (read_byte(c, escape_timeout_ms_) != Read::byte) return kEscKey;
  if (c == '[') {
    int number = -1;  // the first parameter
    bool first = true;
    bool console_f = false;  // the Linux console's "CSI [ A" .. "CSI [ E" for F1..F5
    for (;;) {
      std::uint8_t b = 0;
      if (read_byte(b, escape_timeout_ms_) != Read::byte) return kEscKey;
      if (b >= '0' && b <= '9' && first) {
        // The cap keeps a long run of digits from overflowing; 1000 is no key's number.
        number = std::min((number < 0 ? 0 : number) * 10 + (b - '0'), 1000);
      } else if (b == ';') {
        // Digits of later parameters are skipped, so Esc [ 1 ; 5 C is still the Right key, scan
        // 0x4D.
        first = false;
      } else if (b == '[' && number < 0 && !console_f) {
        // This case has to precede the final-byte range, which includes '['.
        console_f = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        if (console_f) {
          if (b >= 'A' && b <= 'E') return function(static_cast<std::uint8_t>(0x3B + b - 'A'));
          return {0, 0};
        }
        const std::optional<pc::KeyPress> key = b == '~' ? tilde_key(number) : final_key(b);
        return key.value_or(pc::KeyPress{0, 0});
      }
    }
  }
  if (c == 'O') {
    std::uint8_t b = 0;
    if (read_byte(b, escape_timeout_ms_) != Read::byte) return {0, pc::key_for_char('o').scan};
    if (auto key = final_key(b)) return *key;
    return keypad_key(b).value_or(pc::KeyPress{0, 0});
  }
  if (c == kEsc) {
    // The second Esc may begin a sequence of its own: Esc Esc [ A gives Esc and then Up.
    pushed_back_.push_back(c);
    return kEscKey;
  }
  // Esc before a character is how a terminal sends Alt with it.
  return {0, pc::key_for_char(c).scan};
}

// --- Output ----------------------------------------------------------------------------------------

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero also ends the loop, which could otherwise spin on the same bytes.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ConsoleLine::write(std::string_view bytes) {
  // back() below is undefined on an empty view, and no output leaves the line state as it was.
  if (bytes.empty()) return;
  // The lock covers both the write and the flag, so output from the other thread cannot come
  // between them.
  const std::lock_guard lock(mutex_);
  write_all(fd_, bytes);
  at_line_start_ = bytes.back() == '\n';
}

void ConsoleLine::end_line() {
  const std::lock_guard lock(mutex_);
  if (at_line_start_) return;
  write_all(fd_, "\r\n");
  at_line_start_ = true;
}

}  // namespace halcyone::sdl
