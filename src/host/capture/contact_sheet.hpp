#pragma once
// The contact sheet of a capture: one PNG with a thumbnail of every effect call that showed a
// picture inside the capture, in calling order, each taken from the middle of the refreshes the
// call showed and labelled with its call number, its name and its start time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/costs.hpp"
#include "pc/vga.hpp"

namespace halcyone {

class ContactSheet {
 public:
  // Thumbnails keep the screen's 4:3 shape; four to a row.
  static constexpr int kThumbWidth = 256;
  static constexpr int kThumbHeight = 192;
  static constexpr int kColumns = 4;
  static constexpr int kMargin = 8;
  static constexpr int kLabelHeight = 22;  // two lines of the 8 x 8 font
  static constexpr std::uint8_t kBackground = 0x20;
  // At most this many refreshes of a call are held at a time; when it fills, every second one is
  // let go and from then on only every second refresh is taken, so the picture nearest the
  // middle is never farther from it than the call's length over this count.
  static constexpr std::size_t kHeld = 128;

  void enter(int call, std::string_view entry, pc::Nanos start);
  void leave();
  // A refresh inside the capture while a call runs.
  void refresh(const pc::VgaSnapshot& frame);

  // Calls with a thumbnail so far (the running one included once it showed a refresh).
  std::size_t thumbnails() const;
  // Writes the PNG; the reason when there is nothing to show or the file cannot be written.
  std::optional<std::string> write(const std::string& path, const std::string& told_as = {});

  struct Thumbnail {
    int call = 0;
    std::string entry;
    pc::Nanos start = 0;
    pc::Nanos time = 0;  // of the refresh it shows
    std::vector<std::uint8_t> rgb;  // kThumbWidth x kThumbHeight x 3
  };
  const std::vector<Thumbnail>& done() const { return done_; }

 private:
  void close_call();

  struct Running {
    int call = 0;
    std::string entry;
    pc::Nanos start = 0;
    std::int64_t seen = 0;
    std::int64_t stride = 1;
    pc::Nanos first = 0, last = 0;
    std::vector<pc::VgaSnapshot> held;
  };
  std::optional<Running> running_;
  std::vector<Thumbnail> done_;
};

// The label text of a call: "14 CLOSING LENS ANIMATION" (the font has capitals only).
std::string contact_label(int call, std::string_view entry);
// "START 338.296 S": seconds with three decimals, truncated.
std::string contact_start_label(pc::Nanos start);

}  // namespace halcyone
