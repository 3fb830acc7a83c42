#pragma once
// A lost display: the window destroyed by another client, or the X server gone. Xlib's own
// handlers print and call exit() from inside the library; these put the terminal back, say so
// in one line and end the process with status 1.
namespace halcyone::sdl {

// Installs the handlers in the Xlib that SDL's X11 driver has loaded; nothing under any other
// video driver.
void catch_display_loss();

}  // namespace halcyone::sdl
