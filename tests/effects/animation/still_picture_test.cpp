#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/animation/run_still_picture.hpp"
#include "services/machine.hpp"
#include "services/rle_fixture.hpp"
#include "services/screen.hpp"
#include "services/music_position.hpp"

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace testing;

constexpr std::uint32_t kShare = 44'116;
constexpr pc::Nanos kFrame = 14'268'000;  // about one refresh

struct StillRun {
  StillRun() {
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    palette[0] = 0;
    palette[1] = 63;
    for (std::size_t i = 0; i < picture.size(); ++i) {
      picture[i] = static_cast<std::uint8_t>(((i % 320) / 16 + (i / 320) / 20) % 8 + 1);
    }
    append(stream, Bytes(palette.begin(), palette.end()));
    append(stream, rle_encode(picture, 43'348));
    stream.insert(stream.end(), 64, 0xCC);  // the next effect's share
  }
  // Sets the position to each scripted value from its time on.
  void run(std::vector<std::pair<pc::Nanos, Position>> script) {
    StreamFile file(m.pc, stream);
    blocks = m.pc.dos_memory().blocks_in_use();
    m.host.time_hook = [this, script](pc::Nanos now) {
      for (auto it = script.rbegin(); it != script.rend(); ++it) {
        if (now >= it->first) {
          m.pc.music_position().order = it->second.order;
          m.pc.music_position().row = it->second.row;
          break;
        }
      }
    };
    m.host.refresh_hook = [&](const pc::VgaSnapshot& s) { frames.push_back(s); };
    run_still_picture(m.pc, file.handle());
    position = file.position();
    EXPECT_EQ(position, kShare);
    EXPECT_EQ(m.pc.dos_memory().blocks_in_use(), blocks);
    EXPECT_TRUE(std::all_of(m.pc.vga().dac().begin(), m.pc.vga().dac().end(),
                            [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(std::count(m.pc.vga().video_memory().begin(), m.pc.vga().video_memory().end(), 0),
              64'000);
  }
  // The time of the first refresh whose palette has begun to fade out.
  pc::Nanos fade_out_start() const {
    const auto fading = std::find_if(frames.begin() + 63, frames.end(), [&](const pc::VgaSnapshot& s) {
      return s.dac[2] != palette[2];
    });
    return fading == frames.end() ? -1 : fading->time;
  }
  Machine m;
  Palette palette{};
  Bytes picture = Bytes(64'000);
  Bytes stream;
  std::size_t blocks = 0;
  std::uint32_t position = 0;
  std::vector<pc::VgaSnapshot> frames;
};

TEST(RunStillPicture, FadesInFromWhiteWaitsForOrder12Row1AndFadesOut) {
  StillRun r;
  r.run({{0, {11, 40}},
         {2'000'000'000, {12, 0}},
         {2'500'000'000, {13, 0}},
         {3'000'000'000, {13, 1}}});
  ASSERT_GT(r.frames.size(), 200u);
  // Visible from the first refresh, under the palette the display held.
  EXPECT_TRUE(std::equal(r.picture.begin(), r.picture.end(), r.frames[0].pixels.begin()));
  // Refresh k shows the upload of fade step k - 1: a target of 0 falls from 63 and is reached
  // at step 63; a target of 63 never moves.
  EXPECT_EQ(r.frames[1].dac[0], 62);
  EXPECT_EQ(r.frames[62].dac[0], 1);
  EXPECT_EQ(r.frames[63].dac[0], 0);
  for (std::size_t k = 1; k <= 100; ++k) EXPECT_EQ(r.frames[k].dac[1], 63) << k;
  EXPECT_TRUE(std::equal(r.palette.begin(), r.palette.end(), r.frames[63].dac.begin()));
  // Neither order 12 row 0 nor order 13 row 0 ends the wait; row 1 does, and the fade out
  // takes 100 refreshes.
  EXPECT_GE(r.fade_out_start(), 3'000'000'000);
  EXPECT_LT(r.fade_out_start(), 3'000'000'000 + 2 * kFrame);
  EXPECT_NEAR(static_cast<double>(r.m.pc.now() - 3'000'000'000), 100.0 * kFrame, 2.0 * kFrame);
}

// The row is a read of its own, one read's cost after the order: a row 1 that has become 0 by
// then sends the wait back to the order, even though both were there together for a moment.
TEST(RunStillPicture, ReadsTheRowAfterTheOrder) {
  StillRun r;
  constexpr pc::Nanos kAt = 2'000'000'000;
  r.run({{0, {11, 40}},
         {kAt, {12, 1}},
         {kAt + pc::kMusicPositionRead, {12, 0}},
         {kAt + 1'000'000'000, {12, 1}}});
  EXPECT_GE(r.fade_out_start(), kAt + 1'000'000'000);
  EXPECT_LT(r.fade_out_start(), kAt + 1'000'000'000 + 2 * kFrame);
}

TEST(RunStillPicture, StartsTheFadeOutAtOnceWhenTheMusicIsAlreadyPast) {
  StillRun r;
  r.run({{0, {12, 1}}});
  EXPECT_NEAR(static_cast<double>(r.m.pc.now()), 200.0 * kFrame, 2.0 * kFrame);
}

}  // namespace
}  // namespace halcyone
