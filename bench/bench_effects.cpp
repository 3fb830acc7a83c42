// Each effect's frame cost with the real content. The whole sequence runs on a virtual-time
// machine with music off (mixing is not an effect's cost), and every refresh that shows a new
// picture or new colours ends one frame of the effect that runs: its host time is the time since
// the previous one, less what this host spent looking at the refreshes. Reported per effect call:
// the median frame in microseconds and as a multiple of one 64,000-byte memcpy measured in the
// same run, the mean, and the frames shown.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "host/headless/headless_host.hpp"
#include "startup/run_demo.hpp"

namespace halcyone::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 15;
constexpr std::uint8_t kGraphicsMode = 0x13;
constexpr pc::Nanos kEscAfter = 2'000'000'000;
constexpr pc::Nanos kGiveUpAfter = 1'000'000'000'000;

struct CallFrames {
  std::string entry;
  std::vector<double> seconds;  // host time of each frame shown
};

class TimingHost final : public pc::Host {
 public:
  explicit TimingHost(std::array<CallFrames, kCalls + 1>& calls) : calls_(calls) {}
  void attach(pc::Pc* pc) { pc_ = pc; }

  void console_write(std::string_view) override {}
  pc::KeyPress wait_key() override {
    constexpr std::string_view kKeys = "2 ";  // no music; any key past the warning
    if (next_key_ >= kKeys.size()) throw pc::HostStop{2, "the program wants another key"};
    return key_for(kKeys[next_key_++]);
  }
  void on_time(pc::Nanos now) override {
    if (esc_at_ && now >= *esc_at_ && pc_ != nullptr) {
      pc_->push_scan_code(1);  // pressed once and held
      esc_at_.reset();
    }
    if (now > kGiveUpAfter) throw pc::HostStop{99, "the run did not end"};
  }
  void program_event(const pc::ProgramEvent& event) override {
    if (event.kind == pc::ProgramEvent::Kind::enter) {
      call_ = event.call;
      if (call_ >= 1 && call_ <= kCalls) calls_[call_].entry = std::string(event.entry);
      last_frame_ = program_time(Clock::now());
      if (call_ == kCalls && pc_ != nullptr) esc_at_ = pc_->now() + kEscAfter;
    } else if (event.kind == pc::ProgramEvent::Kind::leave) {
      call_ = 0;
    }
  }
  void refresh(const pc::VgaSnapshot& frame) override {
    const auto entered = Clock::now();
    if (call_ >= 1 && call_ <= kCalls && frame.mode == kGraphicsMode &&
        (std::memcmp(frame.pixels.data(), previous_.pixels.data(), pc::kScreenBytes) != 0 ||
         std::memcmp(frame.dac.data(), previous_.dac.data(), pc::kDacBytes) != 0)) {
      const Clock::duration now = program_time(entered);
      calls_[call_].seconds.push_back(std::chrono::duration<double>(now - last_frame_).count());
      last_frame_ = now;
      previous_.pixels = frame.pixels;
      previous_.dac = frame.dac;
    }
    overhead_ += Clock::now() - entered;
  }

 private:
  // Host time less what refresh itself took so far.
  Clock::duration program_time(Clock::time_point t) const { return t.time_since_epoch() - overhead_; }

  std::array<CallFrames, kCalls + 1>& calls_;
  pc::Pc* pc_ = nullptr;
  std::size_t next_key_ = 0;
  int call_ = 0;
  std::optional<pc::Nanos> esc_at_;
  Clock::duration overhead_{};
  Clock::duration last_frame_{};
  pc::VgaSnapshot previous_;
};

// The frames of `runs` whole sequences, pooled per call.
std::array<CallFrames, kCalls + 1> measure_sequence(int runs) {
  std::array<CallFrames, kCalls + 1> calls;
  const ScratchDirectory directory;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  for (int run = 0; run < runs; ++run) {
    TimingHost host(calls);
    pc::MachineProfile profile;
    pc::Pc pc(profile, host);
    host.attach(&pc);
    const int status = run_program(pc);
    host.attach(nullptr);
    if (status != 0) {
      std::fprintf(stderr, "halcyone-bench-effects: the program ended with status %d\n", status);
      std::exit(1);
    }
  }
  std::filesystem::current_path(previous);
  return calls;
}

alignas(64) std::array<std::uint8_t, pc::kScreenBytes> copy_from, copy_to;

// One 64,000-byte memcpy, median of many timed batches.
double memcpy_seconds() {
  constexpr int kBatch = 200;
  // The buffers escape, so that no copy can be left out.
  benchmark::DoNotOptimize(copy_from.data());
  benchmark::DoNotOptimize(copy_to.data());
  std::vector<double> samples;
  for (int sample = 0; sample < 101; ++sample) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(copy_to.data(), copy_from.data(), copy_to.size());
      benchmark::ClobberMemory();
    }
    samples.push_back(std::chrono::duration<double>(Clock::now() - start).count() / kBatch);
  }
  return median(samples);
}

void BM_memcpy_64000(benchmark::State& state) {
  benchmark::DoNotOptimize(copy_from.data());
  benchmark::DoNotOptimize(copy_to.data());
  for (auto _ : state) {
    std::memcpy(copy_to.data(), copy_from.data(), copy_to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pc::kScreenBytes);
}

}  // namespace
}  // namespace halcyone::bench

int main(int argc, char** argv) {
  using namespace halcyone::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int runs = 3;
  if (const char* text = std::getenv("HALCYONE_BENCH_RUNS")) runs = std::max(1, std::atoi(text));

  benchmark::RegisterBenchmark("memcpy_64000", BM_memcpy_64000)->Unit(benchmark::kMicrosecond);
  const auto calls = measure_sequence(runs);
  // After the runs, on a core as warm as theirs.
  const double copy = memcpy_seconds();
  for (int call = 1; call <= kCalls; ++call) {
    const CallFrames& frames = calls[static_cast<std::size_t>(call)];
    if (frames.seconds.empty()) continue;
    const double middle = median(frames.seconds);
    const double mean = std::accumulate(frames.seconds.begin(), frames.seconds.end(), 0.0) /
                        static_cast<double>(frames.seconds.size());
    char name[96];
    std::snprintf(name, sizeof name, "frame/%02d_%s", call, frames.entry.c_str());
    benchmark::RegisterBenchmark(name,
                                 [&frames, middle, mean, copy, runs](benchmark::State& state) {
                                   std::size_t i = 0;
                                   for (auto _ : state) {
                                     state.SetIterationTime(frames.seconds[i++ % frames.seconds.size()]);
                                   }
                                   state.counters["median_us"] = middle * 1e6;
                                   state.counters["mean_us"] = mean * 1e6;
                                   state.counters["x_memcpy"] = middle / copy;
                                   state.counters["frames"] = static_cast<double>(frames.seconds.size()) / runs;
                                 })
        ->UseManualTime()
        ->Iterations(static_cast<benchmark::IterationCount>(frames.seconds.size()))
        ->Unit(benchmark::kMicrosecond);
  }
  std::printf("one 64,000-byte memcpy: %.3f us (median)\n", copy * 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
