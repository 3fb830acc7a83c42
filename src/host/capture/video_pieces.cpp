/*
 * Splits a range of refreshes, starts one child renderer per piece, polls them until they end, and
 * has ffmpeg join the results with the audio. finish() fills in a copy of the job and calls
 * split_capture, then encode_in_pieces, which keeps its pieces, logs and work directories in one
 * PieceDirectory that is removed on return. The directory's name carries the owner's process id
 * and start time, and remove_orphaned_pieces reads these back to find directories whose owner is
 * gone. Piece k has the same index in the lists of pieces, paths, logs and process ids.
 */
#include "host/capture/video_pieces.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "host/capture/child_process.hpp"

namespace halcyone {

namespace {

std::string_view extension_of(VideoContainer container) {
  return container == VideoContainer::mp4 ? ".mp4" : ".mkv";
}

constexpr std::string_view kPiecesPrefix = "halcyone-pieces-";

// When the process started, in clock ticks since boot (the 22nd field of its stat line): with
// the process id it names a process for good, as a process id alone does not once it is reused.
std::optional<unsigned long long> start_time_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The process name stands in parentheses and may itself hold spaces or parentheses, so the
  // fields are counted from the last closing one.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  // The first field after the name is the 3rd, so the loop leaves the 22nd in `field`.
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
  }
  unsigned long long ticks = 0;
  const auto [end, failed] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  if (failed != std::errc{}) return std::nullopt;
  return ticks;
}

// The owner's part of a pieces directory's name: "PID-START-".
std::string owner_tag() {
  const pid_t self = ::getpid();
  return std::to_string(self) + "-" + std::to_string(start_time_of(self).value_or(0)) + "-";
}

// A private directory for the pieces, named after its owner, removed with everything in it.
class PieceDirectory {
 public:
  explicit PieceDirectory(std::string& error) {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string(kPiecesPrefix) + owner_tag() + "XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      // path_ stays empty on failure, so the destructor has nothing to remove; the caller must
      // look at `error` before using the directory.
      error = "cannot make a directory for the video's pieces";
      return;
    }
    path_ = pattern;
  }
  ~PieceDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PieceDirectory(const PieceDirectory&) = delete;
  PieceDirectory& operator=(const PieceDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Ends every piece's renderer that still runs.
void stop_all(std::vector<pid_t>& running) {
  // All are signalled before any is waited for, so they shut down side by side and not one after
  // another.
  for (const pid_t pid : running) {
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  for (pid_t& pid : running) {
    if (pid > 0) wait_for(pid);
    // A process that has been waited for gives up its id, which must not be signalled again.
    pid = -1;
  }
}

}  // namespace

void remove_orphaned_pieces() {
  std::error_code error;
  const auto temporary = std::filesystem::temp_directory_path(error);
  if (error) return;
  for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPiecesPrefix)) continue;
    // halcyone-pieces-PID-START-XXXXXX
    unsigned long long pid = 0, start = 0;
    // For halcyone-pieces-812-53321-ab12cd this reads pid 812 and start 53321. A name whose
    // numbers are missing or not followed by a dash is left alone.
    const char* at = name.data() + kPiecesPrefix.size();
    const char* end = name.data() + name.size();
    auto [after_pid, bad_pid] = std::from_chars(at, end, pid);
    if (bad_pid != std::errc{} || after_pid == end || *after_pid != '-') continue;
    auto [after_start, bad_start] = std::from_chars(after_pid + 1, end, start);
    if (bad_start != std::errc{} || after_start == end || *after_start != '-') continue;
    // A number too large for pid_t would turn into some other process's id in the cast below.
    if (pid == 0 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
      continue;
    }
    const auto alive = start_time_of(static_cast<pid_t>(pid));
    // The same id with another start time is a later process that reused the number, so the
    // directory counts as orphaned.
    if (alive && *alive == start) continue;  // its owner still runs
    struct stat st {};
    // Only a directory of this user's, as this program makes them.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::vector<VideoPiece> split_capture(std::int64_t first, std::int64_t count, int most) {
  std::vector<VideoPiece> pieces;
  if (count <= 0) return pieces;
  // With `most` 8, 1000 refreshes allow 1000 / 350 = 2 pieces, and 200 allow 0, raised to 1. The
  // clamp needs `count` to be at least 1, which the return above ensures.
  const std::int64_t n =
      std::clamp<std::int64_t>(std::min<std::int64_t>(most, count / kShortestPiece), 1, count);
  for (std::int64_t k = 0; k < n; ++k) {
    // One piece's end is computed just as the next one's begin, so there are no gaps or overlaps:
    // 1100 refreshes in 3 pieces begin at 0, 366 and 733, with lengths 366, 367 and 367.
    const std::int64_t begin = count * k / n;
    const std::int64_t end = count * (k + 1) / n;
    pieces.push_back({first + begin, end - begin});
  }
  return pieces;
}

std::string concat_list(const std::vector<std::string>& paths,
                        const std::vector<VideoPiece>& pieces, WebVideo web) {
  std::string list;
  for (std::size_t k = 0; k < paths.size() && k < pieces.size(); ++k) {
    // The demuxer would otherwise take a piece's length from its container, a little long.
    const std::int64_t frames =
        web_frames_before(pieces[k].first + pieces[k].count) - web_frames_before(pieces[k].first);
    // A web piece lasts as long as its web frames, rounded to the nearest nanosecond by adding
    // half the divisor: at 60 frames a second, 100 frames make 1'666'666'667 ns. Otherwise the
    // refresh period is used and the result truncated. The products are taken in 128 bits so that
    // they cannot overflow before the division.
    const pc::Nanos length =
        web != WebVideo::off
            ? static_cast<pc::Nanos>((static_cast<__int128>(frames) * 1'000'000'000 + kWebFrameRate / 2) /
                                     kWebFrameRate)
            : static_cast<pc::Nanos>(static_cast<__int128>(pieces[k].count) * pc::kRefreshPeriodNum /
                                     pc::kRefreshPeriodDen);
    list += "file '" + paths[k] + "'\nduration " + exact_seconds(length) + "\n";
  }
  return list;
}

std::optional<std::string> encode_in_pieces(const PieceJob& job,
                                            const std::vector<VideoPiece>& pieces) {
  std::string error;
  // Declared before everything that uses it, so each return below also removes the pieces, logs
  // and links.
  const PieceDirectory directory(error);
  if (!error.empty()) return error;

  std::vector<std::string> paths;
  std::vector<std::string> logs;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    paths.push_back((directory.path() / ("piece-" + std::to_string(k))).string() +
                    std::string(extension_of(job.container)));
    logs.push_back((directory.path() / ("piece-" + std::to_string(k) + ".log")).string());
  }
  // Each renderer works in a directory of its own, over a link to the program file.
  const auto start = [&](std::size_t k) -> pid_t {
    const auto home = directory.path() / ("run-" + std::to_string(k));
    std::error_code failed;
    std::filesystem::create_directory(home, failed);
    if (!failed) std::filesystem::create_symlink(job.program_file, home / "halcyone.exe", failed);
    if (failed) {
      error = "cannot prepare the renderer of a video piece";
      return -1;
    }
    std::vector<std::string> args = {job.renderer};
    args.insert(args.end(), job.run_args.begin(), job.run_args.end());
    const VideoPiece& piece = pieces[k];
    // --to takes the start of the last refresh, not the end of the piece: first 500 with count 500
    // asks for refreshes 500 to 999.
    args.insert(args.end(),
                {"--jobs", "1", "--from", exact_seconds(pc::retrace_start(piece.first)), "--to",
                 exact_seconds(pc::retrace_start(piece.first + piece.count - 1)), "--video",
                 paths[k]});
    if (job.web != WebVideo::off) {
      args.emplace_back(job.web == WebVideo::sixteen_nine ? "--for-web=16:9" : "--for-web");
    }
    return spawn_process(args, -1, logs[k], error, home.string());
  };

  // `jobs` at a time, the next started as one ends; the first failure ends the others.
  std::vector<pid_t> running;  // the renderer of each piece started so far, -1 once it ended
  std::size_t ended = 0;
  std::optional<std::string> failure;
  while (ended < pieces.size() && !failure) {
    bool changed = false;
    // Started less ended is the number at work: with 4 jobs, 5 started and 2 ended, 3 are running
    // and one more may start.
    while (running.size() < pieces.size() && running.size() - ended < job.jobs && !failure) {
      const pid_t pid = start(running.size());
      if (pid < 0) failure = error;
      running.push_back(pid);
      changed = true;
    }
    for (std::size_t k = 0; k < running.size() && !failure; ++k) {
      if (running[k] <= 0) continue;
      int status = 0;
      // WNOHANG returns 0 while the renderer still runs, so one slow piece does not hold up the
      // check of the others.
      const pid_t done = ::waitpid(running[k], &status, WNOHANG);
      if (done == 0 || (done < 0 && errno == EINTR)) continue;
      // Cleared before the status is judged, because the process is already reaped and stop_all
      // must skip it.
      running[k] = -1;
      ++ended;
      changed = true;
      // A renderer ended by a signal has not exited normally, so it counts as failed too.
      if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = last_line_of(logs[k]);
        failure = "a piece of " + job.path + " failed" + (why.empty() ? "" : ": " + why);
      }
    }
    if (!failure && job.stop_requested && job.stop_requested()) failure = "interrupted";
    // Sleeps only after a round in which nothing started or ended, so a freed place is filled
    // without delay.
    if (!changed && !failure) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After success every entry is -1 and this does nothing. After a failure the renderers must be
  // gone before the directory they write in is removed.
  stop_all(running);
  if (failure) return failure;

  const std::string list_path = (directory.path() / "pieces.txt").string();
  {
    // The inner block closes the file, so the list is complete on disk before ffmpeg opens it.
    std::ofstream list(list_path, std::ios::binary | std::ios::trunc);
    list << concat_list(paths, pieces, job.web);
    if (!list) return "cannot write the list of the video's pieces";
  }
  const std::string log = (directory.path() / "join.log").string();
  const std::string& target = job.write_to.empty() ? job.path : job.write_to;
  // `true` makes ffmpeg read the list through its concat demuxer. The audio offset depends on the
  // refresh the first piece begins with, and is 0 when the video is not for the web.
  const pid_t muxer = spawn_process(
      ffmpeg_mux_arguments(job.container, list_path, job.audio_path, target, true, job.web,
                           job.web == WebVideo::off ? 0 : web_audio_offset(pieces.front().first)),
      -1, log, error);
  if (muxer < 0) return error;
  if (wait_for(muxer) != 0) {
    const std::string why = last_line_of(log);
    std::error_code ignored;
    // A half-written regular file is removed, but a device or pipe given as the target is left in
    // place.
    if (std::filesystem::is_regular_file(target, ignored)) std::filesystem::remove(target, ignored);
    return "ffmpeg could not write " + job.path + (why.empty() ? "" : ": " + why);
  }
  return std::nullopt;
}

VideoInPieces::VideoInPieces(PieceJob job, int pieces, std::ostream* progress)
    : job_(std::move(job)), pieces_(pieces), progress_(progress) {}

std::optional<std::string> VideoInPieces::open() {
  remove_orphaned_pieces();
  return std::nullopt;
}

std::optional<std::string> VideoInPieces::finish(const std::string& audio_path, std::int64_t first,
                                                 std::int64_t count) {
  std::error_code error;
  // The link leads to the running executable, so the pieces are drawn by this same program however
  // it was started.
  const auto renderer = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "cannot find this program to render the video's pieces";
  PieceJob job = job_;
  job.renderer = renderer.string();
  if (job.program_file.empty()) return "no program file to render the video's pieces from";
  // The renderers reach this file through a link in another directory, where a relative path would
  // lead elsewhere.
  job.program_file = std::filesystem::absolute(job.program_file).string();
  job.audio_path = audio_path;
  const auto pieces = split_capture(first, count, pieces_);
  if (progress_ != nullptr) {
    *progress_ << "halcyone-render: encoding " << job.path << " in " << pieces.size()
               << (pieces.size() == 1 ? " piece\n" : " pieces\n");
  }
  return encode_in_pieces(job, pieces);
}

}  // namespace halcyone
