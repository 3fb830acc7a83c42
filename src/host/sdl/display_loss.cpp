#include "host/sdl/display_loss.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "host/common/signal_watch.hpp"

namespace halcyone::sdl {

namespace {

constexpr int kLostStatus = 1;
// X's error codes for a window, or what is drawn into it, that is gone.
constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;

[[noreturn]] void leave(const char* line) {
  host::SignalWatch::restore_terminal_now();
  const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
  (void)written;
  // Not exit(): the program's thread still runs, and the static objects must not go under it.
  ::_exit(kLostStatus);
}

extern "C" int on_io_error(Display*) { leave("\r\nhalcyone: the display went away\n"); }

// Whichever request fails first (a slower build draws once more before it asks about the window),
// the window is no longer ours to show.
extern "C" int on_error(Display*, XErrorEvent* event) {
  if (event->error_code == kBadWindow || event->error_code == kBadDrawable) {
    leave("\r\nhalcyone: the display went away (the window is gone)\n");
  }
  leave("\r\nhalcyone: the display went away (an X protocol error)\n");
}

}  // namespace

void catch_display_loss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  // SDL loads Xlib itself; the handlers go into that copy, without linking it here.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using ErrorSetter = XErrorHandler (*)(XErrorHandler);
  using IoErrorSetter = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto set = reinterpret_cast<ErrorSetter>(::dlsym(xlib, "XSetErrorHandler"))) set(on_error);
  if (auto set = reinterpret_cast<IoErrorSetter>(::dlsym(xlib, "XSetIOErrorHandler"))) {
    set(on_io_error);
  }
  ::dlclose(xlib);  // SDL still holds it
}

}  // namespace halcyone::sdl
