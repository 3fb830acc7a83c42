#include "host/sdl/display.hpp"

#include <SDL.h>

#include <algorithm>
#include <string_view>

namespace halcyone::sdl {

namespace {

// The largest 4:3 window of whole multiples of 320 x 240 that leaves a tenth of the desktop free.
void initial_size(int& w, int& h) {
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int k = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
  w = 320 * k;
  h = 240 * k;
}

}  // namespace

bool shows_a_screen(const char* driver, const char* requested) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  const bool in_memory = name == "offscreen" || name == "dummy" || name == "evdev";
  return !in_memory || (requested != nullptr && SDL_strcasecmp(requested, driver) == 0);
}

std::unique_ptr<Display> Display::open(std::string& error) {
  std::unique_ptr<Display> d(new Display());
  int w = 0, h = 0;
  initial_size(w, h);
  d->window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (d->window_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(d->window_, 320, 240);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  d->renderer_ = SDL_CreateRenderer(d->window_, -1,
                                    SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                        SDL_RENDERER_TARGETTEXTURE);
  if (d->renderer_ == nullptr) d->renderer_ = SDL_CreateRenderer(d->window_, -1, 0);
  if (d->renderer_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(d->renderer_, &info);
  d->targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  d->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  d->max_texture_w_ = info.max_texture_width;
  d->max_texture_h_ = info.max_texture_height;
  if (!d->make_textures(error)) return nullptr;
  SDL_RaiseWindow(d->window_);
  return d;
}

Display::~Display() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_ShowCursor(SDL_ENABLE);
}

bool Display::make_textures(std::string& error) {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  prescaled_ = nullptr;
  prescale_ = {};
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kScreenWidth, kScreenHeight);
  if (picture_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  return true;
}

void Display::rebuild() {
  std::string ignored;
  make_textures(ignored);
}

void Display::draw(const pc::VgaSnapshot& snapshot) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const Rect place = fit_4_3(w, h);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (picture_ == nullptr || place.w <= 0 || place.h <= 0) return;

  snapshot_to_argb(snapshot, *argb_);
  SDL_UpdateTexture(picture_, nullptr, argb_->data(), kScreenWidth * 4);

  SDL_Texture* shown = picture_;
  if (targets_) {
    const Prescale want = prescale_for(place.w, place.h, max_texture_w_, max_texture_h_);
    if (prescaled_ == nullptr || !(want == prescale_)) {
      if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_TARGET, kScreenWidth * want.x,
                                     kScreenHeight * want.y);
      prescale_ = want;
      if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = prescaled_;
    }
  }
  const SDL_Rect dst{place.x, place.y, place.w, place.h};
  SDL_RenderCopy(renderer_, shown, nullptr, &dst);
}

void Display::present() { SDL_RenderPresent(renderer_); }

void Display::toggle_fullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

int Display::refresh_hz() const {
  SDL_DisplayMode mode{};
  const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 60;
}

std::vector<std::uint32_t> Display::read_pixels(int& w, int& h) const {
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
  return pixels;
}

}  // namespace halcyone::sdl
