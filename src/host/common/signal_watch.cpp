#include "host/common/signal_watch.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace halcyone::host {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the handlers may touch: lock-free atomics, and the saved actions, written only while no
// handler of ours is installed.
std::atomic<int> g_pending{0};
std::atomic<int> g_terminal_fd{-1};
std::atomic<const termios*> g_terminal_modes{nullptr};
std::atomic<const termios*> g_terminal_raw{nullptr};
struct sigaction g_stop_previous[std::size(kStopSignals)];
struct sigaction g_fatal_previous[std::size(kFatalSignals)];
struct sigaction g_suspend_previous[2];  // SIGTSTP, SIGCONT

void restore_terminal() {
  const termios* modes = g_terminal_modes.load();
  const int fd = g_terminal_fd.load();
  if (modes != nullptr && fd >= 0) tcsetattr(fd, TCSAFLUSH, modes);
}

// Back to the program's raw mode after a stop, if it still has the terminal.
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  const termios* raw = g_terminal_raw.load();
  const int fd = g_terminal_fd.load();
  if (raw != nullptr && fd >= 0) tcsetattr(fd, TCSANOW, raw);
  errno = saved_errno;
}

// Ctrl+Z: the shell gets its terminal back as it was, then the process stops as the signal's
// own action would stop it; SIGCONT (fg) puts the raw mode back.
extern "C" void on_suspend(int signal) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction ours {};
  sigaction(signal, nullptr, &ours);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal);  // stops here until SIGCONT
  sigaction(signal, &ours, nullptr);
  on_continue(SIGCONT);
  errno = saved_errno;
}

extern "C" void on_stop_signal(int signal) {
  int none = 0;
  if (g_pending.compare_exchange_strong(none, signal)) return;
  // The program did not unwind in time for the first one: leave at once.
  restore_terminal();
  _exit(128 + g_pending.load());
}

extern "C" void on_fatal_signal(int signal, siginfo_t* info, void*) {
  restore_terminal();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &g_fatal_previous[i], nullptr);
  }
  // A fault comes back as soon as the handler returns, to the action just put back; a signal
  // that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

SignalWatch::SignalWatch() {
  g_pending.store(0);
  struct sigaction stop {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &stop, &g_stop_previous[i]);
  }
  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal_signal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &fatal, &g_fatal_previous[i]);
  }
  struct sigaction suspend {};
  suspend.sa_handler = on_suspend;
  sigemptyset(&suspend.sa_mask);
  suspend.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &suspend, &g_suspend_previous[0]);
  struct sigaction resume {};
  resume.sa_handler = on_continue;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, &g_suspend_previous[1]);
  // A library that calls exit() (Xlib, on a lost display) must not leave the terminal raw.
  static const bool restore_at_exit = std::atexit(restore_terminal_now) == 0;
  (void)restore_at_exit;
}

SignalWatch::~SignalWatch() {
  sigaction(SIGCONT, &g_suspend_previous[1], nullptr);
  sigaction(SIGTSTP, &g_suspend_previous[0], nullptr);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &g_fatal_previous[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &g_stop_previous[i], nullptr);
  }
  g_terminal_raw.store(nullptr);
  g_terminal_modes.store(nullptr);
  g_terminal_fd.store(-1);
}

int SignalWatch::pending() { return g_pending.load(); }

void SignalWatch::set_terminal(int fd, const termios* modes, const termios* raw) {
  g_terminal_fd.store(fd);
  g_terminal_modes.store(modes);
  g_terminal_raw.store(raw);
}

void SignalWatch::restore_terminal_now() { restore_terminal(); }

}  // namespace halcyone::host
