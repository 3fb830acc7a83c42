/*
 * Ends a run from another thread: the first request stores its status and wakes both kinds of
 * waiter, sleepers through the condition variable and pollers through a pipe.
 */
#include "host/sdl/stop_control.hpp"

#include <fcntl.h>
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
    // Taken so that a request cannot fall between a sleeper's check of the status and its wait,
    // where the notification would be lost.
    const std::lock_guard lock(mutex_);
    if (!status_.compare_exchange_strong(none, status)) return;
  }
  wakeup_.notify_all();
  if (pipe_[1] >= 0) {
    const char byte = 1;
    // Nothing here reads the byte back, so the descriptor stays readable for later polls too.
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

}  // namespace halcyone::sdl
