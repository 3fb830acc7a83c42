/*
 * Reads the command line from left to right into a ParsedWindowOptions and stops at the first
 * help, version or error, keeping what was set before it. The window's own log path is stored
 * here, and the other options with a value go to realtime::take_option, which reports a bad value
 * through the same error string.
 */
#include "host/sdl/window_options.hpp"


namespace halcyone::sdl {

std::string_view window_usage() {
  return "usage: halcyone.exe [options]\n"
         "Plays the demo in real time: the setup in this terminal, then a window with music.\n"
         "  --keys STRING            characters for the setup's key waits, in order, as\n"
         "                           halcyone-render --keys takes them\n"
         "  --record FILE            the run's inputs (keys with their machine times, the end),\n"
         "                           for halcyone-render --replay FILE\n"
         "  --frame-log FILE         one line a refresh, as halcyone-render --frame-log writes\n"
         "  --start SECONDS          after the setup, run unpaced and unshown up to this machine\n"
         "                           time, then play on in real time\n"
         "  --presentation-log FILE  one line a picture shown: wall ns, refresh, machine ns,\n"
         "                           pacing clock ns\n"
         "  --version                the version\n"
         "  --help                   this text\n"
         "In the window: Alt+Enter or F11 fullscreen, F12 a screenshot; in the credits Esc ends,\n"
         "Space held holds the text, L asks for a closing line. The viewer's controls:\n";
}

ParsedWindowOptions parse_window_options(std::span<const std::string_view> args) {
  ParsedWindowOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (name == "--version") {
      parsed.version = true;
      return parsed;
    }
    // A new option with a value has to be named here too, or it is refused before take_option sees
    // it. As this comes before the test for a value, an unknown name at the end is reported as
    // unknown.
    if (name != "--keys" && name != "--record" && name != "--frame-log" && name != "--start" &&
        name != "--presentation-log") {
      parsed.error = std::string(name) + ": unknown option";
      return parsed;
    }
    if (i + 1 >= args.size()) {
      parsed.error = std::string(name) + ": needs a value";
      return parsed;
    }
    // The next argument is the value whatever it looks like: in "--record --help" the second word
    // is passed on as the value of --record and does not ask for help.
    const std::string_view value = args[i + 1];
    if (name == "--presentation-log") {
      if (value.empty()) parsed.error = "--presentation-log: needs a value";
      parsed.options.presentation_log = value;
    } else {
      realtime::take_option(parsed.options.run, name, value, parsed.error);
    }
    if (!parsed.error.empty()) return parsed;
    // Steps over the value; the loop's own increment then reaches the next name.
    ++i;
  }
  return parsed;
}

}  // namespace halcyone::sdl
