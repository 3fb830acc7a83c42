#pragma once
// Real-time play is virtual time, paced. The program's machine time moves only by its costs,
// waits and key waits, exactly as in a virtual-time run; this clock says which machine time is
// being seen and heard now, and the host sleeps while the machine is ahead of it. A host that
// wakes late never moves machine time on: the program goes on without sleeping until it has
// caught up, and only the picture reaches the screen a little later.
//
// While music plays, the audio device is the master: the clock follows the frames the device has
// taken, smoothed between its buffers by the steady clock so that machine time advances evenly.
// Otherwise it is the host's steady clock. When the machine falls more than kStallLimit behind
// (the process stopped and resumed, a suspended laptop, a hidden page, a machine too slow), or the
// device and the clock part by more than that, the clock re-anchors: machine time goes on from
// where it was, and no burst of ticks, frames or audio reaches the program.
#include <cstdint>
#include <mutex>

#include "pc/costs.hpp"

namespace halcyone::realtime {

// The host's steady clock, in nanoseconds from any fixed origin. Tests put their own in its place.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual pc::Nanos steady_now() = 0;
  // Sleeps until steady time `t` (returns at once when it has passed). True when something woke
  // the sleep early, for a host that wakes it to stop the run.
  virtual bool sleep_until(pc::Nanos t) = 0;
};

class PacingClock {
 public:
  // Further behind than this is a stall of the host, not a slow step.
  static constexpr pc::Nanos kStallLimit = 250'000'000;
  // Machine time may run this far ahead of the steady clock without a sleep, so that the many
  // tiny costs (50 us a read of the music position) sleep in steps of this, not one by one.
  static constexpr pc::Nanos kSteadyLead = 2'000'000;
  // A device position off the smoothed clock by less than the limit pulls it by this fraction.
  static constexpr int kAudioPull = 8;

  // `audio_lead`: how far machine time runs ahead of the sound heard while music plays, so that
  // the device always has what it plays next queued (its buffer and some room for a busy host).
  PacingClock(TimeSource& source, pc::Nanos audio_lead);

  // Machine time `t` is being shown and heard from this moment (0 when the program starts; the
  // target of an unpaced stretch when it ends).
  void hold(pc::Nanos t);
  // The machine time being shown and heard now. Any thread.
  pc::Nanos now() const;
  // Paused, the clock stands at what it showed (or at `show`'s time, a step); resumed, it goes on
  // from there with no burst. The device's word is not taken while it stands.
  void pause();
  void show(pc::Nanos t);
  void resume();
  bool paused() const;
  // Sleeps while `machine_time` is more than the lead ahead of now(); re-anchors when it is more
  // than kStallLimit behind. True when a sleep was woken early (a stop). Program thread.
  bool pace(pc::Nanos machine_time);

  // The sound card's output: the first queued frame plays machine time `start`, at `rate`.
  void audio_started(pc::Nanos start, int rate);
  // The device, at steady time `steady`, starts to play frame `frame` of what was queued.
  // The device's thread.
  void audio_heard(pc::Nanos steady, std::int64_t frame);
  void audio_stopped();
  // Whether the device leads the clock now.
  bool audio_master() const;

  // How often the clock re-anchored, and the host time it took out.
  int stalls() const;
  pc::Nanos stalled() const;

 private:
  pc::Nanos now_locked() const;

  TimeSource& source_;
  const pc::Nanos audio_lead_;
  mutable std::mutex mutex_;
  pc::Nanos anchor_ = 0;  // steady time of machine time 0
  bool audio_ = false;    // the device has reported and leads
  bool audio_started_ = false;
  bool paused_ = false;
  pc::Nanos paused_at_ = 0;
  pc::Nanos audio_start_ = 0;
  int audio_rate_ = 0;
  int stalls_ = 0;
  pc::Nanos stalled_ = 0;
};

}  // namespace halcyone::realtime
