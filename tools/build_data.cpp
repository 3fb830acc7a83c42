// halcyone-build-data: generates the demo's data pack.
//   halcyone-build-data OUT            writes the pack to OUT
//   halcyone-build-data --preview DIR  writes pictures of the content (and the music) to DIR
//   halcyone-build-data --icon FILE    writes the desktop's icon, a 256 x 256 PNG of the title
// They may be given together.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "content/music/compose.hpp"
#include "content/opening_animation.hpp"
#include "content/pack.hpp"
#include "content/pack_layout.hpp"
#include "content/preview.hpp"

namespace {

// Returns the status as well, so main can leave with it directly. Status 2 means a bad command
// line and 1 means that the work failed.
int usage() {
  std::fprintf(stderr, "usage: halcyone-build-data [OUT] [--preview DIR] [--icon FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string preview;
  std::string icon;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0) {
      // The bounds check comes before ++i reads the value. A name that is already set means the
      // option was given twice, which is refused.
      if (i + 1 >= argc || !preview.empty()) return usage();
      preview = argv[++i];
    } else if (std::strcmp(argv[i], "--icon") == 0) {
      if (i + 1 >= argc || !icon.empty()) return usage();
      icon = argv[++i];
    } else if (argv[i][0] == '-' || !out.empty()) {
      // Reached by an unknown option or by a second output name.
      return usage();
    } else {
      out = argv[i];
    }
  }
  if (out.empty() && preview.empty() && icon.empty()) return usage();
  try {
    if (!icon.empty()) {
      halcyone::content::write_icon(halcyone::content::make_opening_animation(), icon, 256);
      // The icon needs only the opening animation, so a run that asks for nothing else ends before
      // the costly content is built.
      if (out.empty() && preview.empty()) return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    const halcyone::content::PackContent content = halcyone::content::make_pack_content();
    if (!out.empty()) {
      const auto pack = halcyone::content::write_pack(content);
      // The pack is written under a second name and renamed only when complete, so a failed write
      // leaves an existing OUT as it was.
      const std::string part = out + ".part";
      std::ofstream file(part, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
      // Closing flushes the buffer, and a failure there sets the stream's error state, so the
      // check has to come afterwards.
      file.close();
      if (!file || std::rename(part.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "halcyone-build-data: cannot write %s\n", out.c_str());
        return 1;
      }
      // The time covers building the content and writing the pack, but not the icon.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("halcyone-build-data: %s, %zu bytes in %.2f s\n", out.c_str(), pack.size(), seconds);
    }
    if (!preview.empty()) {
      halcyone::content::write_previews(content, preview);
      halcyone::content::write_music_preview(std::filesystem::path(preview) / "music");
      std::printf("halcyone-build-data: previews in %s\n", preview.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halcyone-build-data: %s\n", e.what());
    return 1;
  }
  return 0;
}
