#include "host/web/browser/run_page.hpp"

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless_host.hpp"
#include "host/headless/headless_options.hpp"
#include "host/picture/frame_picture.hpp"
#include "host/web/web_host.hpp"

// The page's side: halcyone-page.js hands its object to the module as Module.halcyonePage.
EM_JS(void, page_show_text, (const char* text, int length, int row, int column),
      { Module.halcyonePage.showText(UTF8ToString(text, length), row, column); });
EM_JS(void, page_show_mode, (int mode), { Module.halcyonePage.showMode(mode); });
EM_JS(int, page_has_audio, (), { return Module.halcyonePage.hasAudio() ? 1 : 0; });
EM_JS(int, page_open_audio, (int rate), { return Module.halcyonePage.openAudio(rate) ? 1 : 0; });
EM_JS(void, page_close_audio, (), { Module.halcyonePage.closeAudio(); });
EM_JS(int, page_hidden, (), { return Module.halcyonePage.hidden() ? 1 : 0; });
EM_JS(void, page_turn, (), { Module.halcyonePage.turn(); });
// The browser's turn without a sleep: a timer of 0 ms waits 4 ms once timers nest, a message to
// the page runs as soon as what waited has run. An Asyncify import (the link's ASYNCIFY_IMPORTS).
EM_JS(void, page_yield, (), { Asyncify.handleSleep((wake) => Module.halcyonePage.soon(wake)); });
EM_JS(void, page_attach, (void* session), { Module.halcyonePage.attach(session); });
EM_JS(void, page_ended, (int status), { Module.halcyonePage.ended(status); });
EM_JS(void, page_error, (const char* text), { Module.halcyonePage.error(UTF8ToString(text)); });
EM_JS(void, page_render_done, (const char* log, int length, int status),
      { Module.halcyonePage.renderDone(UTF8ToString(log, length), status); });

namespace halcyone::web {

namespace {

constexpr pc::Nanos kNanosPerMilli = 1'000'000;
// Longest the program runs on before the page gets its turn (events, drawing, audio).
constexpr double kLongestTurnMs = 25.0;
// How much later than asked a wait may end while the music leads: a display's refresh.
constexpr double kMusicSlackMs = 16.0;
// How often a hidden page is looked at again.
constexpr int kHiddenPollMs = 100;
constexpr int kFailureStatus = 1;

// The page's clock: performance.now(), and sleeps that give the browser its turn. A browser's
// timers wake a few milliseconds late; that only delays the picture, never the machine.
class BrowserTime final : public realtime::TimeSource {
 public:
  pc::Nanos steady_now() override {
    return static_cast<pc::Nanos>(emscripten_get_now() * static_cast<double>(kNanosPerMilli));
  }

  // While the music leads, the program runs kPageAudioLead ahead of what is heard: a wait may
  // end a little later than asked, so that the page wakes a few times a refresh and not at
  // every step of the program.
  void set_music_leads(std::function<bool()> leads) { music_leads_ = std::move(leads); }

  bool sleep_until(pc::Nanos t) override {
    // A hidden page pauses the demo: the time it stays hidden is a stall that the clock takes
    // out when the wait ends.
    while (page_hidden() != 0) sleep(kHiddenPollMs);
    const double slack = music_leads_ && music_leads_() ? kMusicSlackMs : 0.0;
    const double ahead = static_cast<double>(t) / static_cast<double>(kNanosPerMilli) + slack -
                         emscripten_get_now();
    if (ahead > 0) sleep(static_cast<int>(ahead));
    return false;
  }

  // Busy or behind, the program runs on without sleeping; the page still gets its turn.
  void breathe() {
    if (emscripten_get_now() - last_turn_ <= kLongestTurnMs) return;
    page_turn();
    page_yield();
    last_turn_ = emscripten_get_now();
  }

 private:
  // A timer, also for a wait of less than a millisecond: the browser's 4 ms for timers that
  // chain keep such waits from spinning (the program's pacing reckons with them).
  void sleep(int ms) {
    page_turn();
    emscripten_sleep(static_cast<unsigned>(ms));
    last_turn_ = emscripten_get_now();
  }

  double last_turn_ = 0;
  std::function<bool()> music_leads_;
};

}  // namespace

// What the page's callbacks reach: the running machine, and buffers for the picture and sound.
struct PageSession final : BrowserPage {
  WebSurroundings* surroundings = nullptr;
  realtime::RealTimeHost* host = nullptr;
  pc::Pc* pc = nullptr;
  realtime::AudioRing* audio = nullptr;
  std::vector<std::int16_t> samples;
  std::int64_t sound_first = 0;
  std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(256'000);
  std::unique_ptr<pc::VgaSnapshot> snapshot = std::make_unique<pc::VgaSnapshot>();
  std::int64_t shown_frame = -2;

  void show_text(std::string_view screen, int row, int column) override {
    page_show_text(screen.data(), static_cast<int>(screen.size()), row, column);
  }
  void show_mode(std::uint8_t mode) override {
    shown_frame = -2;
    page_show_mode(mode);
  }
  bool open_audio(int rate, realtime::AudioRing& ring) override {
    audio = &ring;
    if (page_open_audio(rate) != 0) return true;
    audio = nullptr;
    return false;
  }
  void close_audio() override {
    audio = nullptr;
    page_close_audio();
  }
};

int run_page_realtime(const pc::Program& program, std::span<const std::string_view> args) {
  realtime::RealTimeOptions options;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    std::string error;
    if (!realtime::take_option(options, args[i], args[i + 1], error)) {
      error = std::string(args[i]) + ": unknown option";
    }
    if (!error.empty()) {
      page_error(("The demo cannot start: " + error).c_str());
      return kUsageStatus;
    }
  }
  BrowserTime time;
  PageSession session;
  int status = kFailureStatus;
  try {
    WebSurroundings surroundings(session, time);
    realtime::RealTimeHost host(surroundings, time, kPageAudioLead, kPageAudioRingFrames, options);
    surroundings.attach(&host);
    surroundings.set_breather([&time] { time.breathe(); });
    time.set_music_leads([&host] { return host.clock().audio_master(); });
    pc::MachineProfile profile;
    profile.sound_present = page_has_audio() != 0;
    if (const auto error = host.open_outputs(profile)) {
      page_error(("The demo cannot start: " + *error).c_str());
      return kUsageStatus;
    }
    session.surroundings = &surroundings;
    session.host = &host;
    page_attach(&session);
    // A seek back starts a new machine: the session follows it.
    status = host.run(profile, program, [&session](pc::Pc* pc) { session.pc = pc; });
    page_attach(nullptr);
    if (const auto error = host.finish()) page_error(error->c_str());
  } catch (const std::exception& e) {
    page_attach(nullptr);
    page_error((std::string("The demo failed: ") + e.what()).c_str());
    return kFailureStatus;
  }
  page_ended(status);
  return status;
}

int run_page_render(const pc::Program& program, std::span<const std::string_view> args) {
  const ParsedOptions parsed = parse_headless_options(args);
  if (!parsed.options) {
    page_error(("The render mode cannot run: " + parsed.error).c_str());
    return kUsageStatus;
  }
  HeadlessOptions options = *parsed.options;
  if (options.frame_log.empty()) options.frame_log = "/halcyone-frame-log.tsv";
  std::ostringstream console;
  std::ostringstream messages;
  double last_turn = emscripten_get_now();
  const int status = run_headless(options, program, console, messages, [&last_turn] {
    if (emscripten_get_now() - last_turn < kLongestTurnMs) return;
    page_yield();
    last_turn = emscripten_get_now();
  });
  std::ifstream file(options.frame_log, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string said = console.str();
  page_show_text(said.data(), static_cast<int>(said.size()), -1, -1);
  page_render_done(log.data(), static_cast<int>(log.size()), status);
  return status;
}

}  // namespace halcyone::web

using halcyone::web::PageSession;
namespace pc = halcyone::pc;

// The page's calls into the program.
extern "C" {

EMSCRIPTEN_KEEPALIVE void halcyone_web_key(PageSession* session, const char* code, const char* key,
                                           int pressed) {
  if (session != nullptr && session->surroundings != nullptr) {
    session->surroundings->key(code, key, pressed != 0);
  }
}

// The latest refresh as RGBA, or null when the page shows it already.
EMSCRIPTEN_KEEPALIVE std::uint8_t* halcyone_web_frame(PageSession* session) {
  if (session == nullptr || session->host == nullptr) return nullptr;
  // The latest refresh due on the pacing clock: the program runs a little ahead of the screen.
  auto& snapshot = *session->snapshot;
  if (!session->host->take_picture(snapshot)) return nullptr;
  session->shown_frame = snapshot.frame;
  halcyone::picture::snapshot_to_rgba(snapshot,
                                      std::span<std::uint8_t, 256'000>(session->rgba.data(), 256'000));
  return session->rgba.data();
}

// Where the picture goes in a canvas of w x h: the 4:3 rectangle (x, y, w, h) and the whole-number
// prescale (x, y), into out[0..5].
EMSCRIPTEN_KEEPALIVE void halcyone_web_layout(int w, int h, int max_side, int* out) {
  const auto r = halcyone::picture::fit_4_3(w, h);
  const auto k = halcyone::picture::prescale_for(r.w, r.h, max_side, max_side);
  const int values[6] = {r.x, r.y, r.w, r.h, k.x, k.y};
  for (int i = 0; i < 6; ++i) out[i] = values[i];
}

// Where the run stands, for the page and its tests: machine time in ms, the effect call, the
// music's order and row, and how often the clock re-anchored after a stall (hidden page).
EMSCRIPTEN_KEEPALIVE void halcyone_web_state(PageSession* session, double* out) {
  if (session == nullptr || session->pc == nullptr) return;
  auto& position = session->pc->music_position();
  out[0] = static_cast<double>(session->pc->now()) / 1e6;
  out[5] = static_cast<double>(session->host->clock().now()) / 1e6;
  out[6] = static_cast<double>(session->snapshot->time) / 1e6;
  out[7] = static_cast<double>(session->snapshot->frame);
  out[1] = session->host->current_call();
  out[2] = position.order.load(std::memory_order_relaxed);
  out[3] = position.row.load(std::memory_order_relaxed);
  out[4] = session->host->clock().stalls();
}

// The music queued since the last call, interleaved stereo, into halcyone_web_sound_data: the
// number of samples.
EMSCRIPTEN_KEEPALIVE int halcyone_web_take_sound(PageSession* session) {
  if (session == nullptr || session->audio == nullptr) return 0;
  session->samples.resize(halcyone::web::kPageAudioRingFrames * 2);
  return static_cast<int>(session->audio->take(session->samples, session->sound_first));
}

// The number of the first frame halcyone_web_take_sound took, counted from the sound's start.
EMSCRIPTEN_KEEPALIVE double halcyone_web_sound_first(PageSession* session) {
  return session == nullptr ? 0 : static_cast<double>(session->sound_first);
}

EMSCRIPTEN_KEEPALIVE std::int16_t* halcyone_web_sound_data(PageSession* session) {
  return session == nullptr ? nullptr : session->samples.data();
}

// The page's audio thread starts to play frame `frame` of the music at performance.now() `ms`.
EMSCRIPTEN_KEEPALIVE void halcyone_web_sound_heard(PageSession* session, double ms, double frame) {
  if (session == nullptr || session->audio == nullptr) return;
  session->audio->heard(static_cast<halcyone::pc::Nanos>(ms * static_cast<double>(halcyone::web::kNanosPerMilli)),
                        static_cast<std::int64_t>(frame));
}

// --- The viewer's controls (halcyone-controls.js). None of them sleeps.

// 1 while the viewer has paused the demo: the page then holds its sound device too, so that what
// it had queued is heard when the demo plays on, not now.
EMSCRIPTEN_KEEPALIVE int halcyone_web_paused(PageSession* session) {
  return session != nullptr && session->host != nullptr && session->host->paused() ? 1 : 0;
}

// 0: pause or play on; 1: one refresh while paused; 2: to machine time `value` ms; 3: `value`
// effects away; 4: one seek step (kSeekStep) back (`value` < 0) or forward; 5: to the start of
// effect `value`.
EMSCRIPTEN_KEEPALIVE void halcyone_web_control(PageSession* session, int what, double value) {
  if (session == nullptr || session->host == nullptr) return;
  auto& host = *session->host;
  const auto ms = static_cast<pc::Nanos>(value * 1e6);
  switch (what) {
    case 0: host.toggle_pause(); break;
    case 1: host.step(); break;
    case 2: host.seek_to(std::max<pc::Nanos>(0, ms)); break;
    case 3: host.seek_effect(static_cast<int>(value)); break;
    case 4: host.seek_step(value < 0 ? -1 : 1); break;
    case 5: host.seek_call(static_cast<int>(value)); break;
    default: break;
  }
}

// Into out[0..17]: each effect's start in ms (out[1..15], -1 while not reached), the effect shown
// (out[16]) and whether the run is paused (out[17]).
EMSCRIPTEN_KEEPALIVE void halcyone_web_effects(PageSession* session, double* out) {
  if (session == nullptr || session->host == nullptr) return;
  out[0] = 0;
  for (int call = 1; call <= 15; ++call) {
    const auto start = session->host->call_start(call);
    out[call] = start ? static_cast<double>(*start) / 1e6 : -1;
  }
  out[16] = session->host->shown_call();
  out[17] = session->host->paused() ? 1 : 0;
}

// The name of effect `call` as the program calls it, once it has been reached ("" before).
EMSCRIPTEN_KEEPALIVE const char* halcyone_web_effect_name(PageSession* session, int call) {
  static std::string name;
  name = session != nullptr && session->host != nullptr ? session->host->call_name(call) : "";
  return name.c_str();
}

// The characters the setup's key waits were answered with, for a link to this moment.
EMSCRIPTEN_KEEPALIVE const char* halcyone_web_setup_keys(PageSession* session) {
  static std::string keys;
  keys.clear();
  if (session != nullptr && session->host != nullptr) {
    for (const auto& wait : session->host->inputs().key_waits) keys += static_cast<char>(wait.key.ascii);
  }
  return keys.c_str();
}

}  // extern "C"
