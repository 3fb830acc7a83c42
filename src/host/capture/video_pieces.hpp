#pragma once
// A video encoded in pieces side by side. One encoder cannot keep up with the renderer (ffmpeg
// scales, converts and encodes a picture at a time), but the run is deterministic: a second
// renderer started with the same options draws the same refreshes. So once the run is over and
// the capture's refreshes are known, each piece is a renderer of its own, in a directory of its
// own (each makes its own halcyone.tmp), that encodes only its refreshes; the pieces are then
// joined without encoding them again and muxed with the run's audio track.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/capture/video_capture.hpp"
#include "host/capture/video_sink.hpp"
#include "host/common/seconds.hpp"
#include "pc/costs.hpp"

namespace halcyone {

// Refreshes first .. first + count - 1 of the capture.
struct VideoPiece {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

// At most `pieces` pieces of nearly equal length, none shorter than kShortestPiece refreshes
// unless the capture is.
inline constexpr std::int64_t kShortestPiece = 350;  // 5 seconds
std::vector<VideoPiece> split_capture(std::int64_t first, std::int64_t count, int pieces);
// Twice as many pieces as encoders: the stretches differ in cost (and the later ones in how far
// their renderer runs first), and one that ends early makes room for the next.
inline constexpr int kPiecesPerJob = 2;

// The concat demuxer's list: each piece with its exact length, so that the next one starts on
// the refresh it belongs to.
std::string concat_list(const std::vector<std::string>& paths,
                        const std::vector<VideoPiece>& pieces, WebVideo web = WebVideo::off);

// Seconds with nine decimals, as --from and --to read them.
using host::exact_seconds;

struct PieceJob {
  std::string renderer;               // this program
  std::vector<std::string> run_args;  // the options that shape the run (keys, machine)
  std::string program_file;           // halcyone.exe, absolute
  VideoContainer container = VideoContainer::mp4;
  std::string audio_path;  // the run's track
  std::string path;        // the video to make, as the user named it
  std::string write_to;    // where it is made (by default `path`)
  std::function<bool()> stop_requested;
  std::size_t jobs = 1;  // pieces encoded at a time
  WebVideo web = WebVideo::off;
};

// Removes the pieces directories in the temporary directory whose owner no longer runs (one
// killed with SIGKILL cannot remove its own).
void remove_orphaned_pieces();

// Encodes the pieces, `job.jobs` at a time, joins them and muxes the track into job.path; the reason when it failed.
// Nothing but job.path is left behind either way.
std::optional<std::string> encode_in_pieces(const PieceJob& job,
                                            const std::vector<VideoPiece>& pieces);

// The video encoded after the run, in pieces: the pictures are drawn again by the pieces'
// renderers, so the run itself writes none.
class VideoInPieces final : public VideoCapture {
 public:
  // `job` as it will be run, but for the renderer (this program, found when the run is over), the
  // audio track and the program file, which is made absolute then; `progress`, if any, is told
  // how many pieces there are.
  VideoInPieces(PieceJob job, int pieces, std::ostream* progress);

  // Removes what pieces of killed renderers left (remove_orphaned_pieces).
  std::optional<std::string> open() override;
  void write(const pc::VgaSnapshot&) override {}
  std::optional<std::string> finish(const std::string& audio_path, std::int64_t first,
                                    std::int64_t count) override;

 private:
  PieceJob job_;
  int pieces_;
  std::ostream* progress_;
};

}  // namespace halcyone
