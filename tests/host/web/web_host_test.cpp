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
  bool open_audio(int rate, pc::AudioSource* source) override {
    opened_rate = rate;
    return source != nullptr && audio;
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
  WebHost host{page, time};
  pc::Pc pc{pc::MachineProfile{}, host};
  Machine() { host.attach(&pc); }
};

TEST(WebHost, TextModeKeysReachTheBiosWaitInOrderAndItSleepsUntilOneComes) {
  Machine m;
  m.host.key("ShiftLeft", "Shift", true);  // not a key of its own for the BIOS
  m.host.key("Digit1", "1", true);
  m.host.key("Digit1", "1", false);
  int polls = 0;
  m.time.during_sleep = [&] {
    if (++polls == 3) m.host.key("Numpad4", "4", true);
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
  EXPECT_EQ(m.host.real_now(), 3 * WebHost::kKeyPoll);
}

TEST(WebHost, GraphicsKeysReachTheKeyboardControllerAsPressAndRelease) {
  Machine m;
  m.pc.bios_set_video_mode(0x13);
  EXPECT_EQ(m.page.modes, std::vector<int>{0x13});
  m.host.key("Escape", "Escape", true);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x01);
  m.host.key("Escape", "Escape", false);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x81);
  m.host.key("ArrowUp", "ArrowUp", true);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0xE0);  // the controller keeps every code until read
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x48);
  m.host.key("Space", " ", true);
  EXPECT_EQ(m.pc.in8(pc::kKeyboardDataPort), 0x39);
  // Nothing of it waits for the BIOS when the text mode comes back.
  m.pc.bios_set_video_mode(0x03);
  m.host.key("KeyL", "l", true);
  EXPECT_EQ(m.pc.bios_wait_key().ascii, 'l');
}

TEST(WebHost, TheConsoleIsThePagesTextScreenAndTheModeClearsIt) {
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

TEST(WebHost, TheMusicOpensOnThePageAtTheReplayRate) {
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

TEST(WebHost, BackToBackRetraceWaitsMeetOneWindowThoughTheBrowserWakesLate) {
  Machine m;
  m.time.during_sleep = [&] { m.time.pass(1'500'000); };
  const auto wait_retrace = [&] {
    while ((m.pc.in8(pc::kInputStatusPort) & pc::kRetraceBit) == 0) {
    }
  };
  for (int step = 0; step < 10; ++step) {
    wait_retrace();
    const auto refresh = m.pc.refreshes();
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(m.pc.refreshes(), refresh) << step;  // three waits, one retrace
    m.pc.spend(768'000);                           // the step's palette
  }
  EXPECT_EQ(m.pc.refreshes(), 10);
  // Later than the slack, machine time follows the page's clock.
  m.time.during_sleep = [&] { m.time.pass(WebHost::kWakeSlack + 1); };
  const auto before = m.pc.now();
  m.pc.spend(10'000'000);
  EXPECT_EQ(m.pc.now(), before + 10'000'000 + WebHost::kWakeSlack + 1);
}

TEST(WebHost, AHiddenPageResumesWhereItWasWithoutABurstOfRefreshes) {
  Machine m;
  m.pc.spend(1'000'000'000);
  const auto before = m.pc.refreshes();
  // The page is hidden for a minute inside the next retrace wait.
  m.time.during_sleep = [&] {
    m.time.pass(60'000'000'000);
    m.time.during_sleep = nullptr;
  };
  m.pc.spend(14'000'000);
  EXPECT_EQ(m.pc.now(), 1'014'000'000);
  EXPECT_LE(m.pc.refreshes() - before, 1);
  EXPECT_EQ(m.host.clock().stalls(), 1);
}

}  // namespace
}  // namespace halcyone::web
