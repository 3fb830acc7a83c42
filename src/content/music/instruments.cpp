/*
 * Synthesises the instrument samples in fixed-point arithmetic, with fractions in Q16 and
 * frequencies in millihertz. A make function takes the rate of the note its sample is meant for,
 * fills a Wave, and passes it to make_sample with a name and volume. Drums shape oscillators and
 * noise with envelopes and filters, the bell and electric piano sum decaying partials, and the
 * other tones describe voices and an amplitude function for render_additive. One-shot sounds end
 * in fade_out; sustained ones skip it and give make_sample a loop start and length instead, so
 * their level has to settle before the loop. Noise comes from local generators with given seeds,
 * so equal arguments build equal samples.
 */
#include "content/music/instruments.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "content/music/synth.hpp"

namespace halcyone::content::music {
namespace {

using namespace synth;

// Samples in `ms` milliseconds at `rate` (millihertz), even.
std::int32_t ms_at(std::int64_t ms, std::int64_t rate) { return samples_for(ms * kOne / 1000, rate); }
// Millihertz keep fractions of a hertz in whole numbers: 410.6 Hz is 410'600.
constexpr std::int64_t hz(std::int64_t h) { return h * 1000; }
// Q16 fraction from a percentage.
constexpr std::int64_t percent(std::int64_t p) { return p * kOne / 100; }

// Rises in a straight line from 0 to kOne and then stays there, so ramp(1, 4) is 16384. A length
// of zero or less counts as already finished, which also avoids dividing by zero.
std::int32_t ramp(std::int64_t t, std::int64_t length) {
  if (length <= 0 || t >= length) return kOne;
  return static_cast<std::int32_t>(t * kOne / length);
}

// Smoothstep from 0 to 1 over `length` samples.
std::int32_t swell(std::int64_t t, std::int64_t length) {
  // The curve is x * x * (3 - 2x): a quarter of the way gives 0.156 and halfway gives 0.5. It is
  // flat at both ends, so a sound starts and settles without a corner.
  const std::int64_t x = ramp(t, length);
  return static_cast<std::int32_t>(mul(mul(x, x), 3 * kOne - 2 * x));
}

// Scales the tail down in place. Over four samples the factors are 4/4, 3/4, 2/4 and 1/4, so the
// last sample ends near zero, not at it. A fade longer than the wave is cut to the wave's length,
// and the product is taken in 64 bits so that it can't overflow.
void fade_out(Wave& w, std::int32_t samples) {
  const auto n = static_cast<std::int32_t>(w.size());
  samples = std::min(samples, n);
  for (std::int32_t i = 0; i < samples; ++i) {
    auto& v = w[static_cast<std::size_t>(n - samples + i)];
    v = static_cast<std::int32_t>(std::int64_t{v} * (samples - i) / samples);
  }
}

// Two-pole low-pass magnitude at `f` for cutoff `fc`, without resonance (Q16).
std::int32_t lowpass(std::int64_t f, std::int64_t fc) {
  // With r = f / fc the gain is 1 / (1 + r * r): one half at the cutoff, one fifth at twice the
  // cutoff. The cutoff is kept at 1 or more to avoid dividing by zero.
  const std::int64_t r = f * kOne / std::max<std::int64_t>(fc, 1);
  return static_cast<std::int32_t>((std::int64_t{kOne} << 16) / (kOne + mul(r, r)));
}

// Two-pole low-pass magnitude with quality `q` (Q16), capped at the resonance peak.
std::int32_t resonant(std::int64_t f, std::int64_t fc, std::int64_t q) {
  // The gain is 1 / sqrt((1 - r * r)^2 + (r / q)^2). At the cutoff the first term vanishes and the
  // gain equals q, so q = 4 gives 4. The true peak lies slightly above that, which is why the
  // result is capped at q.
  const std::int64_t r = f * kOne / std::max<std::int64_t>(fc, 1);
  const std::int64_t a = kOne - mul(r, r);
  const std::int64_t b = r * kOne / q;
  const std::int64_t d = mul(a, a) + mul(b, b);
  // The shift by 16 before the root keeps the result in Q16, since the root halves the number of
  // fraction bits.
  const std::int64_t root = isqrt(d << 16);
  return static_cast<std::int32_t>(std::min<std::int64_t>((std::int64_t{kOne} << 16) /
                                                              std::max<std::int64_t>(root, 1),
                                                          q));
}

// The highest partial an additive tone keeps: just under half the native rate.
std::int64_t nyquist(std::int64_t rate) { return rate / 2 - hz(150); }

// Inharmonic square-wave bank, the metallic core of hats and cymbals.
class Metal {
 public:
  // Needs at least one frequency, because next divides by their number. The oscillators all start
  // at phase zero and drift apart through their unrelated steps.
  Metal(std::span<const std::int64_t> freqs_mhz, std::int64_t rate) {
    for (const auto f : freqs_mhz) steps_.push_back(phase_step(f, rate));
    phases_.resize(steps_.size());
  }
  std::int32_t next() {
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < steps_.size(); ++j) {
      // The 32-bit phase is one cycle and wraps by itself; its lower half counts as +1 and its
      // upper half as -1.
      phases_[j] += steps_[j];
      sum += phases_[j] < 0x80000000u ? kOne : -kOne;
    }
    // The mean stays within plus or minus kOne however many oscillators there are: four up and two
    // down give 2/6. The size is cast to a signed type because the sum can be negative.
    return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(steps_.size()));
  }

 private:
  std::vector<std::uint32_t> steps_, phases_;
};

// Scattered starting phases keep detuned voices from peaking together at the first sample. The
// same seed gives the same phases.
std::vector<std::uint32_t> random_phases(std::uint32_t seed, std::size_t count) {
  Noise noise(seed);
  std::vector<std::uint32_t> phases(count);
  for (auto& p : phases) p = noise.next();
  return phases;
}

}  // namespace

// A sine whose pitch drops quickly makes the body, and a very short burst of filtered noise makes
// the beater's click. The soft form starts at 50 + 95 = 145 Hz and the hard one at 46 + 150 = 196
// Hz, falling towards 50 and 46 Hz.
Sample make_kick(std::int32_t ms, std::uint8_t volume, bool soft) {
  const auto rate = note_rate_mhz(kDrumNote);
  const auto n = ms_at(ms, rate);
  Wave w(static_cast<std::size_t>(n));
  Noise noise(0x4B1C);
  OnePole click_filter;
  click_filter.set(hz(3'500), rate);
  const auto pitch_half = ms_at(soft ? 28 : 18, rate);
  const auto body_half = ms_at(soft ? 95 : 70, rate);
  const auto attack = ms_at(1, rate);
  const auto click_half = ms_at(2, rate);
  const std::int64_t low = hz(soft ? 50 : 46);
  const std::int64_t sweep = hz(soft ? 95 : 150);
  std::uint32_t phase = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The phase is accumulated step by step because the frequency changes with each sample;
    // multiplying time by the current frequency would make the phase jump.
    phase += phase_step(low + mul(sweep, decay(i, pitch_half)), rate);
    const std::int64_t env = mul(ramp(i, attack), decay(i, body_half));
    const std::int64_t body = mul(sine(phase), env);
    const std::int64_t click =
        mul(click_filter.process(noise.sample()), decay(i, click_half)) / (soft ? 5 : 2);
    // The body is raised to 1.1 or 1.6 times its level before clipping, so the hard kick is
    // rounded off more strongly and sounds denser.
    w[static_cast<std::size_t>(i)] = soft_clip(body * (soft ? 11 : 16) / 10 + click);
  }
  fade_out(w, n / 6);
  return make_sample(w, soft ? "soft kick" : "kick", volume);
}

// Two sines give the drumhead, one gliding from 272 down towards 182 Hz and one fixed at 334 Hz,
// and filtered noise gives the wires.
Sample make_snare(std::int32_t ms, std::uint8_t volume, bool brushed) {
  const auto rate = note_rate_mhz(kDrumNote);
  const auto n = ms_at(ms, rate);
  Wave w(static_cast<std::size_t>(n));
  Noise noise(brushed ? 0x5A11 : 0x5A2E);
  Svf filter;
  filter.set(hz(brushed ? 4'200 : 2'400), rate, static_cast<std::int32_t>(percent(140)));
  const auto tone_half = ms_at(26, rate);
  const auto ring_half = ms_at(16, rate);
  const auto pitch_half = ms_at(7, rate);
  const auto noise_half = ms_at(brushed ? 60 : 48, rate);
  // The brush noise takes 9 ms to rise instead of 1 ms, which turns the strike into a stroke.
  const auto noise_attack = ms_at(brushed ? 9 : 1, rate);
  std::uint32_t body = 0, ring = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    body += phase_step(hz(182) + mul(hz(90), decay(i, pitch_half)), rate);
    ring += phase_step(hz(334), rate);
    const std::int64_t tone = mul(mul(sine(body), decay(i, tone_half)), percent(60)) +
                              mul(mul(sine(ring), decay(i, ring_half)), percent(22));
    // The filter advances once per sample, and its high and band outputs are read only after that.
    filter.process(noise.sample());
    const std::int64_t hiss = mul(filter.high(), percent(55)) + mul(filter.band(), percent(45));
    const std::int64_t env = mul(decay(i, noise_half), ramp(i, noise_attack));
    // A brush barely excites the head, so it keeps only a quarter of the tone under the noise.
    w[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>((brushed ? tone / 4 : tone) + mul(hiss, env));
  }
  fade_out(w, n / 5);
  return make_sample(w, brushed ? "brush" : "snare", volume);
}

Sample make_clap(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kDrumNote);
  const auto n = ms_at(260, rate);
  Wave w(static_cast<std::size_t>(n));
  Noise noise(0xC1A9);
  Svf filter;
  filter.set(hz(1'250), rate, static_cast<std::int32_t>(percent(55)));
  const auto gap = ms_at(9, rate);
  const auto burst_half = ms_at(3, rate);
  const auto tail_half = ms_at(42, rate);
  for (std::int32_t i = 0; i < n; ++i) {
    // Three short bursts start at 0, 9 and 18 ms, and a longer tail starts at 27 ms. At 20 ms
    // burst is 2 and since is 2 ms into it; from 27 ms on the index stays at 3, so since keeps
    // growing and the tail can die away.
    const std::int32_t burst = std::min(i / gap, 3);
    const std::int32_t since = i - burst * gap;
    const std::int64_t env = burst < 3 ? decay(since, burst_half) : decay(since, tail_half);
    filter.process(noise.sample());
    w[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(mul(filter.band() + filter.high() / 3, env));
  }
  fade_out(w, n / 5);
  return make_sample(w, "clap", volume);
}

// One function makes two sounds: a hat from metallic squares and noise through the high output, or
// a shaker from noise alone through the band output.
Sample make_hat(std::int32_t ms, std::uint8_t volume, std::uint32_t seed, bool shaker) {
  const auto rate = note_rate_mhz(kHatNote);
  const auto n = ms_at(ms, rate);
  Wave w(static_cast<std::size_t>(n));
  static constexpr std::array<std::int64_t, 6> kFreqs = {410'600, 608'800, 739'200,
                                                          1'045'400, 1'080'000, 1'600'000};
  Metal metal(kFreqs, rate);
  Noise noise(seed);
  Svf filter;
  filter.set(hz(shaker ? 6'000 : 7'600), rate, static_cast<std::int32_t>(percent(shaker ? 70 : 110)));
  // The decay follows the length, with a floor of 4 ms: 80 ms gives 160 / 9 = 17 ms. A longer hat
  // therefore rings longer instead of ending in silence.
  const auto half = ms_at(std::max(ms * 2 / 9, 4), rate);
  const auto attack = shaker ? ms_at(ms / 3, rate) : 4;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t source =
        shaker ? noise.sample() : mul(metal.next(), percent(70)) + mul(noise.sample(), percent(45));
    filter.process(static_cast<std::int32_t>(source));
    // The shaker swells over the first third of its length, and its decay is held at the start
    // until the swell is over. The hat has no swell and decays from its first sample.
    const std::int64_t env =
        shaker ? mul(swell(i, attack), decay(std::max(0, i - attack), half)) : decay(i, half);
    w[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(mul(shaker ? filter.band() : filter.high(), env));
  }
  fade_out(w, n / 4);
  const char* name = shaker ? "shaker" : (ms < 150 ? "closed hat" : "open hat");
  return make_sample(w, name, volume);
}

// The length is given in samples, not milliseconds, so a caller can size the sample exactly.
Sample make_cymbal(std::int32_t length, std::uint8_t volume, bool reversed, std::uint32_t seed) {
  const auto rate = note_rate_mhz(kDrumNote);
  // Rounds an odd length down, because the module format counts sample lengths in words of two
  // bytes.
  const auto n = length & ~1;
  Wave w(static_cast<std::size_t>(n));
  static constexpr std::array<std::int64_t, 8> kFreqs = {443'000,   587'000,   746'000,
                                                          931'000,   1'207'000, 1'472'000,
                                                          1'679'000, 2'213'000};
  Metal metal(kFreqs, rate);
  Noise noise(seed);
  Svf body, sizzle;
  body.set(hz(3'000), rate, static_cast<std::int32_t>(percent(120)));
  sizzle.set(hz(6'200), rate, static_cast<std::int32_t>(percent(90)));
  // The decay is the length divided by 4.2, so a cymbal of any usual size falls by about the same
  // amount before it ends: 8400 samples give 2000. The floor of 2 covers very short lengths.
  const std::int64_t half = std::max(n * 10 / 42, 2);
  const auto attack = ms_at(2, rate);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t m = metal.next();
    const std::int32_t x = noise.sample();
    body.process(static_cast<std::int32_t>(mul(m, percent(60)) + mul(x, percent(70))));
    sizzle.process(x);
    const std::int64_t tone = body.high() + mul(sizzle.band(), percent(50));
    // The reversed form runs the decay backwards, reaching full level at its last sample.
    const std::int64_t env = reversed ? decay(n - 1 - i, half) : mul(ramp(i, attack), decay(i, half));
    w[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(mul(tone, env));
  }
  // A long fade would remove the peak of the reversed cymbal, so it gets only 3 ms, enough to
  // soften the cut.
  fade_out(w, reversed ? ms_at(3, rate) : n / 6);
  return make_sample(w, reversed ? "reverse cymbal" : "crash", volume);
}

// Noise through a rising band and a rising sine grow together towards the end. The length is in
// samples and is rounded down to even.
Sample make_riser(std::int32_t length, std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto n = length & ~1;
  Wave w(static_cast<std::size_t>(n));
  Noise noise(0x215E);
  Svf filter;
  std::uint32_t phase = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int64_t x = std::int64_t{i} * kOne / n;  // progress, Q16
    // The band climbs from 160 Hz over four octaves, the tone from 110 Hz over three.
    filter.set(scale_exp2(hz(160), 4 * x), rate, static_cast<std::int32_t>(percent(38)));
    filter.process(noise.sample());
    // The tone ends near 880 Hz, three octaves above 110, while the noise band reaches about 2560
    // Hz.
    phase += phase_step(scale_exp2(hz(110), 3 * x), rate);
    // Mostly quadratic growth: halfway through, the level is 0.8 x 0.25 + 0.2 x 0.5 = 0.3, so most
    // of the rise comes late. The linear part keeps the beginning audible.
    const std::int64_t env = mul(mul(x, x), percent(80)) + mul(x, percent(20));
    const std::int64_t sound = filter.band() + mul(sine(phase), percent(25));
    w[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(mul(sound, env));
  }
  fade_out(w, ms_at(4, rate));
  return make_sample(w, "riser", volume);
}

Sample make_tom(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto n = ms_at(450, rate);
  Wave w(static_cast<std::size_t>(n));
  Noise noise(0x7031);
  const auto pitch_half = ms_at(40, rate);
  const auto body_half = ms_at(105, rate);
  const auto hit_half = ms_at(3, rate);
  std::uint32_t phase = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The pitch falls from 96 + 92 = 188 Hz towards 96 Hz.
    phase += phase_step(hz(96) + mul(hz(92), decay(i, pitch_half)), rate);
    const std::int64_t body = mul(sine(phase), decay(i, body_half));
    const std::int64_t hit = mul(noise.sample(), decay(i, hit_half)) / 3;
    w[static_cast<std::size_t>(i)] = soft_clip(body * 13 / 10 + hit);
  }
  fade_out(w, n / 5);
  return make_sample(w, "tom", volume);
}

Sample make_boom(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto n = ms_at(1'400, rate);
  Wave w(static_cast<std::size_t>(n));
  const auto pitch_half = ms_at(45, rate);
  const auto body_half = ms_at(430, rate);
  std::uint32_t phase = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // The boom falls from 127 towards 52 Hz, and its slow decay lets the low note ring on after
    // the drop.
    phase += phase_step(hz(52) + mul(hz(75), decay(i, pitch_half)), rate);
    const std::int64_t env = mul(ramp(i, 8), decay(i, body_half));
    w[static_cast<std::size_t>(i)] = soft_clip(mul(sine(phase), env) * 14 / 10);
  }
  fade_out(w, n / 8);
  return make_sample(w, "boom", volume);
}

// A detuned minor chord with a falling low-pass, rendered as a one-shot, with a burst of noise for
// the strike.
Sample make_stab(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto n = ms_at(600, rate);
  static constexpr std::array<int, 5> kNotes = {48, 60, 63, 67, 72};  // C minor, wide
  static constexpr std::array<int, 5> kGain = {70, 100, 80, 85, 60};
  Additive tone;
  tone.length = n;
  // Whole cycles over 2.4 s can be tuned in steps of about 0.42 Hz. Over the stab's own 0.6 s the
  // steps would be about 1.67 Hz, too coarse for a detune of 6 cents.
  tone.loop_length = 4 * n;  // only the phase grid: the stab does not loop
  tone.steady_from = n;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  for (std::size_t v = 0; v < kNotes.size(); ++v) {
    // Even voices are 6 cents flat and odd ones 6 cents sharp, so neighbouring notes of the chord
    // beat gently.
    tone.voices.push_back({cycles_in(midi_mhz(kNotes[v], v % 2 ? 6 : -6), rate, tone.loop_length),
                           0, 0, 0});
  }
  const auto attack = ms_at(3, rate);
  const auto half = ms_at(110, rate);
  const auto filter_half = ms_at(70, rate);
  // Gives the level of harmonic h of voice v at sample t. Dividing by h makes a sawtooth, and the
  // cutoff falls from 4100 towards 900 Hz to darken it. The captures are references, so rendering
  // has to happen while these locals are alive.
  tone.amplitude = [&](int v, int h, std::int64_t f, std::int32_t t) {
    const std::int64_t fc = hz(900) + mul(hz(3'200), decay(t, filter_half));
    const std::int64_t env = mul(ramp(t, attack), percent(25) + mul(percent(75), decay(t, half)));
    return static_cast<std::int32_t>(
        mul(mul(lowpass(f, fc), env), percent(kGain[static_cast<std::size_t>(v)])) / h);
  };
  Wave w = render_additive(tone);
  Noise noise(0x57AB);
  const auto hit_half = ms_at(6, rate);
  for (std::int32_t i = 0; i < n; ++i) {
    w[static_cast<std::size_t>(i)] += static_cast<std::int32_t>(mul(noise.sample(), decay(i, hit_half)) / 2);
  }
  fade_out(w, n / 4);
  return make_sample(w, "stab", volume);
}

namespace {

// One sine of a struck tone: its frequency relative to the base note, its starting level, and how
// fast it decays.
struct Partial {
  std::int64_t ratio;  // Q16
  std::int64_t gain;   // Q16
  std::int32_t half_ms;
};

// Adds up independently decaying sines based on kBaseTreble. The attack, in samples, is shared by
// them and softens the start.
Wave render_partials(std::span<const Partial> partials, std::int32_t n, std::int64_t rate,
                     std::int32_t attack) {
  Wave w(static_cast<std::size_t>(n));
  const std::int64_t base = midi_mhz(kBaseTreble);
  for (const auto& p : partials) {
    const std::int64_t f = mul(base, p.ratio);
    // A partial too high for this rate is left out, since it would fold back as a false lower
    // tone.
    if (f >= nyquist(rate)) continue;
    const std::uint32_t step = phase_step(f, rate);
    const auto half = ms_at(p.half_ms, rate);
    std::uint32_t phase = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      phase += step;
      w[static_cast<std::size_t>(i)] += static_cast<std::int32_t>(
          mul(mul(sine(phase), p.gain), mul(decay(i, half), ramp(i, attack))));
    }
  }
  return w;
}

}  // namespace

Sample make_bell(std::int32_t ms, std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  // The fractional ratios are what makes the tone metallic, and the high ones fade first: 40 ms at
  // 8.93 times the base against 480 ms for the base itself.
  static constexpr std::array<Partial, 6> kBell = {{{kOne, percent(100), 480},
                                                     {2 * kOne, percent(45), 300},
                                                     {180'879, percent(28), 160},  // 2.76
                                                     {353'894, percent(15), 80},   // 5.40
                                                     {585'236, percent(8), 40},    // 8.93
                                                     {3 * kOne, percent(10), 120}}};
  const auto n = ms_at(ms, rate);
  Wave w = render_partials(kBell, n, rate, ms_at(1, rate));
  fade_out(w, n / 5);
  return make_sample(w, "bell", volume);
}

Sample make_epiano(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  // Whole-number ratios keep it mellow. The seventh harmonic lasts only 30 ms and acts as the
  // hammer's tick, while the half ratio adds a quiet octave below.
  static constexpr std::array<Partial, 6> kTine = {{{kOne, percent(100), 650},
                                                     {2 * kOne, percent(32), 320},
                                                     {3 * kOne, percent(12), 160},
                                                     {4 * kOne, percent(7), 90},
                                                     {7 * kOne, percent(5), 30},
                                                     {kOne / 2, percent(10), 500}}};
  const auto n = ms_at(1'600, rate);
  Wave w = render_partials(kTine, n, rate, ms_at(2, rate));
  fade_out(w, n / 4);
  return make_sample(w, "electric piano", volume);
}

Sample make_pluck(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto n = ms_at(400, rate);
  Additive tone;
  tone.length = n;
  // As in the stab, the longer length serves only to tune finely; here the 8-cent detune needs it.
  // No loop is passed to make_sample.
  tone.loop_length = 4 * n;
  tone.steady_from = n;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble), rate, tone.loop_length), 0, 0, 0});
  // The second voice starts a quarter of a cycle later, 2^30 out of 2^32, so the pair is not
  // exactly in step at the attack.
  tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble, 8), rate, tone.loop_length), 1u << 30, 0, 0});
  const auto filter_half = ms_at(32, rate);
  const auto half = ms_at(130, rate);
  tone.amplitude = [&](int, int h, std::int64_t f, std::int32_t t) {
    const std::int64_t fc = hz(450) + mul(hz(3'600), decay(t, filter_half));
    return static_cast<std::int32_t>(mul(lowpass(f, fc), mul(decay(t, half), ramp(t, 8))) / h);
  };
  Wave w = render_additive(tone);
  fade_out(w, n / 4);
  return make_sample(w, "pluck", volume);
}

// A 200 ms head carries the attack and most of the decay, and the fitted loop after it sustains
// the note. The round kind has five fixed harmonics; the acid kind is a sawtooth through a
// resonant filter.
Sample make_bass(BassKind kind, std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  // A short loop can't hold just any pitch, so its length and number of cycles are chosen
  // together.
  const auto fit = fit_loop(midi_mhz(kBaseBass), rate, 1'000);
  const auto head = ms_at(200, rate);
  Additive tone;
  tone.length = head + fit.length;
  tone.loop_length = fit.length;
  tone.steady_from = head;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  tone.voices.push_back({fit.cycles, 0, 0, 0});
  const auto filter_half = ms_at(38, rate);
  const auto half = ms_at(60, rate);
  const auto attack = ms_at(kind == BassKind::acid ? 2 : 6, rate);
  static constexpr std::array<int, 6> kRound = {0, 100, 40, 18, 8, 3};
  tone.amplitude = [&](int, int h, std::int64_t f, std::int32_t t) -> std::int32_t {
    if (kind == BassKind::round) {
      // The table is indexed by harmonic number, so entry 0 is a filler and numbers past the end
      // must return before the lookup.
      if (h >= static_cast<int>(kRound.size())) return 0;
      const std::int64_t env = mul(ramp(t, attack), percent(80) + mul(percent(20), decay(t, half)));
      return static_cast<std::int32_t>(mul(percent(kRound[static_cast<std::size_t>(h)]), env));
    }
    // The cutoff drops from 3020 towards 420 Hz, and the gain of up to 4 near it makes harmonics
    // stand out as it passes them.
    const std::int64_t fc = hz(420) + mul(hz(2'600), decay(t, filter_half));
    const std::int64_t env = mul(ramp(t, attack), percent(65) + mul(percent(35), decay(t, half)));
    return static_cast<std::int32_t>(mul(resonant(f, fc, 4 * kOne), env) / h);
  };
  Wave w = render_additive(tone);
  return make_sample(w, kind == BassKind::acid ? "acid bass" : "round bass", volume, head,
                     fit.length);
}

// Renders a whole chord into one sample: five notes with three detuned voices each, 15 in all. The
// first interval is the root an octave down, and in the seventh chords the seventh takes the place
// of the upper root.
Sample make_pad(ChordKind kind, std::uint8_t volume, std::uint32_t seed) {
  const auto rate = note_rate_mhz(kLowNote);
  std::array<int, 5> intervals{};
  const char* name = "";
  switch (kind) {
    case ChordKind::major: intervals = {-12, 0, 4, 7, 12}; name = "pad major"; break;
    case ChordKind::minor: intervals = {-12, 0, 3, 7, 12}; name = "pad minor"; break;
    case ChordKind::major7: intervals = {-12, 0, 4, 7, 11}; name = "pad major 7"; break;
    case ChordKind::minor7: intervals = {-12, 0, 3, 7, 10}; name = "pad minor 7"; break;
  }
  static constexpr std::array<int, 3> kCents = {-9, 0, 9};
  const auto attack = ms_at(280, rate);
  const auto loop = ms_at(1'600, rate);
  Additive tone;
  tone.length = attack + loop;
  tone.loop_length = loop;
  tone.steady_from = attack;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  const auto phases = random_phases(seed, intervals.size() * kCents.size());
  for (std::size_t n = 0; n < intervals.size(); ++n) {
    for (std::size_t c = 0; c < kCents.size(); ++c) {
      // Tuning to whole cycles of the loop brings a voice back to its starting phase at the loop's
      // end, so the repeat has no click.
      tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble + intervals[n], kCents[c]), rate, loop),
                             phases[n * kCents.size() + c], 0, 0});
    }
  }
  tone.amplitude = [&](int v, int h, std::int64_t f, std::int32_t t) {
    const std::int64_t fc = hz(650) + mul(hz(950), ramp(t, attack));
    // Voices 0 to 2 belong to the low root, as v / 3 is 0 for them, and are held to 55% so that
    // the bass stays clear.
    const std::int64_t gain = v / static_cast<int>(kCents.size()) == 0 ? percent(55) : kOne;
    return static_cast<std::int32_t>(mul(mul(lowpass(f, fc), swell(t, attack)), gain) / h);
  };
  Wave w = render_additive(tone);
  return make_sample(w, name, volume, attack, loop);
}

// Five detuned sawtooth voices with vibrato stand for a section of players. The swell ends exactly
// where the loop begins, so the looped part has a constant level.
Sample make_strings(std::uint8_t volume, std::uint32_t seed) {
  const auto rate = note_rate_mhz(kLowNote);
  static constexpr std::array<int, 5> kCents = {-12, -5, 0, 6, 13};
  const auto attack = ms_at(260, rate);
  const auto loop = ms_at(1'300, rate);
  Additive tone;
  tone.length = attack + loop;
  tone.loop_length = loop;
  tone.steady_from = attack;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  const auto phases = random_phases(seed, kCents.size());
  for (std::size_t c = 0; c < kCents.size(); ++c) {
    // Each player's vibrato at a slightly different rate, all whole cycles of the loop.
    const auto vibrato = static_cast<std::int32_t>(cycles_in(hz(5) + hz(1) * static_cast<std::int64_t>(c) / 4, rate, loop));
    tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble, kCents[c]), rate, loop), phases[c],
                           vibrato, 1'300});
  }
  tone.amplitude = [&](int, int h, std::int64_t f, std::int32_t t) {
    // Squaring the low-pass makes it steeper: a harmonic at 2300 Hz is left with a quarter of its
    // level, not half.
    const std::int64_t lp = lowpass(f, hz(2'300));
    return static_cast<std::int32_t>(mul(mul(lp, lp), swell(t, attack)) / h);
  };
  Wave w = render_additive(tone);
  return make_sample(w, "strings", volume, attack, loop);
}

// Three detuned voices whose harmonics are weighted by vowel resonances instead of a low-pass.
Sample make_choir(std::uint8_t volume, std::uint32_t seed) {
  const auto rate = note_rate_mhz(kLowNote);
  static constexpr std::array<int, 3> kCents = {-7, 0, 8};
  const auto attack = ms_at(320, rate);
  const auto loop = ms_at(1'200, rate);
  Additive tone;
  tone.length = attack + loop;
  tone.loop_length = loop;
  tone.steady_from = attack;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  const auto phases = random_phases(seed, kCents.size());
  for (std::size_t c = 0; c < kCents.size(); ++c) {
    const auto vibrato = static_cast<std::int32_t>(cycles_in(hz(5) + hz(1) * static_cast<std::int64_t>(c) / 3, rate, loop));
    tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble, kCents[c]), rate, loop), phases[c],
                           vibrato, 1'600});
  }
  // "Aah": formants near 750, 1,150 and 2,700 Hz.
  struct Formant {
    std::int64_t f, width, gain;
  };
  static constexpr std::array<Formant, 3> kFormants = {{{750'000, 130'000, kOne},
                                                         {1'150'000, 140'000, 45'000},
                                                         {2'700'000, 220'000, 16'000}}};
  tone.amplitude = [&](int, int h, std::int64_t f, std::int32_t t) {
    // A quiet sawtooth at a quarter of full level fills in the harmonics that lie between the
    // formants.
    std::int64_t a = kOne / (4 * h);
    for (const auto& fm : kFormants) {
      // The distance from the formant is measured in widths. A harmonic at 880 Hz is one width,
      // 130 Hz, above the first formant and gets half of its gain.
      const std::int64_t r = (f - fm.f) * kOne / fm.width;
      a += (fm.gain << 16) / (kOne + mul(r, r));
    }
    return static_cast<std::int32_t>(mul(a, swell(t, attack)));
  };
  Wave w = render_additive(tone);
  return make_sample(w, "choir", volume, attack, loop);
}

Sample make_lead(std::uint8_t volume, std::uint32_t seed) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto head = ms_at(120, rate);
  const auto loop = ms_at(1'200, rate);
  Additive tone;
  tone.length = head + loop;
  tone.loop_length = loop;
  tone.steady_from = head;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  const auto phases = random_phases(seed, 3);
  const auto base = cycles_in(midi_mhz(kBaseTreble), rate, loop);
  // One cycle more or less over the 1.2 s loop is about 0.83 Hz. The count stays whole, so the
  // detuned voices still close the loop.
  tone.voices.push_back({base - 1, phases[0], 0, 0});  // two saws a few cents apart
  tone.voices.push_back({base + 1, phases[1], 0, 0});
  tone.voices.push_back({base, phases[2], 0, 0});      // and a square between them
  const auto filter_half = ms_at(50, rate);
  const auto half = ms_at(80, rate);
  tone.amplitude = [&](int v, int h, std::int64_t f, std::int32_t t) -> std::int32_t {
    // A square wave has only odd harmonics, so the even ones of the third voice are silent.
    if (v == 2 && h % 2 == 0) return 0;
    const std::int64_t fc = hz(2'000) + mul(hz(3'000), decay(t, filter_half));
    // The level drops from full to 85% and has nearly settled by the end of the 120 ms head, where
    // the loop starts.
    const std::int64_t env = mul(ramp(t, 24), percent(85) + mul(percent(15), decay(t, half)));
    const std::int64_t gain = v == 2 ? percent(55) : kOne;
    return static_cast<std::int32_t>(mul(mul(lowpass(f, fc), env), gain) / h);
  };
  Wave w = render_additive(tone);
  return make_sample(w, "lead", volume, head, loop);
}

// Four harmonics with light vibrato form the tone, and the noise of the breath is added to the
// head afterwards.
Sample make_flute(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto head = ms_at(90, rate);
  const auto loop = ms_at(1'200, rate);
  Additive tone;
  tone.length = head + loop;
  tone.loop_length = loop;
  tone.steady_from = head;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  tone.voices.push_back({cycles_in(midi_mhz(kBaseTreble), rate, loop), 0,
                         static_cast<std::int32_t>(cycles_in(hz(5), rate, loop)), 1'100});
  static constexpr std::array<int, 5> kHarmonics = {0, 100, 24, 9, 3};
  tone.amplitude = [&](int, int h, std::int64_t, std::int32_t t) -> std::int32_t {
    if (h >= static_cast<int>(kHarmonics.size())) return 0;
    return static_cast<std::int32_t>(mul(percent(kHarmonics[static_cast<std::size_t>(h)]), swell(t, head)));
  };
  Wave w = render_additive(tone);
  // Breath at the onset only, so that the loop stays clean.
  Noise noise(0xF107);
  Svf breath;
  breath.set(hz(1'800), rate, static_cast<std::int32_t>(percent(60)));
  for (std::int32_t i = 0; i < head; ++i) {
    breath.process(noise.sample());
    // The breath rises over the first third of the head and falls in a straight line to its end;
    // at one third it is at 2/3. It is close to zero when the loop starts, so no step is heard
    // there.
    const std::int64_t env = mul(swell(i, head / 3), kOne - ramp(i, head));
    w[static_cast<std::size_t>(i)] += static_cast<std::int32_t>(mul(breath.band(), env) / 3);
  }
  return make_sample(w, "flute", volume, head, loop);
}

Sample make_chip(std::uint8_t volume) {
  const auto rate = note_rate_mhz(kLowNote);
  const auto fit = fit_loop(midi_mhz(kBaseTreble), rate, 600);
  const auto head = ms_at(40, rate);
  Additive tone;
  tone.length = head + fit.length;
  tone.loop_length = fit.length;
  tone.steady_from = head;
  tone.rate_mhz = rate;
  tone.max_hz_mhz = nyquist(rate);
  tone.voices.push_back({fit.cycles, 0, 0, 0});
  tone.amplitude = [&](int, int h, std::int64_t, std::int32_t t) -> std::int32_t {
    if (h % 2 == 0) return 0;
    // Odd harmonics divided by h make a square wave. Its level slides from 100% to 75% over the
    // head and is then constant, so the loop repeats at an even volume.
    return static_cast<std::int32_t>((kOne - mul(percent(25), ramp(t, head))) / h);
  };
  Wave w = render_additive(tone);
  return make_sample(w, "chip", volume, head, fit.length);
}

}  // namespace halcyone::content::music
