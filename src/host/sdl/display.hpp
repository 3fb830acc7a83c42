#pragma once
// The window of mode 13h: the VGA's picture at 4:3, sharp, centred between black bars, resizable,
// presented at the host's refresh with vsync; desktop fullscreen on request.
#include <SDL_render.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/picture.hpp"
#include "pc/vga.hpp"

namespace halcyone::sdl {

inline constexpr const char* kWindowTitle = "HALCYONE";

// Whether SDL's video driver puts windows on a screen. With no display SDL falls back to drivers
// that draw into memory only; those count as a display only when asked for by name (`requested`
// is SDL_VIDEODRIVER, nullptr when unset).
bool shows_a_screen(const char* driver, const char* requested);

class Display {
 public:
  // Opens the window; nullptr with SDL's reason in `error` when it cannot. SDL's video must be
  // initialised, and this is the main thread.
  static std::unique_ptr<Display> open(std::string& error);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Draws the snapshot: the picture blown up by whole numbers without smoothing, then smoothed
  // into its 4:3 place in the window.
  void draw(const pc::VgaSnapshot& snapshot);
  // Shows what draw() made; waits for the vertical blank when the renderer syncs to it.
  void present();

  void toggle_fullscreen();
  bool fullscreen() const { return fullscreen_; }
  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }
  SDL_Window* window() const { return window_; }
  // Whether present() waits for the display's vertical blank.
  bool vsync() const { return vsync_; }
  // The display's refresh rate (60 when it does not say).
  int refresh_hz() const;
  // After the renderer lost its textures (a device or target reset).
  void rebuild();

  // What draw() made, as 0xFFRRGGBB rows of the renderer's output size.
  std::vector<std::uint32_t> read_pixels(int& w, int& h) const;

 private:
  Display() = default;
  bool make_textures(std::string& error);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;   // 320 x 200, nearest
  SDL_Texture* prescaled_ = nullptr; // the whole-number blow-up, smoothed when drawn
  Prescale prescale_{};
  bool targets_ = false;
  bool vsync_ = false;
  bool fullscreen_ = false;
  int max_texture_w_ = 0;
  int max_texture_h_ = 0;
  std::unique_ptr<std::array<std::uint32_t, 64'000>> argb_ =
      std::make_unique<std::array<std::uint32_t, 64'000>>();
};

}  // namespace halcyone::sdl
