#include "host/web/web_host.hpp"

#include "host/web/page_keys.hpp"
#include "pc/keyboard.hpp"

namespace halcyone::web {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

WebSurroundings::WebSurroundings(BrowserPage& page, realtime::TimeSource& time)
    : page_(page), time_(time) {
  show_console();
}

void WebSurroundings::key(std::string_view code, std::string_view key, bool pressed) {
  if (mode_ == kGraphicsMode) {
    // The graphics read the keyboard controller, as on the machine: presses and releases alike.
    if (host_ == nullptr) return;
    for (const std::uint8_t byte : pressed ? pc::set1_make(code) : pc::set1_break(code)) {
      host_->key_event(byte);
    }
    return;
  }
  if (!pressed) return;
  if (const auto press = bios_key(code, key)) bios_keys_.push_back(*press);
}

void WebSurroundings::show_console() {
  page_.show_text(console_.text(), console_.cursor_row(), console_.cursor_column());
}

void WebSurroundings::console_write(std::string_view bytes) {
  console_.write(bytes);
  show_console();
}

std::optional<pc::KeyPress> WebSurroundings::next_key() {
  // The keys arrive from the page while this sleeps; machine time runs on meanwhile.
  while (bios_keys_.empty()) time_.sleep_until(time_.steady_now() + kKeyPoll);
  const pc::KeyPress press = bios_keys_.front();
  bios_keys_.pop_front();
  return press;
}

void WebSurroundings::video_mode_changed(std::uint8_t mode) {
  mode_ = mode;
  if (mode != kGraphicsMode) console_.clear();
  page_.show_mode(mode);
  show_console();
}

bool WebSurroundings::open_audio(int rate, realtime::AudioRing& ring) {
  return page_.open_audio(rate, ring);
}

void WebSurroundings::close_audio() { page_.close_audio(); }

}  // namespace halcyone::web
