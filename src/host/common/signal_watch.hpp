#pragma once
// The signals every host on a terminal handles the same way.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT ask for a clean end: the handler only records the first, and
// the host turns it into a stop with status 128 + its number (130 for Ctrl+C, 143 for SIGTERM) at
// the next step of the machine clock, so the program unwinds through its own clean-up. Should a
// second one come before that, the handler puts the terminal back itself and ends the process.
//
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT mean the process is lost: the handler puts the
// terminal back (async-signal-safely) and hands the signal to what handled it before, by default
// the signal's own action.
//
// SIGTSTP (Ctrl+Z) puts the terminal back and stops the process; SIGCONT (fg) puts the raw mode
// back. At exit, however it comes (Xlib calls exit() on a lost display), the terminal is restored.
#include <termios.h>

namespace halcyone::host {

class SignalWatch {
 public:
  SignalWatch();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The first stop signal received while a watch lives, 0 for none.
  static int pending();
  // The terminal, the modes the handlers restore (nullptr: none) and the raw modes a SIGCONT
  // puts back (nullptr: none).
  void set_terminal(int fd, const termios* modes, const termios* raw = nullptr);
  // Puts the terminal back now; async-signal-safe.
  static void restore_terminal_now();
};

}  // namespace halcyone::host
