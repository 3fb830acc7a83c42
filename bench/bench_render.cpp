// The whole demo on the headless host with music on, as `halcyone-render --keys 14` runs it:
// machine seconds per wall second and peak memory, without capture, with the in-process sinks (the
// WAV and the contact sheet) and with the video capture to .mp4, to .mkv and to the .mp4 for video
// sites. Each is one run of the renderer as a child process: its peak resident memory is read
// from /proc while it runs, and the peak of the renderer together with its encoder comes from its
// resource usage at exit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

namespace halcyone::bench {
namespace {

struct RenderRun {
  double wall_seconds = 0;
  double machine_seconds = 0;
  double peak_mb = 0;                // the renderer alone
  double peak_with_children_mb = 0;  // the renderer and the processes it waited for
};

// VmHWM of a running process, in KB; 0 when it cannot be read.
long high_water_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The machine time of the exit line of a timeline.
double exit_time(const std::filesystem::path& timeline) {
  std::ifstream in(timeline);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("\"event\":\"exit\"") != std::string::npos) last = line;
  }
  const auto at = last.find("\"t\":");
  return at == std::string::npos ? 0 : std::atof(last.c_str() + at + 4);
}

RenderRun run_render(const std::vector<std::string>& sinks, std::string& error) {
  const ScratchDirectory directory;
  std::vector<std::string> args = {HALCYONE_RENDER, "--keys", "14", "--timeline", "timeline.jsonl"};
  args.insert(args.end(), sinks.begin(), sinks.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  RenderRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.path().c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    const int log = ::open("render.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    if (log >= 0) ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) {
    error = "cannot start the renderer";
    return run;
  }
  long peak_kb = 0;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) {
      error = "lost the renderer";
      return run;
    }
    peak_kb = std::max(peak_kb, high_water_kb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream log(directory.path() / "render.log");
    std::string line, last;
    while (std::getline(log, line)) last = line;
    error = "the renderer failed: " + last;
    return run;
  }
  run.machine_seconds = exit_time(directory.path() / "timeline.jsonl");
  run.peak_mb = static_cast<double>(peak_kb) / 1024;
  run.peak_with_children_mb = static_cast<double>(usage.ru_maxrss) / 1024;
  return run;
}

void BM_render(benchmark::State& state, std::vector<std::string> sinks) {
  for (auto _ : state) {
    std::string error;
    const RenderRun run = run_render(sinks, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(run.wall_seconds);
    state.counters["machine_s"] = run.machine_seconds;
    state.counters["x_real_time"] = run.machine_seconds / run.wall_seconds;
    state.counters["peak_MB"] = run.peak_mb;
    state.counters["peak_with_encoder_MB"] = run.peak_with_children_mb;
  }
}

}  // namespace
}  // namespace halcyone::bench

int main(int argc, char** argv) {
  using halcyone::bench::BM_render;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::pair<const char*, std::vector<std::string>> runs[] = {
      {"render/no_capture", {}},
      {"render/wav_and_contact_sheet", {"--wav", "run.wav", "--contact-sheet", "sheet.png"}},
      {"render/video_mp4", {"--video", "run.mp4"}},
      {"render/video_mkv", {"--video", "run.mkv"}},
      {"render/video_mp4_for_web", {"--video", "run.mp4", "--for-web"}},
  };
  for (const auto& [name, sinks] : runs) {
    benchmark::RegisterBenchmark(name, BM_render, sinks)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
