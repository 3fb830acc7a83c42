#pragma once
// Frames are independent of each other, so they are made side by side on the machine's cores;
// the result does not depend on which core made which frame.
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace halcyone::content {

// Calls fn(i) for i = 0..n-1; fn(i) may write only what belongs to i.
template <class Fn>
void parallel_for(int n, Fn&& fn) {
  const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::atomic<int> next{0};
  std::vector<std::future<void>> jobs;
  for (int w = 0; w < std::min(workers, n); ++w) {
    jobs.push_back(std::async(std::launch::async, [&] {
      for (int i = next++; i < n; i = next++) fn(i);
    }));
  }
  for (auto& j : jobs) j.get();
}

}  // namespace halcyone::content
