#include "host/sdl/sdl_host.hpp"

#include <utility>

namespace halcyone::sdl {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

SdlHost::SdlHost(Links links) : links_(std::move(links)), clock_(links_.time) {}

void SdlHost::throw_stop(pc::HostStop stop) {
  thrown_ = stop;
  throw stop;
}

void SdlHost::check_stop() {
  if (thrown_) return;
  if (const auto status = links_.stop.requested()) throw_stop({*status, {}});
}

void SdlHost::wait_until(pc::Nanos machine_time) {
  if (thrown_) return;
  if (clock_.wait_until(machine_time).woken) check_stop();
}

void SdlHost::on_time(pc::Nanos) { check_stop(); }

void SdlHost::console_write(std::string_view bytes) { links_.console.write(bytes); }

pc::KeyPress SdlHost::wait_key() {
  for (;;) {
    check_stop();
    std::optional<pc::KeyPress> key;
    try {
      key = links_.keys.next();
    } catch (const pc::HostStop& end) {
      throw_stop(end);
    }
    if (key) return *key;
    // Woken by a stop; with one thrown already there is no key to wait for either.
    check_stop();
    if (thrown_) throw *thrown_;
  }
}

void SdlHost::video_mode_changed(std::uint8_t mode) {
  // The PC's screen clears here; the terminal goes on below the setup's last line.
  if (mode == kGraphicsMode) links_.console.end_line();
  if (links_.mode_changed) links_.mode_changed(mode);
}

bool SdlHost::open_audio(int rate, pc::AudioSource* source) {
  return links_.audio != nullptr && links_.audio->open(rate, source);
}

void SdlHost::close_audio() {
  if (links_.audio != nullptr) links_.audio->close();
}

void SdlHost::program_event(const pc::ProgramEvent& event) {
  if (links_.events) links_.events(event);
}

}  // namespace halcyone::sdl
