#pragma once
// The real-time host of the browser page, as the simulated PC sees it: the shared real-time
// clock over the page's time, the page's text screen as the console, the page's keys for the BIOS
// key wait (text mode) and the keyboard controller (mode 13h), and the page's audio. The page
// itself (canvas, Web Audio, events) is behind BrowserPage, so that all of this also runs in a
// test without a browser.
#include <cstdint>
#include <deque>
#include <string_view>

#include "host/realtime/real_time_clock.hpp"
#include "host/web/text_console.hpp"
#include "pc/pc.hpp"

namespace halcyone::web {

class BrowserPage {
 public:
  virtual ~BrowserPage() = default;
  // The text screen changed: 25 lines of 80 characters, and the cursor's place.
  virtual void show_text(std::string_view screen, int row, int column) = 0;
  // The mode the VGA was set to: 3 shows the text screen, 13h the canvas.
  virtual void show_mode(std::uint8_t mode) = 0;
  // Plays `source` at `rate` frames a second; false when the page has no audio.
  virtual bool open_audio(int rate, pc::AudioSource* source) = 0;
  virtual void close_audio() = 0;
};

class WebHost final : public pc::Host {
 public:
  // While the BIOS waits for a key, the host looks for one this often.
  static constexpr pc::Nanos kKeyPoll = 10'000'000;
  // A browser's timer wakes a millisecond or so late. A wait that ends no later than this past
  // its time ends on its time: the machine goes on from there, real time is that little ahead and
  // the next wait sleeps it off. So back-to-back retrace waits still meet the same 64 us window,
  // as the program's fades expect.
  static constexpr pc::Nanos kWakeSlack = 4'000'000;

  WebHost(BrowserPage& page, realtime::TimeSource& time);
  void attach(pc::Pc* pc) { pc_ = pc; }

  // A key of the page went down or up: KeyboardEvent.code and .key.
  void key(std::string_view code, std::string_view key, bool pressed);
  std::uint8_t mode() const { return mode_; }
  // The effect call running (1..15), 0 between them.
  int current_call() const { return call_; }
  const realtime::RealTimeClock& clock() const { return clock_; }

  bool real_time() const override { return true; }
  pc::Nanos real_now() const override;
  void wait_until(pc::Nanos machine_time) override;
  void console_write(std::string_view bytes) override;
  pc::KeyPress wait_key() override;
  void video_mode_changed(std::uint8_t mode) override;
  bool pulls_audio() const override { return true; }
  bool open_audio(int rate, pc::AudioSource* source) override;
  void close_audio() override;
  void program_event(const pc::ProgramEvent& event) override;

 private:
  void show_console();

  BrowserPage& page_;
  realtime::TimeSource& time_;
  mutable realtime::RealTimeClock clock_;
  TextConsole console_;
  std::deque<pc::KeyPress> bios_keys_;
  pc::Pc* pc_ = nullptr;
  std::uint8_t mode_ = 3;
  int call_ = 0;
  pc::Nanos asked_ = 0;  // the time the last wait was for
};

}  // namespace halcyone::web
