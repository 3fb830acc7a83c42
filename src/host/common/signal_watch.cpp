#include "host/common/signal_watch.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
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
struct sigaction g_stop_previous[std::size(kStopSignals)];
struct sigaction g_fatal_previous[std::size(kFatalSignals)];

void restore_terminal() {
  const termios* modes = g_terminal_modes.load();
  const int fd = g_terminal_fd.load();
  if (modes != nullptr && fd >= 0) tcsetattr(fd, TCSAFLUSH, modes);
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
}

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &g_fatal_previous[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &g_stop_previous[i], nullptr);
  }
  g_terminal_modes.store(nullptr);
  g_terminal_fd.store(-1);
}

int SignalWatch::pending() { return g_pending.load(); }

void SignalWatch::set_terminal(int fd, const termios* modes) {
  g_terminal_fd.store(fd);
  g_terminal_modes.store(modes);
}

}  // namespace halcyone::host
