#include "host/web/web_host.hpp"

#include "host/web/page_keys.hpp"
#include "pc/keyboard.hpp"

namespace halcyone::web {

namespace {
constexpr std::uint8_t kGraphicsMode = 0x13;
}  // namespace

WebHost::WebHost(BrowserPage& page, realtime::TimeSource& time)
    : page_(page), time_(time), clock_(time) {
  show_console();
}

pc::Nanos WebHost::real_now() const {
  const pc::Nanos now = clock_.now();
  return now >= asked_ && now - asked_ <= kWakeSlack ? asked_ : now;
}

void WebHost::wait_until(pc::Nanos machine_time) {
  clock_.wait_until(machine_time);
  asked_ = machine_time;
}

void WebHost::key(std::string_view code, std::string_view key, bool pressed) {
  if (mode_ == kGraphicsMode) {
    // The graphics read the keyboard controller, as on the machine: presses and releases alike.
    if (pc_ == nullptr) return;
    for (const std::uint8_t byte : pressed ? pc::set1_make(code) : pc::set1_break(code)) {
      pc_->push_scan_code(byte);
    }
    return;
  }
  if (!pressed) return;
  if (const auto press = bios_key(code, key)) bios_keys_.push_back(*press);
}

void WebHost::show_console() {
  page_.show_text(console_.text(), console_.cursor_row(), console_.cursor_column());
}

void WebHost::console_write(std::string_view bytes) {
  console_.write(bytes);
  show_console();
}

pc::KeyPress WebHost::wait_key() {
  // The keys arrive from the page while this sleeps; machine time runs on meanwhile.
  while (bios_keys_.empty()) time_.sleep_until(time_.steady_now() + kKeyPoll);
  const pc::KeyPress press = bios_keys_.front();
  bios_keys_.pop_front();
  return press;
}

void WebHost::video_mode_changed(std::uint8_t mode) {
  mode_ = mode;
  if (mode != kGraphicsMode) console_.clear();
  page_.show_mode(mode);
  show_console();
}

bool WebHost::open_audio(int rate, pc::AudioSource* source) {
  return page_.open_audio(rate, source);
}

void WebHost::close_audio() { page_.close_audio(); }

void WebHost::program_event(const pc::ProgramEvent& event) {
  if (event.kind == pc::ProgramEvent::Kind::enter) call_ = event.call;
  if (event.kind == pc::ProgramEvent::Kind::leave) call_ = 0;
}

}  // namespace halcyone::web
