#include "host/sdl/stop_control.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace halcyone::sdl {

// --- StopControl ---------------------------------------------------------------------------------

StopControl::StopControl() {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
}

StopControl::~StopControl() {
  for (int fd : pipe_) {
    if (fd >= 0) close(fd);
  }
}

void StopControl::request(int status) {
  int none = -1;
  {
    const std::lock_guard lock(mutex_);
    if (!status_.compare_exchange_strong(none, status)) return;
  }
  wakeup_.notify_all();
  if (pipe_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(pipe_[1], &byte, 1);
  }
}

std::optional<int> StopControl::requested() const {
  const int s = status_.load();
  if (s < 0) return std::nullopt;
  return s;
}

bool StopControl::sleep_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return wakeup_.wait_until(lock, deadline, [this] { return status_.load() >= 0; });
}

// --- StopClock -----------------------------------------------------------------------------------

pc::Nanos StopClock::steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool StopClock::sleep_until(pc::Nanos t) {
  return stop_.sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

// --- SignalWatch ---------------------------------------------------------------------------------

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler may touch: lock-free atomics only.
std::atomic<int> g_pending{0};
std::atomic<int> g_terminal_fd{-1};
std::atomic<const termios*> g_terminal_modes{nullptr};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

extern "C" void on_signal(int signal) {
  int none = 0;
  if (g_pending.compare_exchange_strong(none, signal)) return;
  // The program did not unwind in time for the first one: leave at once.
  const termios* modes = g_terminal_modes.load();
  const int fd = g_terminal_fd.load();
  if (modes != nullptr && fd >= 0) tcsetattr(fd, TCSAFLUSH, modes);
  _exit(128 + g_pending.load());
}

}  // namespace

SignalWatch::SignalWatch() {
  g_pending.store(0);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_terminal_modes.store(nullptr);
  g_terminal_fd.store(-1);
}

int SignalWatch::pending() const { return g_pending.load(); }

void SignalWatch::set_terminal(int fd, const termios* modes) {
  g_terminal_fd.store(fd);
  g_terminal_modes.store(modes);
}

}  // namespace halcyone::sdl
