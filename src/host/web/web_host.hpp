#pragma once
// Where the page's real-time host runs: the page's text screen as the console, the page's keys for
// the BIOS key wait (text mode) and the keyboard controller (mode 13h), and the page's audio. The
// pacing, the sound's queue, the refreshes and the recording are the real-time host's, shared with
// the window. The page itself (canvas, Web Audio, events) is behind BrowserPage, so that all of
// this also runs in a test without a browser.
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "host/realtime/realtime_host.hpp"
#include "host/web/text_console.hpp"

namespace halcyone::web {

class BrowserPage {
 public:
  virtual ~BrowserPage() = default;
  // The text screen changed: 25 lines of 80 characters, and the cursor's place.
  virtual void show_text(std::string_view screen, int row, int column) = 0;
  // The mode the VGA was set to: 3 shows the text screen, 13h the canvas.
  virtual void show_mode(std::uint8_t mode) = 0;
  // Plays what `ring` holds at `rate` frames a second; false when the page has no audio.
  virtual bool open_audio(int rate, realtime::AudioRing& ring) = 0;
  virtual void close_audio() = 0;
};

// The page keeps more sound queued than the window: its audio callback and the program share the
// page's one thread, and its timers wake late.
inline constexpr pc::Nanos kPageAudioLead = 160'000'000;
inline constexpr std::size_t kPageAudioRingFrames = 16'384;

class WebSurroundings final : public realtime::Surroundings {
 public:
  // While the BIOS waits for a key, the page looks for one this often.
  static constexpr pc::Nanos kKeyPoll = 10'000'000;

  WebSurroundings(BrowserPage& page, realtime::TimeSource& time);
  void attach(realtime::RealTimeHost* host) { host_ = host; }

  // A key of the page went down or up: KeyboardEvent.code and .key.
  void key(std::string_view code, std::string_view key, bool pressed);
  std::uint8_t mode() const { return mode_; }

  void console_write(std::string_view bytes) override;
  std::optional<pc::KeyPress> next_key() override;
  void video_mode_changed(std::uint8_t mode) override;
  bool open_audio(int rate, realtime::AudioRing& ring) override;
  void close_audio() override;
  std::optional<int> stop_requested() override { return std::nullopt; }
  void breathe() override {
    if (breathe_) breathe_();
  }
  void set_breather(std::function<void()> breathe) { breathe_ = std::move(breathe); }

 private:
  void show_console();

  BrowserPage& page_;
  realtime::TimeSource& time_;
  TextConsole console_;
  std::deque<pc::KeyPress> bios_keys_;
  realtime::RealTimeHost* host_ = nullptr;
  std::uint8_t mode_ = 3;
  std::function<void()> breathe_;
};

}  // namespace halcyone::web
