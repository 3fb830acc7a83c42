#include "host/sdl/sdl_host.hpp"

namespace halcyone::sdl {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

void SdlSurroundings::console_write(std::string_view bytes) { links_.console.write(bytes); }

void SdlSurroundings::video_mode_changed(std::uint8_t mode) {
  // The PC's screen clears here; the terminal goes on below the setup's last line.
  if (mode == kGraphicsMode) links_.console.end_line();
  if (links_.mode_changed) links_.mode_changed(mode);
}

bool SdlSurroundings::open_audio(int rate, realtime::AudioRing& ring) {
  return links_.audio != nullptr && links_.audio->open(rate, &ring);
}

void SdlSurroundings::close_audio() {
  if (links_.audio != nullptr) links_.audio->close();
}

void SdlSurroundings::program_event(const pc::ProgramEvent& event) {
  if (links_.events) links_.events(event);
}

}  // namespace halcyone::sdl
