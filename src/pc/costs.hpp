#pragma once
// The reference machine: a 486-class PC with a local-bus VGA card. Every cost the simulated PC
// charges comes from this one header; everything not listed here is free.
#include <cstdint>

namespace halcyone::pc {

using Nanos = std::int64_t;  // machine time, integer nanoseconds since power-on

// Mode 13h scans at 25,175,000 / (800 x 449) Hz. The period is kept as an exact fraction of
// nanoseconds so that refresh n always starts at floor(n * num / den), with no drift.
inline constexpr std::int64_t kDotClockHz = 25'175'000;
inline constexpr std::int64_t kDotsPerFrame = 800 * 449;                    // 359,200
inline constexpr std::int64_t kRefreshPeriodNum = kDotsPerFrame * 1'000'000'000 / 1000;  // ns * den
inline constexpr std::int64_t kRefreshPeriodDen = kDotClockHz / 1000;       // 25,175
// Inside each period the vertical retrace begins 13.09 ms in and lasts 64 us.
inline constexpr Nanos kRetraceOffset = 13'090'000;
inline constexpr Nanos kRetraceLength = 64'000;

// The BIOS timer: 1,193,182 / 65,536 Hz (about 18.2065 Hz); tick n falls at floor(n * num / den).
inline constexpr std::int64_t kTimerTickNum = 65'536LL * 1'000'000'000LL;
inline constexpr std::int64_t kTimerTickDen = 1'193'182;

// Video memory writes at 6.4 MB/s (a full 64,000-byte screen in 10 ms): 156.25 ns a byte.
inline constexpr std::int64_t kVideoWriteNsPerByteNum = 625;
inline constexpr std::int64_t kVideoWriteNsPerByteDen = 4;
// One access to a DAC port (3C7h, 3C8h, 3C9h).
inline constexpr Nanos kDacPortAccess = 1'000;
// Extended-memory moves at 25 MB/s: 40 ns a byte.
inline constexpr Nanos kXmsMoveNsPerByte = 40;
// A read of the music position; it keeps every polling loop from burning a host core.
inline constexpr Nanos kMusicPositionRead = 50'000;
// Audio is rendered in chunks of at most this much machine time, so that the music position the
// player publishes is never older than this.
inline constexpr Nanos kAudioChunk = 3'000'000;

// Start of refresh period n and of its vertical retrace.
constexpr Nanos refresh_start(std::int64_t n) {
  return static_cast<Nanos>(static_cast<__int128>(n) * kRefreshPeriodNum / kRefreshPeriodDen);
}
constexpr Nanos retrace_start(std::int64_t n) { return refresh_start(n) + kRetraceOffset; }
// The last retrace that has started by time t, or -1 before the first.
constexpr std::int64_t retrace_at_or_before(Nanos t) {
  if (t < retrace_start(0)) return -1;
  auto n = static_cast<std::int64_t>(static_cast<__int128>(t - kRetraceOffset) *
                                     kRefreshPeriodDen / kRefreshPeriodNum);
  while (retrace_start(n + 1) <= t) ++n;
  while (n > 0 && retrace_start(n) > t) --n;
  return n;
}
constexpr Nanos timer_tick_time(std::int64_t n) {
  return static_cast<Nanos>(static_cast<__int128>(n) * kTimerTickNum / kTimerTickDen);
}
constexpr Nanos video_write_cost(std::int64_t bytes) {
  return bytes * kVideoWriteNsPerByteNum / kVideoWriteNsPerByteDen;
}

}  // namespace halcyone::pc
