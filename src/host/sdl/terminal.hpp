#pragma once
// Text mode is the terminal: the console's bytes go to standard output as they are, and keys come
// from standard input, raw and without echo when it is a terminal, byte by byte when it is not.
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

#include "pc/host.hpp"

namespace halcyone::sdl {

// Raw input on a terminal for as long as it lives: no line editing, no echo, Enter as a carriage
// return and Ctrl+S/Ctrl+Q as keys. Ctrl+C still interrupts and Ctrl+Z still suspends (the signal
// watch puts the terminal back before the stop). Output processing is left as it was.
class Terminal {
 public:
  explicit Terminal(int fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool is_tty() const { return raw_; }
  // Back to the modes found at the start, dropping keys typed but never read (they would reach
  // the shell, unseen, after the program). Safe to call more than once.
  void restore();

  // The modes found at the start, for a signal handler that must restore them itself.
  const termios* saved() const { return raw_ ? &saved_ : nullptr; }
  // The raw modes, for a signal handler that puts them back after a stop.
  const termios* raw_modes() const { return raw_ ? &raw_modes_ : nullptr; }

 private:
  int fd_;
  bool raw_ = false;     // the descriptor is a terminal and was put in raw mode
  bool active_ = false;  // raw mode is on now
  termios saved_{};
  termios raw_modes_{};
};

// Where the BIOS key wait takes its keys from; tests put their own in its place.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, or nullopt when the wait was woken (a stop). May throw pc::HostStop.
  virtual std::optional<pc::KeyPress> next() = 0;
};

// Keys from a descriptor. A terminal's escape sequences become one key each (the cursor and
// function keys, the keypad in application mode: its digits arrive as the digits they are);
// anything else is one key per byte. The wake descriptor, once readable, interrupts the wait.
class KeyReader final : public KeySource {
 public:
  KeyReader(int fd, bool terminal, int wake_fd,
            std::chrono::milliseconds escape_timeout = std::chrono::milliseconds(100));

  // The next key, or nullopt when the wake descriptor became readable. At the end of the input
  // throws pc::HostStop with status 2.
  std::optional<pc::KeyPress> next() override;

 private:
  enum class Read { byte, timeout, woken, end };
  // One byte, waiting at most `timeout` (forever when negative).
  Read read_byte(std::uint8_t& byte, int timeout_ms);
  pc::KeyPress decode_escape();

  int fd_;
  bool terminal_;
  int wake_fd_;
  int escape_timeout_ms_;
  std::deque<std::uint8_t> pushed_back_;
};

// Writes all of `bytes`, retrying short writes; errors are dropped (the console has no way to
// report them to the program).
void write_all(int fd, std::string_view bytes);

// The terminal's line, shared by the program's console output and the host's own messages, which
// both threads write: the DOS program expects a screen that mode changes clear, a terminal keeps
// scrolling, so whatever comes after the setup's last prompt, and the shell's prompt after the
// run, starts on a line of its own.
class ConsoleLine {
 public:
  explicit ConsoleLine(int fd) : fd_(fd) {}
  void write(std::string_view bytes);
  // Moves to the start of a fresh line unless the cursor is at one already.
  void end_line();

 private:
  std::mutex mutex_;
  int fd_;
  bool at_line_start_ = true;
};

}  // namespace halcyone::sdl
