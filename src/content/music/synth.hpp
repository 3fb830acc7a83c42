#pragma once
// A small fixed-point synthesiser for the modules' instruments. Everything is integer arithmetic
// (signals in Q16, 1.0 = 65,536), so the same code gives the same bytes on every machine.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "content/music/mod_writer.hpp"

namespace halcyone::content::music::synth {

inline constexpr std::int32_t kOne = 1 << 16;
using Wave = std::vector<std::int32_t>;  // Q16 samples

// The replay rate of a sample played at tracker note `note` (0 = C-1), in millihertz: the Paula
// clock of 3,546,895 Hz over the note's period.
std::int64_t note_rate_mhz(int note);
// Equal-tempered frequency of a MIDI note (69 = A 440 Hz) plus `cents`, in millihertz.
std::int64_t midi_mhz(int midi, int cents = 0);
// Samples in `seconds_q16` (Q16 seconds) at `rate_mhz`, rounded to an even count.
std::int32_t samples_for(std::int64_t seconds_q16, std::int64_t rate_mhz);

// Q16 sine of a full-circle phase (2^32 = one turn).
std::int32_t sine(std::uint32_t phase);
// value * 2^(exponent / 65,536), rounded.
std::int64_t scale_exp2(std::int64_t value, std::int64_t exponent_q16);
// 2^(-t / half_life) in Q16: an exponential decay that halves every `half_life` samples.
std::int32_t decay(std::int64_t t, std::int64_t half_life);
// Phase step per sample of a tone of `hz_mhz` at `rate_mhz`.
std::uint32_t phase_step(std::int64_t hz_mhz, std::int64_t rate_mhz);
std::int64_t isqrt(std::int64_t value);
// (a * b) >> 16, rounded to nearest.
constexpr std::int64_t mul(std::int64_t a, std::int64_t b) { return (a * b + (1 << 15)) >> 16; }
// Smooth saturation: x - x^3 / 3 scaled to reach 1.0 at |x| = 1, and flat beyond.
std::int32_t soft_clip(std::int64_t x);

// Deterministic white noise (xorshift32).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t next();
  std::int32_t sample();  // Q16 in [-1, 1)
 private:
  std::uint32_t state_;
};

// Chamberlin state-variable filter, run twice per sample so that it stays stable up to a
// quarter of the sample rate.
class Svf {
 public:
  // cutoff in millihertz at rate_mhz; damping in Q16 (2.0 = no resonance, 0.2 = strong).
  void set(std::int64_t cutoff_mhz, std::int64_t rate_mhz, std::int32_t damping);
  void process(std::int32_t in);
  std::int32_t low() const { return static_cast<std::int32_t>(low_); }
  std::int32_t band() const { return static_cast<std::int32_t>(band_); }
  std::int32_t high() const { return static_cast<std::int32_t>(high_); }

 private:
  std::int64_t f_ = 0, q_ = 2 * kOne;
  std::int64_t low_ = 0, band_ = 0, high_ = 0;
};

// One-pole low-pass.
class OnePole {
 public:
  void set(std::int64_t cutoff_mhz, std::int64_t rate_mhz);
  std::int32_t process(std::int32_t in);

 private:
  std::int64_t a_ = kOne, y_ = 0;
};

// Additive tone: voices of harmonics whose amplitudes follow `amplitude(voice, harmonic,
// harmonic_hz_mhz, t)` (Q16), where t stops at `steady_from`. From there on every voice repeats
// exactly with the loop, so a loop of `loop_length` samples starting at or after `steady_from`
// is seamless. Harmonics at or above `max_hz_mhz` are left out (no aliasing at the native rate).
struct AdditiveVoice {
  std::int64_t cycles = 0;          // whole cycles of the fundamental per loop
  std::uint32_t start_phase = 0;
  std::int32_t vibrato_cycles = 0;  // whole vibrato cycles per loop (0 = none)
  std::int32_t vibrato_depth = 0;   // phase swing in 1/65,536 turns of the fundamental
};
struct Additive {
  std::int32_t length = 0;       // samples
  std::int32_t loop_length = 0;  // samples; the phase period of every voice
  std::int32_t steady_from = 0;
  std::int64_t rate_mhz = 0;
  std::int64_t max_hz_mhz = 0;
  std::vector<AdditiveVoice> voices;
  std::function<std::int32_t(int voice, int harmonic, std::int64_t hz_mhz, std::int32_t t)> amplitude;
};
Wave render_additive(const Additive& tone);

// Whole cycles and an even loop length for a tone of `hz_mhz` at `rate_mhz`, with the loop close
// to `approx_samples`: the length follows the cycles, so the pitch error is below 1/length.
struct LoopFit {
  std::int64_t cycles = 0;
  std::int32_t length = 0;
};
LoopFit fit_loop(std::int64_t hz_mhz, std::int64_t rate_mhz, std::int32_t approx_samples);
// Cycles of a tone of `hz_mhz` in a loop of `length` samples (nearest whole number).
std::int64_t cycles_in(std::int64_t hz_mhz, std::int64_t rate_mhz, std::int32_t length);

// Peak-normalised 8-bit sample of the wave, scaled so that the peak reaches `peak` (<= 127).
// A sample without a loop starts with two zero bytes, as trackers expect of one-shot sounds.
Sample make_sample(const Wave& wave, const char* name, std::uint8_t volume,
                   std::int32_t loop_start = 0, std::int32_t loop_length = 0, int peak = 127);

}  // namespace halcyone::content::music::synth
