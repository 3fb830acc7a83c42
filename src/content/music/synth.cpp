/*
 * Builds instrument sounds with integer arithmetic and turns them into 8-bit samples. The pitch
 * helpers give frequencies and replay rates in millihertz, and fit_loop matches a tone to a loop
 * length. render_additive sums harmonics read from one shared sine table, and make_sample scales a
 * finished wave to bytes. Phases are 32-bit fractions of a turn, so unsigned wraparound is the
 * oscillator's period. The noise and filter classes carry state from call to call, so their output
 * depends on call order.
 */
#include "content/music/synth.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace halcyone::content::music::synth {
namespace {

constexpr std::int64_t kPaulaClockMhz = 3'546'895'000;
constexpr int kSineBits = 14;
constexpr int kSineSize = 1 << kSineBits;
constexpr std::int64_t kQ30 = std::int64_t{1} << 30;
constexpr std::int64_t kHalfPiQ30 = 1'686'629'713;  // pi / 2
constexpr std::int64_t kLn2Q30 = 744'261'118;
constexpr std::int64_t kTwoPiQ16 = 411'775;
constexpr std::int64_t kLn2Q16 = 45'426;

// sin(x) for 0 <= x <= pi/2 (Q30) by its Taylor series.
std::int64_t taylor_sine_q30(std::int64_t x) {
  const std::int64_t x2 = (x * x) >> 30;
  std::int64_t term = x;
  std::int64_t sum = x;
  for (int n = 1; n <= 9; ++n) {
    // Each term is the last one times -x^2 / (2n(2n + 1)), so no large power or factorial is
    // formed that could overflow.
    term = -((term * x2) >> 30) / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

const std::array<std::int32_t, kSineSize + 1>& sine_table() {
  // C++ runs this initialiser once, even if several threads make the first call together.
  static const auto table = [] {
    std::array<std::int32_t, kSineSize + 1> t{};
    constexpr int quarter = kSineSize / 4;
    for (int i = 0; i <= quarter; ++i) {
      const std::int64_t x = kHalfPiQ30 * i / quarter;
      const auto v = static_cast<std::int32_t>((taylor_sine_q30(x) + (1 << 13)) >> 14);
      t[static_cast<std::size_t>(i)] = v;                                // rising quarter
      t[static_cast<std::size_t>(2 * quarter - i)] = v;                  // falling quarter
      t[static_cast<std::size_t>(2 * quarter + i)] = -v;
      t[static_cast<std::size_t>((4 * quarter - i) % kSineSize)] = -v;
    }
    t[0] = 0;
    t[2 * quarter] = 0;
    // The extra entry repeats entry 0, so sine() can read index + 1 at the last index without a
    // wrap test.
    t[kSineSize] = 0;
    return t;
  }();
  return table;
}

// 2^(f / 65,536) for 0 <= f < 65,536, in Q30.
std::int64_t exp2_fraction_q30(std::int64_t f) {
  // 2^x is e^(x ln 2), so the loop sums the series of e^y; y stays below ln 2 and the terms shrink
  // quickly.
  const std::int64_t y = (f * kLn2Q30) >> 16;
  std::int64_t term = kQ30;
  std::int64_t sum = kQ30;
  for (int n = 1; n <= 12; ++n) {
    term = ((term * y) >> 30) / n;
    sum += term;
  }
  return sum;
}

}  // namespace

std::int64_t note_rate_mhz(int note) { return kPaulaClockMhz / note_period(note); }

std::int64_t midi_mhz(int midi, int cents) {
  // Octaves from A in Q16: MIDI 60 gives -900 * 65,536 / 1,200 = -49,152, and the result is
  // 261,626 mHz.
  const std::int64_t exponent = ((midi - 69) * 100 + cents) * std::int64_t{kOne} / 1200;
  return scale_exp2(440'000, exponent);
}

std::int32_t samples_for(std::int64_t seconds_q16, std::int64_t rate_mhz) {
  const auto n = static_cast<std::int64_t>((static_cast<__int128>(seconds_q16) * rate_mhz /
                                            1000 + (std::int64_t{1} << 15)) >> 16);
  // Clearing the lowest bit turns 101 into 100; make_sample rejects odd lengths.
  return static_cast<std::int32_t>(n & ~std::int64_t{1});
}

std::int32_t sine(std::uint32_t phase) {
  const auto& t = sine_table();
  // The top 14 bits pick the entry and the next 16 blend towards its neighbour. Phase 0x40000000
  // gives entry 4,096 with no blend, which is 65,536.
  const std::uint32_t index = phase >> (32 - kSineBits);
  const std::int64_t frac = (phase >> (32 - kSineBits - 16)) & 0xFFFF;
  const std::int64_t a = t[index];
  const std::int64_t b = t[index + 1];
  return static_cast<std::int32_t>(a + (((b - a) * frac) >> 16));
}

std::int64_t scale_exp2(std::int64_t value, std::int64_t exponent_q16) {
  // Flooring keeps frac non-negative for negative exponents: -49,152 splits into whole = -1 and
  // frac = 16,384, that is -1 + 0.25.
  const std::int64_t whole = exponent_q16 >> 16;  // floor
  const std::int64_t frac = exponent_q16 & 0xFFFF;
  const __int128 scaled = static_cast<__int128>(value) * exp2_fraction_q30(frac);
  const std::int64_t shift = 30 - whole;
  // The product is below 2^94 in size, so it would round to zero anyway; returning here also keeps
  // the shift within 128 bits.
  if (shift > 100) return 0;
  if (shift <= 0) return static_cast<std::int64_t>(scaled << -shift);
  const __int128 half = static_cast<__int128>(1) << (shift - 1);
  return static_cast<std::int64_t>((scaled + half) >> shift);
}

std::int32_t decay(std::int64_t t, std::int64_t half_life) {
  if (half_life <= 0) return 0;
  return static_cast<std::int32_t>(scale_exp2(kOne, -(t << 16) / half_life));
}

std::uint32_t phase_step(std::int64_t hz_mhz, std::int64_t rate_mhz) {
  return static_cast<std::uint32_t>((static_cast<__int128>(hz_mhz) << 32) / rate_mhz);
}

std::int64_t isqrt(std::int64_t value) {
  if (value <= 0) return 0;
  // Newton's method from above: the estimate falls until it stops shrinking, which leaves the root
  // rounded down. For 10 it goes 10, 5, 3.
  std::int64_t x = value;
  std::int64_t y = (x + 1) / 2;
  while (y < x) {
    x = y;
    y = (x + value / x) / 2;
  }
  return x;
}

std::int32_t soft_clip(std::int64_t x) {
  // Past 1.0 the cubic would turn down again, so larger inputs stop at its peak. Inside, 32,768
  // gives 45,056.
  if (x >= kOne) return kOne;
  if (x <= -kOne) return -kOne;
  const std::int64_t x3 = mul(mul(x, x), x);
  return static_cast<std::int32_t>((3 * x - x3) / 2);
}

std::uint32_t Noise::next() {
  // These steps never turn a non-zero state into zero, and zero would repeat for ever, hence the
  // constructor's substitute for a zero seed.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

std::int32_t Noise::sample() { return static_cast<std::int32_t>(next() >> 15) - kOne; }

void Svf::set(std::int64_t cutoff_mhz, std::int64_t rate_mhz, std::int32_t damping) {
  // f = 2 sin(pi * fc / (2 * rate)) for the doubled rate.
  const auto phase = static_cast<std::uint32_t>(
      std::min<__int128>((static_cast<__int128>(cutoff_mhz) << 30) / rate_mhz, 0x3FFFFFFF));
  // The cap holds the phase just under a quarter turn, where the sine still rises, so a very high
  // cutoff cannot lower f_ again.
  f_ = 2 * std::int64_t{sine(phase)};
  q_ = damping;
}

void Svf::process(std::int32_t in) {
  for (int pass = 0; pass < 2; ++pass) {
    // The order matters: low_ uses the previous band_, high_ the new low_, and band_ the new
    // high_.
    low_ += (f_ * band_) >> 16;
    high_ = in - low_ - ((q_ * band_) >> 16);
    band_ += (f_ * high_) >> 16;
  }
}

void OnePole::set(std::int64_t cutoff_mhz, std::int64_t rate_mhz) {
  const auto w = static_cast<std::int64_t>(static_cast<__int128>(kTwoPiQ16) * cutoff_mhz / rate_mhz);
  // The coefficient is 1 - e^-w, with the exponent divided by ln 2 to suit scale_exp2. A zero
  // cutoff gives 0, which holds the output still.
  a_ = kOne - scale_exp2(kOne, -(w << 16) / kLn2Q16);
}

std::int32_t OnePole::process(std::int32_t in) {
  y_ += ((in - y_) * a_) >> 16;
  return static_cast<std::int32_t>(y_);
}

Wave render_additive(const Additive& tone) {
  if (tone.loop_length <= 0 || tone.length < 0) throw std::invalid_argument("additive tone");
  struct Partial {
    int voice;
    int harmonic;
    std::int64_t hz;
    std::int32_t steady;
  };
  std::vector<Partial> partials;
  std::vector<std::uint32_t> steps;
  std::vector<std::uint32_t> vibrato_steps;
  const int voices = static_cast<int>(tone.voices.size());
  for (int v = 0; v < voices; ++v) {
    const auto& voice = tone.voices[static_cast<std::size_t>(v)];
    steps.push_back(static_cast<std::uint32_t>(
        ((static_cast<__int128>(voice.cycles) << 32) + tone.loop_length / 2) / tone.loop_length));
    vibrato_steps.push_back(static_cast<std::uint32_t>(
        ((static_cast<__int128>(voice.vibrato_cycles) << 32) + tone.loop_length / 2) /
        tone.loop_length));
    const std::int64_t fundamental = voice.cycles * tone.rate_mhz / tone.loop_length;
    // Without the test for a positive fundamental, a voice of zero cycles would add partials
    // endlessly.
    for (int h = 1; fundamental > 0 && fundamental * h < tone.max_hz_mhz; ++h) {
      // The amplitude at steady_from is stored once, so the callback is not called again for later
      // samples.
      partials.push_back({v, h, fundamental * h,
                          tone.amplitude(v, h, fundamental * h, tone.steady_from)});
    }
  }
  Wave out(static_cast<std::size_t>(tone.length));
  std::vector<std::uint32_t> phases(static_cast<std::size_t>(voices));
  for (std::int32_t i = 0; i < tone.length; ++i) {
    for (int v = 0; v < voices; ++v) {
      const auto& voice = tone.voices[static_cast<std::size_t>(v)];
      std::uint32_t phase = voice.start_phase + steps[static_cast<std::size_t>(v)] *
                                                    static_cast<std::uint32_t>(i);
      if (voice.vibrato_cycles != 0) {
        const std::int64_t swing =
            mul(voice.vibrato_depth,
                sine(vibrato_steps[static_cast<std::size_t>(v)] * static_cast<std::uint32_t>(i)));
        // Depth counts 1/65,536 turns, so shifting by 16 converts it to phase units; a negative
        // swing wraps to a step backwards.
        phase += static_cast<std::uint32_t>(swing << 16);
      }
      phases[static_cast<std::size_t>(v)] = phase;
    }
    const bool steady = i >= tone.steady_from;
    std::int64_t sum = 0;
    for (const auto& p : partials) {
      const std::int32_t a = steady ? p.steady : tone.amplitude(p.voice, p.harmonic, p.hz, i);
      if (a == 0) continue;
      // Multiplying the voice's phase keeps its harmonics locked together, vibrato included, and
      // whole turns drop out in the wraparound.
      const std::uint32_t phase =
          phases[static_cast<std::size_t>(p.voice)] * static_cast<std::uint32_t>(p.harmonic);
      sum += std::int64_t{a} * sine(phase);
    }
    out[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(sum >> 16);
  }
  return out;
}

LoopFit fit_loop(std::int64_t hz_mhz, std::int64_t rate_mhz, std::int32_t approx_samples) {
  const std::int64_t cycles = std::max<std::int64_t>(
      1, (std::int64_t{approx_samples} * hz_mhz + rate_mhz / 2) / rate_mhz);
  // At 440,000 mHz, a rate of 8,000,000 mHz and about 100 samples, cycles is 6 and length 109,
  // which the next line makes 110.
  std::int64_t length = (cycles * rate_mhz + hz_mhz / 2) / hz_mhz;
  length += length & 1;
  return {cycles, static_cast<std::int32_t>(length)};
}

std::int64_t cycles_in(std::int64_t hz_mhz, std::int64_t rate_mhz, std::int32_t length) {
  return (std::int64_t{length} * hz_mhz + rate_mhz / 2) / rate_mhz;
}

Sample make_sample(const Wave& wave, const char* name, std::uint8_t volume,
                   std::int32_t loop_start, std::int32_t loop_length, int peak) {
  if (wave.size() % 2 != 0) throw std::invalid_argument("odd sample length");
  // Starting at 1 avoids a division by zero for a silent or empty wave.
  std::int64_t top = 1;
  for (const auto v : wave) top = std::max<std::int64_t>(top, v < 0 ? -std::int64_t{v} : v);
  Sample s;
  s.name = name;
  s.volume = volume;
  s.data.resize(wave.size());
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const std::int64_t scaled = std::int64_t{wave[i]} * peak * 2;
    // Adding top with the sign of the value rounds halves away from zero: -25,000 with top 50,000
    // and peak 127 is -63.5 and becomes -64.
    const std::int64_t rounded = (scaled + (scaled < 0 ? -top : top)) / (2 * top);
    s.data[i] = static_cast<std::int8_t>(std::clamp<std::int64_t>(rounded, -128, 127));
  }
  if (loop_length > 2) {
    s.loop_start = static_cast<std::uint32_t>(loop_start);
    s.loop_length = static_cast<std::uint32_t>(loop_length);
  } else if (s.data.size() >= 2) {
    s.data[0] = 0;
    s.data[1] = 0;
  }
  return s;
}

}  // namespace halcyone::content::music::synth
