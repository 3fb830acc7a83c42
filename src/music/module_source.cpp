#include "music/module_source.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

namespace halcyone::music {
namespace {

// libopenmpt reports load warnings to a stream; the player has no console of its own.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

// The player plays 4-channel modules only; the signature sits behind the 31 sample headers and
// the order table.
std::unique_ptr<openmpt::module_ext> open_module(std::span<const std::uint8_t> bytes) {
  NullBuffer discard;
  std::ostream log(&discard);
  auto module = std::make_unique<openmpt::module_ext>(bytes.data(), bytes.size(), log);
  // Both modules repeat: the credits run over the second until Esc, and the first is stopped
  // by the program before its end; should that stop come late, the position keeps moving
  // through the order table instead of freezing at the end.
  module->set_repeat_count(-1);
  return module;
}

void set_muted(openmpt::module_ext& module, bool muted) {
  auto* controls =
      static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
  if (controls == nullptr) return;
  for (std::int32_t c = 0; c < module.get_num_channels(); ++c) {
    controls->set_channel_mute_status(c, muted);
  }
}

bool has_four_channel_signature(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kSignature = 1'080;
  if (bytes.size() < kSignature + 4) return false;
  const auto* s = reinterpret_cast<const char*>(bytes.data() + kSignature);
  return std::memcmp(s, "M.K.", 4) == 0 || std::memcmp(s, "M!K!", 4) == 0;
}

}  // namespace

ModuleSource::ModuleSource(pc::MusicPosition& position) : position_(position) {}

ModuleSource::~ModuleSource() = default;

void ModuleSource::set_rate(int rate) {
  std::lock_guard lock(mutex_);
  rate_ = std::min(rate, kMaxReplayRate);
}

bool ModuleSource::load(std::span<const std::uint8_t> bytes) {
  if (!has_four_channel_signature(bytes)) return false;
  std::unique_ptr<openmpt::module_ext> module;
  try {
    module = open_module(bytes);
    module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                             kInterpolationFilter);
    module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                             kStereoSeparationPercent);
    module->ctl_set_boolean("render.resampler.emulate_amiga", false);
    // No dither: the same module renders to the same samples on every run.
    module->ctl_set_integer("dither", 0);
  } catch (const openmpt::exception&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  module_ = std::move(module);
  bytes_.assign(bytes.begin(), bytes.end());
  muted_ = false;
  playing_ = false;
  position_.order.store(0, std::memory_order_relaxed);
  position_.row.store(0, std::memory_order_relaxed);
  return true;
}

void ModuleSource::start() {
  std::lock_guard lock(mutex_);
  playing_ = module_ != nullptr;
}

void ModuleSource::stop() {
  std::lock_guard lock(mutex_);
  playing_ = false;
}

void ModuleSource::free() {
  std::lock_guard lock(mutex_);
  playing_ = false;
  module_.reset();
  bytes_.clear();
}

bool ModuleSource::playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

bool ModuleSource::loaded() const {
  std::lock_guard lock(mutex_);
  return module_ != nullptr;
}

bool ModuleSource::plays_through(std::span<const PositionWait> waits, double seconds) const {
  std::vector<std::uint8_t> bytes;
  int rate = 0;
  {
    std::lock_guard lock(mutex_);
    if (!module_) return false;
    bytes = bytes_;
    rate = rate_ > 0 ? rate_ : kMaxReplayRate;
  }
  if (waits.empty()) return true;
  try {
    // A module of its own: the one that plays keeps its position.
    const auto module = open_module(bytes);
    set_muted(*module, true);
    // Steps of 5 ms, finer than any effect polls.
    const std::size_t step = static_cast<std::size_t>(std::max(1, rate / 200));
    std::vector<std::int16_t> out(step * 2);
    const auto total = static_cast<std::int64_t>(seconds * rate);
    const auto least = static_cast<std::int64_t>(kLeastHoldSeconds * rate);
    std::size_t next = 0;
    std::int64_t held_since = -1;  // frame at which waits[next] began to hold
    for (std::int64_t frame = 0; frame < total;) {
      const std::size_t got = module->read_interleaved_stereo(rate, step, out.data());
      if (got == 0) return false;
      frame += static_cast<std::int64_t>(got);
      const int order = module->get_current_order();
      const int row = module->get_current_row();
      const PositionWait& wait = waits[next];
      const bool holds = (wait.exact ? order == wait.order : order >= wait.order) &&
                         row >= wait.row;
      if (!holds) {
        held_since = -1;
        continue;
      }
      if (held_since < 0) held_since = frame - static_cast<std::int64_t>(got);
      if (frame - held_since < least) continue;
      if (++next == waits.size()) return true;
      held_since = -1;
    }
  } catch (const openmpt::exception&) {
  }
  return false;
}

void ModuleSource::render(std::span<std::int16_t> out) { play(out, false); }

void ModuleSource::skip(std::span<std::int16_t> out) { play(out, true); }

void ModuleSource::play(std::span<std::int16_t> out, bool muted) {
  const std::size_t frames = out.size() / 2;
  std::size_t done = 0;
  std::lock_guard lock(mutex_);
  if (playing_ && rate_ > 0 && frames > 0) {
    try {
      if (muted != muted_) {
        set_muted(*module_, muted);
        muted_ = muted;
      }
      done = module_->read_interleaved_stereo(rate_, frames, out.data());
    } catch (const openmpt::exception&) {
      done = 0;  // the audio thread must not unwind; what failed is heard as silence
    }
    position_.order.store(static_cast<std::uint8_t>(module_->get_current_order()),
                          std::memory_order_relaxed);
    position_.row.store(static_cast<std::uint8_t>(module_->get_current_row()),
                        std::memory_order_relaxed);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done * 2), out.end(), std::int16_t{0});
}

}  // namespace halcyone::music
