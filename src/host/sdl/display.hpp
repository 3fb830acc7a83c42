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

#include "host/picture/frame_picture.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "pc/vga.hpp"

namespace halcyone::sdl {

inline constexpr const char* kWindowTitle = "HALCYONE";

// Whether SDL's video driver puts windows on a screen. With no display SDL falls back to drivers
// that draw into memory only; those count as a display only when asked for by name (`requested`
// is SDL_VIDEODRIVER, nullptr when unset).
bool shows_a_screen(const char* driver, const char* requested);

class Display {
 public:
  // How the picture reaches the window: through SDL's renderer, or, where that would be SDL's
  // software renderer, straight into the window's own surface (the same pixels, one copy fewer).
  enum class Path { best, renderer };

  // Opens the window; nullptr with SDL's reason in `error` when it cannot. SDL's video must be
  // initialised, and this is the main thread.
  static std::unique_ptr<Display> open(std::string& error, Path path = Path::best);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Draws the snapshot sharply scaled into its 4:3 place in the window (SharpScaler), when the
  // picture (video memory, the DAC, the mode) or the window changed since the last drawing, or
  // after invalidate(). True when it drew, and present() has something new to show.
  bool draw(const pc::VgaSnapshot& snapshot);
  // Shows what draw() made; waits for the vertical blank when the renderer syncs to it.
  void present();
  // The next draw() draws even an unchanged picture (the window was exposed).
  void invalidate() { stale_ = true; }

  void toggle_fullscreen();
  bool fullscreen() const { return fullscreen_; }
  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }
  SDL_Window* window() const { return window_; }
  // Whether the picture goes straight into the window's surface.
  bool direct() const { return direct_; }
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
  void show();  // the window on screen, once its renderer is settled
  void drop_texture();
  bool same_picture(const pc::VgaSnapshot& snapshot) const;
  void blank(const picture::Rect& place);  // a black picture where it cannot be drawn
  void draw_with_renderer(const picture::Rect& place, int w, int h);
  void draw_into(SDL_Surface& surface, const picture::Rect& place);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the scaled picture, copied 1:1 into its place
  int texture_w_ = 0, texture_h_ = 0;
  bool texture_current_ = false;    // holds the picture of drawn_
  bool direct_ = false;
  bool vsync_ = false;
  bool fullscreen_ = false;
  bool stale_ = true;
  int output_w_ = -1, output_h_ = -1;
  int max_texture_w_ = 0;
  int max_texture_h_ = 0;
  picture::SharpScaler scaler_;
  std::unique_ptr<pc::VgaSnapshot> drawn_ = std::make_unique<pc::VgaSnapshot>();
  std::unique_ptr<std::array<std::uint32_t, 64'000>> argb_ =
      std::make_unique<std::array<std::uint32_t, 64'000>>();
};

}  // namespace halcyone::sdl
