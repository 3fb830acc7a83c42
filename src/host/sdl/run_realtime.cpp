#include "host/sdl/run_realtime.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host/common/signal_watch.hpp"
#include "host/sdl/audio_output.hpp"
#include "host/sdl/display.hpp"
#include "host/sdl/display_loss.hpp"
#include "host/sdl/picture.hpp"
#include "host/sdl/sdl_host.hpp"
#include "host/sdl/stop_control.hpp"
#include "host/sdl/terminal.hpp"
#include "host/sdl/window_keys.hpp"

namespace halcyone::sdl {

namespace {

constexpr std::uint8_t kGraphicsMode = 0x13;
constexpr std::uint8_t kVgaColourDisplay = 8;
constexpr int kWindowClosedStatus = 0;
constexpr int kInterruptStatus = 128 + SIGINT;
constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 64;
constexpr auto kIdleWait = std::chrono::milliseconds(20);

// Machine seconds as the user gave them: "362", "362.5".
std::string seconds_text(pc::Nanos t) {
  std::string text = std::to_string(t / 1'000'000'000);
  if (const pc::Nanos rest = t % 1'000'000'000; rest != 0) {
    std::string fraction = std::to_string(1'000'000'000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

pc::Nanos steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A message of the host's own, on a line of its own.
void say(ConsoleLine& console, const std::string& line) {
  console.end_line();
  write_all(STDERR_FILENO, line + "\n");
}

// Runs a probe of the machine with standard error closed off: where there is no display or no
// audio device, the libraries behind SDL complain there as they look, and the program's own
// messages say it better.
template <typename Probe>
bool quietly(Probe probe) {
  std::fflush(stderr);
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool redirected = saved >= 0 && quiet >= 0 && dup2(quiet, STDERR_FILENO) >= 0;
  const bool found = probe();
  std::fflush(stderr);
  if (redirected) dup2(saved, STDERR_FILENO);
  if (quiet >= 0) ::close(quiet);
  if (saved >= 0) ::close(saved);
  return found;
}

// Everything the main thread does while the program runs.
class MainLoop {
 public:
  MainLoop(realtime::RealTimeHost& host, StopControl& stop, host::SignalWatch& signals,
           AudioOutput& audio, ConsoleLine& console, bool video, Uint32 wake_event,
           const std::atomic<int>& wanted_mode, const std::atomic<bool>& finished,
           std::ofstream* presentation_log, std::optional<pc::Nanos> later_start)
      : host_(host),
        console_(console),
        stop_(stop),
        signals_(signals),
        audio_(audio),
        video_(video),
        wake_event_(wake_event),
        wanted_mode_(wanted_mode),
        finished_(finished),
        presentation_log_(presentation_log),
        later_start_(later_start.has_value()),
        start_text_(later_start ? seconds_text(*later_start) : std::string()) {}

  void run() {
    while (!finished_.load()) {
      if (const int signal = signals_.pending()) stop_now(128 + signal);
      if (later_start_ && host_.live()) {
        later_start_ = false;
        say(console_, "halcyone: playing on in real time from " + start_text_ + " s");
      }
      follow_mode();
      if (!display_) {
        wait_idle();
        continue;
      }
      SDL_Event event;
      while (display_ && SDL_PollEvent(&event)) handle(event);
      if (!display_) continue;
      show_title();
      // The latest refresh that is due on the pacing clock: the program runs a little ahead.
      const bool due = host_.take_picture(*shown_);
      if (due || redraw_) {
        redraw_ = false;
        if (display_->draw(*shown_)) {
          display_->present();
          if (due) log_presented();
          pace();
          continue;
        }
      }
      // Nothing new to show: wait for events until the next refresh is due.
      if (SDL_WaitEventTimeout(&event, wait_ms()) != 0) handle(event);
    }
  }

  // Ends the run at once: the window and the sound go now, the program unwinds on its own thread.
  void stop_now(int status) {
    stop_.request(status);
    if (stopping_) return;
    stopping_ = true;
    // The sound first: it stops at once, and the queue the program no longer fills is not
    // counted as running dry while the window closes.
    audio_.shutdown();
    display_.reset();
  }

  void close() { display_.reset(); }

 private:
  void log_presented() {
    if (presentation_log_ == nullptr) return;
    *presentation_log_ << steady_ns() << '\t' << shown_->frame << '\t' << shown_->time << '\t'
                       << host_.clock().now() << '\n' << std::flush;  // read while it plays
  }

  // Until the next refresh is due on the pacing clock: the earliest one the program drew ahead,
  // or, when it has drawn none yet, one refresh period after the one shown. Paused, the clock
  // stands, and a step's refresh is looked for now and then.
  int wait_ms() const {
    constexpr pc::Nanos kPeriod = pc::refresh_start(1);
    constexpr int kPausedLookMs = 10;
    constexpr int kLongestMs = 100;
    if (host_.paused()) return kPausedLookMs;
    const pc::Nanos now = host_.clock().now();
    const pc::Nanos due = host_.next_refresh_after(now).value_or(std::max(now, shown_->time) + kPeriod);
    const auto ms = (due - now + 999'999) / 1'000'000;
    return static_cast<int>(std::clamp<pc::Nanos>(ms, 1, kLongestMs));
  }

  // The effect, its name and the time in the title, once a second.
  void show_title() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_title_ || !display_) return;
    next_title_ = now + std::chrono::seconds(1);
    const int call = host_.shown_call();
    const std::string title = std::string(kWindowTitle) + " - " +
                              realtime::position_text(call, host_.call_name(call), host_.clock().now());
    if (title != title_) {
      title_ = title;
      SDL_SetWindowTitle(display_->window(), title.c_str());
    }
  }

  void follow_mode() {
    const bool want = video_ && !stopping_ && wanted_mode_.load() == kGraphicsMode;
    if (want && !display_) {
      std::string error;
      display_ = Display::open(error);
      if (!display_) {
        say(console_, "halcyone: the window cannot open: " + error);
        stop_now(kFailureStatus);
      }
      last_frame_ = std::chrono::steady_clock::now();
      redraw_ = true;
    } else if (!want && display_) {
      display_.reset();
    }
  }

  void wait_idle() {
    if (!video_) {
      std::this_thread::sleep_for(kIdleWait);
      return;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(kIdleWait.count())) != 0) handle(event);
  }

  // Presenting waits for the vertical blank; should the renderer not do so (or not really), the
  // loop still runs no faster than the display refreshes.
  void pace() {
    const auto period = std::chrono::nanoseconds(1'000'000'000 / display_->refresh_hz());
    const auto earliest = last_frame_ + period * 9 / 10;
    if (std::chrono::steady_clock::now() < earliest) std::this_thread::sleep_until(earliest);
    last_frame_ = std::chrono::steady_clock::now();
  }

  void handle(const SDL_Event& event) {
    if (event.type == wake_event_) return;
    switch (event.type) {
      case SDL_QUIT:
        stop_now(kWindowClosedStatus);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) stop_now(kWindowClosedStatus);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED && display_) {
          display_->invalidate();
          redraw_ = true;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        if (display_) display_->rebuild();
        redraw_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(event.key);
        break;
      default:
        break;
    }
  }

  void key(const SDL_KeyboardEvent& event) {
    const KeyAction action = keys_.on_key(event);
    switch (action.kind) {
      case KeyAction::Kind::port:
        for (const std::uint8_t byte : action.bytes) host_.key_event(byte);
        break;
      case KeyAction::Kind::fullscreen:
        if (display_) display_->toggle_fullscreen();
        break;
      case KeyAction::Kind::screenshot:
        if (display_) screenshot();
        break;
      case KeyAction::Kind::interrupt:
        stop_now(kInterruptStatus);
        break;
      case KeyAction::Kind::pause:
        host_.toggle_pause();
        next_title_ = {};
        break;
      case KeyAction::Kind::step:
        host_.step();
        break;
      case KeyAction::Kind::previous_effect:
      case KeyAction::Kind::next_effect:
        host_.seek_effect(action.kind == KeyAction::Kind::next_effect ? 1 : -1);
        next_title_ = {};
        break;
      case KeyAction::Kind::back:
      case KeyAction::Kind::forward:
        host_.seek_step(action.kind == KeyAction::Kind::forward ? 1 : -1);
        next_title_ = {};
        break;
      case KeyAction::Kind::help:
        say(console_, "halcyone: the controls in the window\n" +
                          std::string(realtime::controls_text()) +
                          "  F11, Alt+Enter fullscreen; F12 a screenshot");
        break;
      case KeyAction::Kind::none:
        break;
    }
  }

  void screenshot() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    const auto shot = ec ? std::nullopt : save_screenshot(*shown_, dir);
    if (shot) {
      // The whole path: under `make play` the current directory is the build's.
      say(console_, "halcyone: screenshot " + shot->indexed.string() + ", " +
                        shot->scaled.filename().string());
    } else {
      say(console_, "halcyone: the screenshot could not be written");
    }
  }

  realtime::RealTimeHost& host_;
  ConsoleLine& console_;
  StopControl& stop_;
  host::SignalWatch& signals_;
  AudioOutput& audio_;
  const bool video_;
  const Uint32 wake_event_;
  const std::atomic<int>& wanted_mode_;
  const std::atomic<bool>& finished_;

  std::unique_ptr<Display> display_;
  std::unique_ptr<pc::VgaSnapshot> shown_ = std::make_unique<pc::VgaSnapshot>();
  WindowKeys keys_;
  std::chrono::steady_clock::time_point last_frame_{};
  std::chrono::steady_clock::time_point next_title_{};
  std::string title_;
  bool stopping_ = false;
  bool redraw_ = false;  // the window needs the shown picture again
  std::ofstream* presentation_log_;
  bool later_start_;
  std::string start_text_;
};

}  // namespace

int run_realtime(const pc::Program& program, const WindowOptions& options) {
  host::SignalWatch signals;  // first: a Ctrl+C during the start-up ends the run cleanly as well
  Terminal terminal(STDIN_FILENO);
  signals.set_terminal(STDIN_FILENO, terminal.saved(), terminal.raw_modes());
  signal(SIGPIPE, SIG_IGN);  // a closed output pipe is not a way to end with the terminal raw
  StopControl stop;
  StopClock clock(stop);
  KeyReader keys(STDIN_FILENO, terminal.is_tty(), stop.wake_fd());
  ConsoleLine console(STDOUT_FILENO);

  // The signals are ours: SDL would turn them into a quit event only while its events are read.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool video = quietly([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; });
  if (video && !shows_a_screen(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video = false;
  }
  if (video) catch_display_loss();
  // The setup's own message then says what the program knows: no VGA.
  if (!video) say(console, "halcyone: no display was found (is DISPLAY or WAYLAND_DISPLAY set?)");
  const bool sound = quietly([] {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && AudioOutput::probe();
  });
  const Uint32 wake_event = video ? SDL_RegisterEvents(1) : static_cast<Uint32>(-1);

  pc::MachineProfile profile;
  // Without a display there is no VGA: the BIOS knows no display combination call.
  profile.display_code = video ? std::optional<std::uint8_t>(kVgaColourDisplay) : std::nullopt;
  profile.sound_present = sound;

  std::atomic<int> wanted_mode{3};
  std::atomic<bool> finished{false};
  auto wake_main = [&] {
    if (!video) return;
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
  };

  AudioOutput audio;
  SdlSurroundings surroundings({stop, keys, console,
                                [&](std::uint8_t mode) {
                                  wanted_mode.store(mode);
                                  wake_main();
                                },
                                sound ? &audio : nullptr});
  realtime::RealTimeHost host(surroundings, clock, kAudioLead, kAudioRingFrames, options.run);
  std::ofstream presentation_log;
  std::optional<std::string> refused = host.open_outputs(profile);
  if (!refused && !options.presentation_log.empty()) {
    presentation_log.open(options.presentation_log, std::ios::binary | std::ios::trunc);
    if (!presentation_log) {
      refused = "--presentation-log " + options.presentation_log + ": " + std::strerror(errno);
    }
  }
  if (refused) {
    SDL_Quit();
    signals.set_terminal(-1, nullptr);
    terminal.restore();
    say(console, "halcyone: " + *refused);
    return kUsageStatus;
  }

  int status = 0;
  std::string message;
  {
    MainLoop loop(host, stop, signals, audio, console, video, wake_event, wanted_mode, finished,
                  presentation_log.is_open() ? &presentation_log : nullptr,
                  options.run.start);
    std::thread worker([&] {
      try {
        status = host.run(profile, program, [](pc::Pc* pc) {
          // Started from another directory, the program still reads its data from its own file.
          if (pc != nullptr) pc->files().set_fallback("halcyone.exe", "/proc/self/exe");
        });
      } catch (const pc::HostStop& end) {
        status = end.status;
        message = end.message;
      } catch (const pc::ProgramExit& exit) {
        status = exit.status;
      } catch (const std::exception& e) {
        status = kFailureStatus;
        message = std::string("halcyone: ") + e.what();
      } catch (...) {
        status = kFailureStatus;
        message = "halcyone: the program failed";
      }
      // However the program took it, a stop ends the run with its status and its message.
      if (const auto& thrown = host.stop_thrown()) {
        status = thrown->status;
        message = thrown->message;
      }
      finished.store(true);
      wake_main();
    });
    try {
      loop.run();
    } catch (const std::exception& e) {
      say(console, std::string("halcyone: ") + e.what());
      loop.stop_now(kFailureStatus);
    }
    worker.join();
    loop.close();
    audio.shutdown();
  }
  if (const auto error = host.finish()) {
    if (message.empty()) message = "halcyone: " + *error;
    if (status == 0) status = kFailureStatus;
  }
  const std::int64_t underruns = host.audio_ring().underruns();
  SDL_Quit();
  signals.set_terminal(-1, nullptr);
  terminal.restore();
  if (!message.empty()) say(console, message);
  if (underruns > 0) {
    say(console, "halcyone: " + std::to_string(underruns) +
                     (underruns == 1 ? " audio underrun" : " audio underruns"));
  }
  // The shell's prompt starts on a line of its own.
  console.end_line();
  return status;
}

}  // namespace halcyone::sdl
