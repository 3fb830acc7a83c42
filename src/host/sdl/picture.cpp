/*
 * Saves a snapshot as a pair of numbered PNG files. Both pictures are prepared in memory first;
 * then numbers are tried from 1 upwards until both names can be created as new files. From there
 * the pair stands or falls together, and a failed write or close removes both.
 */
#include "host/sdl/picture.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "host/picture/frame_picture.hpp"
#include "host/picture/png_file.hpp"

namespace halcyone::sdl {

namespace {

// Creates the file only if nothing of that name exists (not even a dangling link).
std::FILE* create_new(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wbx"); }

// 7 with "-4x3" gives halcyone-0007-4x3.png; from 10000 on the number simply grows wider.
std::string numbered(int n, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "halcyone-%04d%s.png", n, suffix);
  return name;
}

}  // namespace

std::optional<Screenshot> save_screenshot(const pc::VgaSnapshot& snapshot,
                                          const std::filesystem::path& dir) {
  // The indices and the palette as the VGA holds them (outside mode 13h the screen is black).
  const bool graphics = snapshot.mode == 0x13;
  const auto palette = picture::palette_rgb(snapshot);
  std::vector<std::uint8_t> indices(pc::kScreenBytes, 0);
  if (graphics) std::copy(snapshot.pixels.begin(), snapshot.pixels.end(), indices.begin());
  const std::vector<std::uint8_t> blocks = picture::snapshot_to_blocks(snapshot);
  const picture::PngPicture vga{picture::kScreenWidth, picture::kScreenHeight, indices,
                                palette.data()};
  const picture::PngPicture scaled{picture::kScreenWidth * picture::kBlockWidth,
                                   picture::kScreenHeight * picture::kBlockHeight, blocks, nullptr};

  constexpr int kMaxNumber = 1'000'000;
  for (int n = 1; n < kMaxNumber; ++n) {
    Screenshot shot{dir / numbered(n, ""), dir / numbered(n, "-4x3")};
    std::error_code ec;
    // Looking at the second name first avoids creating the first file in vain. symlink_status does
    // not follow links, so a dangling one counts as taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(shot.scaled, ec))) continue;
    std::FILE* first = create_new(shot.indexed);
    if (first == nullptr) {
      // Other errors, such as a read-only directory, would meet every number alike.
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    std::FILE* second = create_new(shot.scaled);
    if (second == nullptr) {
      // Read before fclose and remove, which may change errno.
      const bool taken = errno == EEXIST;
      std::fclose(first);
      std::filesystem::remove(shot.indexed, ec);
      if (taken) continue;
      return std::nullopt;
    }
    bool ok = picture::write_png(first, vga);
    ok = picture::write_png(second, scaled) && ok;
    // Buffered data may reach the disk only here, so a full disk can show up as late as this.
    ok = (std::fclose(first) == 0) && ok;
    ok = (std::fclose(second) == 0) && ok;
    if (!ok) {
      std::filesystem::remove(shot.indexed, ec);
      std::filesystem::remove(shot.scaled, ec);
      return std::nullopt;
    }
    return shot;
  }
  return std::nullopt;
}

}  // namespace halcyone::sdl
