#include "host/web/web_host.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace halcyone::web {
namespace {

// The page's clock: a sleep jumps to its end, after running what the test put there (a key the
// page delivers meanwhile, a hidden page that stalls).
class PageTime final : public realtime::TimeSource {
 public:
  pc::Nanos steady_now() override { return now_; }
  bool sleep_until(pc::Nanos t) override {
    ++sleeps;
    if (t > now_) now_ = t;
    if (during_sleep) during_sleep();
    return false;
  }
  void pass(pc::Nanos d) { now_ += d; }
  std::function<void()> during_sleep;
  int sleeps = 0;

 private:
  pc::Nanos now_ = 1'000'000'000;
};

class FakePage final : public BrowserPage {
 public:
  void show_text(std::string_view screen, int row, int column) override {
    text = screen;
    cursor = {row, column};
  }
  void show_mode(std::uint8_t m) override { modes.push_back(m); }
  bool open_audio(int rate, realtime::AudioRing&) override {
    opened_rate = rate;
    return audio;
  }
  void close_audio() override { ++closes; }

  std::string text;
  std::pair<int, int> cursor;
  std::vector<int> modes;
  int opened_rate = 0;
  bool audio = true;
  int closes = 0;
};

struct Machine {
  FakePage page;
  PageTime time;
  WebSurroundings surroundings{page, time};
  realtime::RealTimeHost host{surroundings, time, kPageAudioLead, kPageAudioRingFrames};
  pc::Pc pc{pc::MachineProfile{}, host};
  Machine() {
    surroundings.attach(&host);
    host.attach(&pc);
    host.start_clock();
  }
};

TEST(WebSurroundings, TextModeKeysReachTheBiosWaitInOrderAndItSleepsUntilOneComes) {
  Machine m;
  m.surroundings.key("ShiftLeft", "Shift", true);  // not a key of its own for the BIOS
  m.surroundings.key("Digit1", "1", true);
  m.surroundings.key("Digit1", "1", false);
  int polls = 0;
  m.time.during_sleep = [&] {
    if (++polls == 3) m.surroundings.key("Numpad4", "4", true);
  };
  const auto first = m.pc.bios_wait_key();
  EXPECT_EQ(first.ascii, '1');
  EXPECT_EQ(first.scan, 0x02);
  EXPECT_EQ(m.time.sleeps, 0);
  const auto second = m.pc.bios_wait_key();
  EXPECT_EQ(second.ascii, '4');
  EXPECT_EQ(second.scan, 0x4B);
  EXPECT_EQ(polls, 3);
  // Machine time ran on through the wait, as the PC's timer does.
  EXPECT_EQ(m.pc.now(), 3 * WebSurroundings::kKeyPoll);
}

TEST(WebSurroundings, GraphicsKeysReachTheKeyboardControllerAsPressAndRelease) {
  Machine m;
  m.pc.bios_set_video_mode(0x13);
  EXPECT_EQ(m.page.modes, std::vector<int>{0x13});
  // Each key reaches the controller at the next step of the clock.
  m.surroundings.key("Escape", "Escape", true);
  m.pc.spend(1);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x01);
  m.surroundings.key("Escape", "Escape", false);
  m.pc.spend(1);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x81);
  m.surroundings.key("ArrowUp", "ArrowUp", true);
  m.pc.spend(1);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0xE0);  // the controller keeps every code until read
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x48);
  m.surroundings.key("Space", " ", true);
  m.pc.spend(1);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x39);
  // Nothing of it waits for the BIOS when the text mode comes back.
  m.pc.bios_set_video_mode(0x03);
  m.surroundings.key("KeyL", "l", true);
  EXPECT_EQ(m.pc.bios_wait_key().ascii, 'l');
}

TEST(WebSurroundings, TheConsoleIsThePagesTextScreenAndTheModeClearsIt) {
  Machine m;
  m.pc.dos_print("\r\nSelect: $never shown");
  EXPECT_EQ(m.page.text.substr(81, 8), "Select: ");
  EXPECT_EQ(m.page.text.size(), 25u * 81 - 1);
  EXPECT_EQ(m.page.cursor, std::make_pair(1, 8));
  m.pc.bios_set_video_mode(0x13);
  m.pc.bios_set_video_mode(0x03);
  EXPECT_EQ(m.page.text.find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(m.page.cursor, std::make_pair(0, 0));
}

TEST(WebSurroundings, TheMusicOpensOnThePageAtTheReplayRate) {
  Machine m;
  struct Silence final : pc::AudioSource {
    void render(std::span<std::int16_t> out) override { std::fill(out.begin(), out.end(), 0); }
  } source;
  EXPECT_TRUE(m.pc.open_audio(22'000, &source));
  EXPECT_EQ(m.page.opened_rate, 22'000);
  m.pc.close_audio();
  EXPECT_EQ(m.page.closes, 1);
  m.page.audio = false;  // a page without Web Audio
  EXPECT_FALSE(m.pc.open_audio(10'000, &source));
}

TEST(WebSurroundings, BackToBackRetraceWaitsMeetTheirWindowsThoughTheBrowserWakesLate) {
  Machine m;
  m.time.during_sleep = [&] { m.time.pass(5'500'000); };  // far past the 64 us window
  const auto wait_retrace = [&] {
    while ((m.pc.in8(pc::kInputStatusPort) & pc::kRetraceBit) == 0) {
    }
  };
  for (int step = 0; step < 10; ++step) {
    wait_retrace();
    EXPECT_EQ(m.pc.now(), pc::retrace_start(step)) << step;  // never moved by a late wake
    const auto refresh = m.pc.refreshes();
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(m.pc.refreshes(), refresh) << step;  // three waits, one retrace
    m.pc.spend(768'000);                           // the step's palette
  }
  EXPECT_EQ(m.pc.refreshes(), 10);
}

TEST(WebSurroundings, AHiddenPageResumesWhereItWasWithoutABurstOfRefreshes) {
  Machine m;
  m.pc.spend(1'000'000'000);
  const auto before = m.pc.refreshes();
  // The page is hidden for a minute inside the next retrace wait.
  m.time.during_sleep = [&] {
    m.time.pass(60'000'000'000);
    m.time.during_sleep = nullptr;
  };
  m.pc.spend(14'000'000);
  m.pc.spend(14'000'000);
  EXPECT_EQ(m.pc.now(), 1'028'000'000);
  EXPECT_LE(m.pc.refreshes() - before, 2);
  EXPECT_EQ(m.host.clock().stalls(), 1);
}

}  // namespace
}  // namespace halcyone::web
