/*
 * Opens the window and draws VGA snapshots into it by one of two paths, settled in open(): an SDL
 * renderer with a streaming texture, or the window's own surface. draw() compares the snapshot
 * with the copy kept in drawn_; a new picture, a new output size or stale_ makes it paint the bars
 * and the picture from that copy. The result reaches the screen only when present() follows. The
 * later methods branch on direct_, and renderer_ is null while it is set, so the two must change
 * together.
 */
#include "host/sdl/display.hpp"

#include <SDL.h>

#include <algorithm>
#include <string_view>

namespace halcyone::sdl {

namespace {

// The largest 4:3 window of whole multiples of 320 x 240 that leaves a tenth of the desktop free.
void initial_size(int& w, int& h) {
  // The result of the query is not checked, so these values stand in when SDL knows no bounds.
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  // For 1920 x 1040 usable: 1728 / 320 gives 5 and 936 / 240 gives 3, so k is 3 and the window 960
  // x 720. The lower limit of 1 keeps a window on desktops too small for the rule.
  const int k = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
  w = 320 * k;
  h = 240 * k;
}

// Whether an OpenGL renderer is one of Mesa's rasterisers in software (llvmpipe, softpipe,
// swrast), as virtual machines and remote desktops have.
bool opengl_without_gpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // Six letters are compared so that "opengles" and "opengles2" count too.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::string_view(info.name).substr(0, 6) != "opengl") {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  // glGetString answers only with a current context; without one the question stays open and the
  // renderer is kept.
  if (get_string == nullptr || SDL_GL_GetCurrentContext() == nullptr) return false;
  const unsigned char* name = get_string(kGlRenderer);
  if (name == nullptr) return false;
  const std::string_view renderer_name(reinterpret_cast<const char*>(name));
  for (const std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer_name.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// "dummy" with nothing requested gives false, "dummy" requested as "DUMMY" gives true, and "x11"
// gives true whatever was requested.
bool shows_a_screen(const char* driver, const char* requested) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  const bool in_memory = name == "offscreen" || name == "dummy" || name == "evdev";
  return !in_memory || (requested != nullptr && SDL_strcasecmp(requested, driver) == 0);
}

// The early returns need no clean-up of their own: d's destructor releases whatever has been made
// so far.
std::unique_ptr<Display> Display::open(std::string& error, Path path) {
  std::unique_ptr<Display> d(new Display());
  int w = 0, h = 0;
  initial_size(w, h);
  // Hidden until the renderer is settled: trying OpenGL and falling back may make SDL replace the
  // window, and a window that flashes up and is gone again confuses window managers and scripts.
  d->window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (d->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(d->window_, 320, 240);
  // SDL reads this hint when a renderer is created, so it has to come before the first one.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // On X11 a software renderer's window goes out through shared memory as it is; SDL would
  // otherwise draw it once more through OpenGL, which without a GPU doubles the cost.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) {
    // At default priority the user's own setting, from the environment for instance, still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  }
  d->renderer_ =
      SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // A render driver chosen through the hint is kept, even if it draws in software.
  if (d->renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
      opengl_without_gpu(d->renderer_)) {
    // Drawing through a rasteriser in software costs several times what SDL's own software
    // renderer does for a picture that is only copied into place (and neither has a real vsync).
    SDL_DestroyRenderer(d->renderer_);
    d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  // Catches a failure of either attempt above and takes whatever renderer SDL can offer.
  if (d->renderer_ == nullptr) d->renderer_ = SDL_CreateRenderer(d->window_, -1, 0);
  if (d->renderer_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(d->renderer_, &info);
  if (path == Path::best && info.name != nullptr && std::string_view(info.name) == "software") {
    // SDL's software renderer would only copy the scaled picture into the window's surface.
    SDL_DestroyRenderer(d->renderer_);
    // Cleared at once, since the destructor would otherwise destroy it a second time after a
    // failure below.
    d->renderer_ = nullptr;
    // The scaler writes 32-bit 0xRRGGBB words straight into the surface, so only this layout will
    // do. With another one the software renderer comes back and converts.
    if (const SDL_Surface* surface = SDL_GetWindowSurface(d->window_);
        surface != nullptr && surface->format->BytesPerPixel == 4 &&
        surface->format->Rmask == 0xFF0000u && surface->format->Gmask == 0x00FF00u &&
        surface->format->Bmask == 0x0000FFu) {
      d->direct_ = true;
      d->show();
      return d;
    }
    d->renderer_ = SDL_CreateRenderer(d->window_, -1, SDL_RENDERER_SOFTWARE);
    if (d->renderer_ == nullptr) {
      error = SDL_GetError();
      return nullptr;
    }
    // The flags and limits read below must be those of the new renderer.
    SDL_GetRendererInfo(d->renderer_, &info);
  }
  d->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  d->max_texture_w_ = info.max_texture_width;
  d->max_texture_h_ = info.max_texture_height;
  d->show();
  return d;
}

void Display::show() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}

// The texture belongs to the renderer and the renderer to the window, hence this order. The cursor
// is SDL's global state, so a window closed in fullscreen has to bring it back.
Display::~Display() {
  drop_texture();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_ShowCursor(SDL_ENABLE);
}

void Display::drop_texture() {
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  picture_ = nullptr;
  texture_w_ = texture_h_ = 0;
  texture_current_ = false;
}

// Without stale_ an unchanged picture would make draw() return early and the lost texture would
// not be made again.
void Display::rebuild() {
  drop_texture();
  stale_ = true;
}

// Frame number and time are left out on purpose: a later refresh with the same contents needs no
// drawing.
bool Display::same_picture(const pc::VgaSnapshot& snapshot) const {
  return snapshot.mode == drawn_->mode && snapshot.pixels == drawn_->pixels &&
         snapshot.dac == drawn_->dac;
}

// Fills with the current draw colour, which draw_with_renderer() has set to black before it calls
// this.
void Display::blank(const picture::Rect& place) {
  const SDL_Rect r{place.x, place.y, place.w, place.h};
  SDL_RenderFillRect(renderer_, &r);
}

bool Display::draw(const pc::VgaSnapshot& snapshot) {
  // Fetched anew on each call, because a resize makes the earlier surface invalid.
  SDL_Surface* surface = direct_ ? SDL_GetWindowSurface(window_) : nullptr;
  // Nothing has been recorded yet, so the change is still seen by the next call.
  if (direct_ && surface == nullptr) return false;
  int w = 0, h = 0;
  if (surface != nullptr) {
    w = surface->w;
    h = surface->h;
  } else {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  }
  // The recorded size starts at -1 x -1, so the first call draws even a snapshot equal to the
  // empty drawn_.
  const bool resized = w != output_w_ || h != output_h_;
  const bool changed = !same_picture(snapshot);
  if (!resized && !changed && !stale_) return false;
  output_w_ = w;
  output_h_ = h;
  stale_ = false;
  if (changed) {
    drawn_->mode = snapshot.mode;
    drawn_->pixels = snapshot.pixels;
    drawn_->dac = snapshot.dac;
    // Only a new picture outdates the texture. After an expose the old one is copied again without
    // scaling, and a new size is caught in draw_with_renderer().
    texture_current_ = false;
  }
  const picture::Rect place = picture::fit_4_3(w, h);
  if (surface != nullptr) {
    draw_into(*surface, place);
  } else {
    draw_with_renderer(place, w, h);
  }
  return true;
}

void Display::draw_into(SDL_Surface& surface, const picture::Rect& place) {
  // Left, right, top, bottom. With an 800 x 600 place at x = 100 in a 1000 x 600 surface, the side
  // bars are 100 wide, the right one starting at 900, and the other two have no height and are
  // skipped.
  const SDL_Rect bars[] = {{0, 0, place.x, surface.h},
                           {place.x + place.w, 0, surface.w - place.x - place.w, surface.h},
                           {place.x, 0, place.w, place.y},
                           {place.x, place.y + place.h, place.w, surface.h - place.y - place.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(&surface, &bar, 0);
  }
  if (place.w <= 0 || place.h <= 0) return;
  if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0) return;
  scaler_.resize(place.w, place.h);
  picture::snapshot_to_argb(*drawn_, *argb_);
  // pitch counts bytes, and so does x * 4. With a pitch of 4000, a place at (100, 10) starts at
  // byte 40000 + 400.
  auto* corner = static_cast<std::uint8_t*>(surface.pixels) +
                 std::ptrdiff_t{place.y} * surface.pitch + std::ptrdiff_t{place.x} * 4;
  // The scaler takes its row step in pixels: the whole surface's, not the width of the place.
  scaler_.scale(*argb_, reinterpret_cast<std::uint32_t*>(corner), surface.pitch / 4);
  if (SDL_MUSTLOCK(&surface)) SDL_UnlockSurface(&surface);
}

void Display::draw_with_renderer(const picture::Rect& place, int w, int h) {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // A window too small to hold a picture is simply cleared to black.
  if (place.w <= 0 || place.h <= 0) {
    SDL_RenderClear(renderer_);
    return;
  }
  // The bars only: the picture covers the rest.
  const SDL_Rect bars[] = {{0, 0, place.x, h},
                           {place.x + place.w, 0, w - place.x - place.w, h},
                           {place.x, 0, place.w, place.y},
                           {place.x, place.y + place.h, place.w, h - place.y - place.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
  }

  // Scaled to the place itself; beyond the largest texture the renderer does the last step.
  const int tw = max_texture_w_ > 0 ? std::min(place.w, max_texture_w_) : place.w;
  // A limit of 0 means none is known. With a limit of 4096 a place of 5120 x 3840 gets a texture
  // of 4096 x 3840, which SDL_RenderCopy then stretches.
  const int th = max_texture_h_ > 0 ? std::min(place.h, max_texture_h_) : place.h;
  if (picture_ == nullptr || tw != texture_w_ || th != texture_h_) {
    drop_texture();
    // Opaque, in the window's usual format, so that putting it in place is a plain copy.
    picture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, tw, th);
    // picture_ stays null, so the next drawing tries to create it again.
    if (picture_ == nullptr) {
      blank(place);
      return;
    }
    SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
    texture_w_ = tw;
    texture_h_ = th;
    // At equal size each texel meets one pixel and nearest keeps it exact; a stretched texture is
    // smoothed instead.
    SDL_SetTextureScaleMode(picture_, tw == place.w && th == place.h ? SDL_ScaleModeNearest
                                                                     : SDL_ScaleModeLinear);
  }
  if (!texture_current_) {
    scaler_.resize(tw, th);
    picture::snapshot_to_argb(*drawn_, *argb_);
    void* pixels = nullptr;
    int pitch = 0;
    // On failure texture_current_ stays false, so the next drawing fills the texture again.
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) {
      blank(place);
      return;
    }
    scaler_.scale(*argb_, static_cast<std::uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(picture_);
    texture_current_ = true;
  }
  const SDL_Rect dst{place.x, place.y, place.w, place.h};
  SDL_RenderCopy(renderer_, picture_, nullptr, &dst);
}

void Display::present() {
  if (direct_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_RenderPresent(renderer_);
  }
}

// The new window size needs no handling here: draw() notices it by itself.
void Display::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

// The result is above zero in every case, so callers may divide by it.
int Display::refresh_hz() const {
  SDL_DisplayMode mode{};
  const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 60;
}

// Through a renderer, call this between draw() and present(): SDL leaves the back buffer undefined
// once it has been presented.
std::vector<std::uint32_t> Display::read_pixels(int& w, int& h) const {
  if (direct_) {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // Without a surface the size is 0 x 0, the loops do not run and the result is empty.
    w = surface != nullptr ? surface->w : 0;
    h = surface != nullptr ? surface->h : 0;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const std::uint8_t*>(surface->pixels) + std::ptrdiff_t{y} * surface->pitch);
      for (int x = 0; x < w; ++x) {
        // The surface's top byte carries no colour, so it is set to opaque.
        pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = row[x] | 0xFF000000u;
      }
    }
    return pixels;
  }
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
  return pixels;
}

}  // namespace halcyone::sdl
