#include "host/sdl/display.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

namespace halcyone::sdl {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

TEST(ShowsAScreen, DriversThatDrawIntoMemoryOnlyWhenAskedFor) {
  struct Case {
    const char* driver;
    const char* requested;
    bool screen;
  };
  const Case cases[] = {
      {"x11", nullptr, true},          {"wayland", "x11", true},
      {"KMSDRM", nullptr, true},       {"offscreen", nullptr, false},  // SDL's last resort
      {"dummy", "x11", false},         {"dummy", "dummy", true},
      {"offscreen", "OFFSCREEN", true}, {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shows_a_screen(c.driver, c.requested), c.screen)
        << (c.driver ? c.driver : "none") << " / " << (c.requested ? c.requested : "unset");
  }
}

// SDL's dummy video: a real window surface and renderer without a screen. Each test runs on
// both ways to the window: straight into its surface, and through SDL's renderer.
class DisplayTest : public ::testing::TestWithParam<Display::Path> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::string error;
    display = Display::open(error, GetParam());
    ASSERT_TRUE(display) << error;
    ASSERT_EQ(display->direct(), GetParam() == Display::Path::best);
    snapshot->mode = 0x13;
    snapshot->dac[1 * 3] = 63;      // colour 1: red
    snapshot->dac[2 * 3 + 2] = 63;  // colour 2: blue
  }
  void TearDown() override {
    display.reset();
    SDL_Quit();
  }
  void resize(int w, int h) {
    SDL_SetWindowSize(display->window(), w, h);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Draws and reads back; w x h is the renderer's output.
  std::vector<std::uint32_t> draw(int& w, int& h) {
    display->draw(*snapshot);
    return display->read_pixels(w, h);
  }
  void fill(std::uint8_t left, std::uint8_t right) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) snapshot->pixels[std::size_t(y) * 320 + x] = x < 160 ? left : right;
    }
  }

  std::unique_ptr<Display> display;
  std::unique_ptr<pc::VgaSnapshot> snapshot = std::make_unique<pc::VgaSnapshot>();
};

TEST_P(DisplayTest, OpensTitledAt43) {
  EXPECT_STREQ(SDL_GetWindowTitle(display->window()), "HALCYONE");
  int w = 0, h = 0;
  SDL_GetWindowSize(display->window(), &w, &h);
  EXPECT_EQ(w * 3, h * 4);
  EXPECT_EQ(w % 320, 0);
}

// The picture fills exactly the 4:3 rectangle; everything around it is black.
TEST_P(DisplayTest, PictureAt43BetweenBlackBars) {
  fill(1, 2);
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{1000, 500}, Case{600, 900}, Case{640, 480}}) {
    resize(c.w, c.h);
    int w = 0, h = 0;
    const auto px = draw(w, h);
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    const picture::Rect r = picture::fit_4_3(w, h);
    auto at = [&](int x, int y) { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    const int mid_y = r.y + r.h / 2;
    const int mid_x = r.x + r.w / 2;
    EXPECT_EQ(at(r.x + 2, mid_y), kRed) << c.w << "x" << c.h;
    EXPECT_EQ(at(r.x + r.w - 3, mid_y), kBlue) << c.w << "x" << c.h;
    EXPECT_EQ(at(r.x + r.w / 4, r.y + 1), kRed);
    EXPECT_EQ(at(r.x + r.w / 4, r.y + r.h - 2), kRed);
    if (r.x > 0) {
      EXPECT_EQ(at(r.x - 1, mid_y), kBlack);
      EXPECT_EQ(at(r.x + r.w, mid_y), kBlack);
    }
    if (r.y > 0) {
      EXPECT_EQ(at(mid_x, r.y - 1), kBlack);
      EXPECT_EQ(at(mid_x, r.y + r.h), kBlack);
    }
  }
}

// Each VGA pixel stays a crisp block: with single-pixel stripes most of the window shows the
// stripes' pure colours, where smoothing the picture itself would blend nearly all of it.
TEST_P(DisplayTest, StaysSharpAtAnyScale) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      snapshot->pixels[std::size_t(y) * 320 + x] = static_cast<std::uint8_t>(((x + y) & 1) + 1);
    }
  }
  for (const auto& [cw, ch] : {std::pair{1100, 800}, std::pair{1500, 1000}}) {
    resize(cw, ch);
    int w = 0, h = 0;
    const auto px = draw(w, h);
    const picture::Rect r = picture::fit_4_3(w, h);
    std::size_t pure = 0, all = 0;
    for (int y = r.y; y < r.y + r.h; y += 7) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        const std::uint32_t p = px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        pure += (p == kRed || p == kBlue) ? 1 : 0;
        ++all;
      }
    }
    EXPECT_GT(pure * 2, all) << cw << "x" << ch << ": " << pure << " of " << all;
  }
}

// A picture is scaled and drawn once; the same picture again costs nothing until the video
// memory, the DAC, the mode or the window changes, or the window was exposed.
TEST_P(DisplayTest, DrawsOnlyWhatChanged) {
  fill(1, 2);
  EXPECT_TRUE(display->draw(*snapshot));
  EXPECT_FALSE(display->draw(*snapshot));
  snapshot->frame += 1;  // a new refresh of the same picture
  snapshot->time += 14'268'000;
  EXPECT_FALSE(display->draw(*snapshot));
  snapshot->pixels[12'345] = 3;
  EXPECT_TRUE(display->draw(*snapshot));
  EXPECT_FALSE(display->draw(*snapshot));
  snapshot->dac[3 * 3] = 20;
  EXPECT_TRUE(display->draw(*snapshot));
  snapshot->mode = 3;
  EXPECT_TRUE(display->draw(*snapshot));
  snapshot->mode = 0x13;
  EXPECT_TRUE(display->draw(*snapshot));
  resize(800, 600);
  EXPECT_TRUE(display->draw(*snapshot));
  EXPECT_FALSE(display->draw(*snapshot));
  display->invalidate();
  int w = 0, h = 0;
  const auto px = draw(w, h);  // drawn again in full, not left to whatever the buffer held
  EXPECT_EQ(px[std::size_t(h / 2) * std::size_t(w) + 10], kRed);
  display->rebuild();
  EXPECT_TRUE(display->draw(*snapshot));
}

TEST_P(DisplayTest, TextModeIsBlack) {
  fill(1, 1);
  snapshot->mode = 3;
  int w = 0, h = 0;
  const auto px = draw(w, h);
  for (const std::uint32_t p : px) ASSERT_EQ(p, kBlack);
}

TEST_P(DisplayTest, FullscreenToggles) {
  EXPECT_FALSE(display->fullscreen());
  display->toggle_fullscreen();
  EXPECT_TRUE(display->fullscreen());
  EXPECT_NE(SDL_GetWindowFlags(display->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  display->toggle_fullscreen();
  EXPECT_EQ(SDL_GetWindowFlags(display->window()) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

INSTANTIATE_TEST_SUITE_P(Paths, DisplayTest,
                         ::testing::Values(Display::Path::best, Display::Path::renderer),
                         [](const auto& info) {
                           return info.param == Display::Path::best ? "Surface" : "Renderer";
                         });

}  // namespace
}  // namespace halcyone::sdl
