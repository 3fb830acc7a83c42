#pragma once
// Ending the run from outside the program: the main thread asks (the window closed, a signal),
// and the program thread, wherever it waits or spends time, sees it at once and unwinds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "host/realtime/pacing_clock.hpp"

namespace halcyone::sdl {

class StopControl {
 public:
  StopControl();
  ~StopControl();
  StopControl(const StopControl&) = delete;
  StopControl& operator=(const StopControl&) = delete;

  // Asks for the end of the run with this exit status; the first request wins.
  void request(int status);
  std::optional<int> requested() const;
  // Sleeps until `deadline` or a request, whichever comes first; true when a request came.
  bool sleep_until(std::chrono::steady_clock::time_point deadline);
  // Readable from the first request on, for waits that poll descriptors.
  int wake_fd() const { return pipe_[0]; }

 private:
  std::atomic<int> status_{-1};
  mutable std::mutex mutex_;
  std::condition_variable wakeup_;
  int pipe_[2] = {-1, -1};
};

// The host's steady clock for the real-time pacing; a stop wakes its sleeps.
class StopClock final : public realtime::TimeSource {
 public:
  explicit StopClock(StopControl& stop) : stop_(stop) {}
  pc::Nanos steady_now() override;
  bool sleep_until(pc::Nanos t) override;

 private:
  StopControl& stop_;
};

}  // namespace halcyone::sdl
