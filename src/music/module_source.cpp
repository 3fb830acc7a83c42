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
    NullBuffer discard;
    std::ostream log(&discard);
    module = std::make_unique<openmpt::module_ext>(bytes.data(), bytes.size(), log);
    // Both modules repeat: the credits run over the second until Esc, and the first is stopped
    // by the program before its end; should that stop come late, the position keeps moving
    // through the order table instead of freezing at the end.
    module->set_repeat_count(-1);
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
}

bool ModuleSource::playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

bool ModuleSource::loaded() const {
  std::lock_guard lock(mutex_);
  return module_ != nullptr;
}

bool ModuleSource::reaches(int order, int row) const {
  std::lock_guard lock(mutex_);
  if (!module_ || order < 0 || order >= module_->get_num_orders()) return false;
  const std::int32_t patterns = module_->get_num_patterns();
  for (int o = 0; o <= order; ++o) {
    const std::int32_t pattern = module_->get_order_pattern(o);
    if (pattern < 0 || pattern >= patterns) return false;
  }
  return row >= 0 && row < module_->get_pattern_num_rows(module_->get_order_pattern(order));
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
        auto* controls = static_cast<openmpt::ext::interactive*>(
            module_->get_interface(openmpt::ext::interactive_id));
        if (controls != nullptr) {
          for (std::int32_t c = 0; c < module_->get_num_channels(); ++c) {
            controls->set_channel_mute_status(c, muted);
          }
        }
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
