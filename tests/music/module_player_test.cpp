/*
 * Writes small modules to files and plays them through ModulePlayer on a simulated Pc, where music
 * advances as a test spends machine time. The samples end in FakeHost, which keeps their rate and
 * peak, and the playing position is read from the Pc's shared music position. A test has to
 * initialise the player, load a module and start it before anything sounds. The last tests drive
 * ModuleSource without a Pc, to compare skipping with rendering and to run rendering on a second
 * thread against the control calls.
 */
#include "music/module_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/music/mod_writer.hpp"
#include "music/module_source.hpp"

namespace halcyone::music {
namespace {

namespace fs = std::filesystem;
using content::music::Song;

constexpr pc::Nanos kSecond = 1'000'000'000;

// Two orders of a square tone at speed 6, tempo 125: a row every 120 ms.
std::vector<std::uint8_t> tone_module() {
  Song song;
  song.orders = {0, 1};
  song.patterns.resize(2);
  for (auto& p : song.patterns) {
    // A cell holds note, sample, effect and effect parameter. A note on every fourth row starts
    // the tone again every 480 ms.
    for (int r = 0; r < 64; r += 4) p.at(r, 0) = {12, 1, 0, 0};
  }
  // Effect F with 6 sets the speed. A tick at tempo 125 lasts 20 ms, so six make the 120 ms row.
  // It sits in channel 1 because channel 0 has a note on this row.
  song.patterns[0].at(0, 1) = {-1, 0, 0xF, 6};
  auto& s = song.samples[0];
  s.data.resize(64);
  for (std::size_t i = 0; i < s.data.size(); ++i) s.data[i] = i < 32 ? 50 : -50;
  // The loop covers the whole wave, so the tone holds until the next note and does not end after
  // 64 samples.
  s.loop_length = 64;
  return content::music::write_mod(song);
}

class FakeHost final : public pc::Host {
 public:
  void console_write(std::string_view) override {}
  // No test here types a key, so a wait for one ends in a stop and cannot hang the run.
  pc::KeyPress wait_key() override { throw pc::HostStop{}; }
  // The peak only grows, so a test that wants to prove silence after sound has to set it back to 0
  // first.
  void audio(std::span<const std::int16_t> samples, int rate) override {
    this->rate = rate;
    for (const auto v : samples) peak = std::max(peak, std::abs(int{v}));
  }
  int rate = 0;
  int peak = 0;
};

// Each test runs in a directory of its own, where the player finds its files by name.
class ModulePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("module_player_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The working directory belongs to the whole process and must be left before it is removed, or
    // later relative paths would have nowhere to resolve.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  static void write_file(const char* name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the player opens it.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Order and row are two separate atomic loads, not one snapshot of both.
  static std::pair<int, int> position(pc::Pc& pc) {
    return {pc.music_position().order.load(), pc.music_position().row.load()};
  }

  FakeHost host_;
  pc::MachineProfile profile_;

 private:
  fs::path dir_, previous_;
};

TEST_F(ModulePlayerTest, RecordsTheDriversSequenceOfCalls) {
  pc::Pc pc(profile_, host_);
  ModulePlayer player(pc);
  write_file("halcyone.tmp", tone_module());
  player.memory_manager_init();
  EXPECT_TRUE(player.player_init(22000));
  EXPECT_TRUE(player.player_load("halcyone.tmp"));
  player.player_start(1);
  player.player_stop();
  player.player_free();
  player.player_shutdown();
  player.memory_manager_shutdown();
  // The log holds each call's name with its arguments, in the order made, so a call that is added,
  // dropped or moved fails the comparison.
  EXPECT_EQ(player.calls(),
            (std::vector<std::string>{"memory_manager_init", "player_init 22000",
                                      "player_load halcyone.tmp", "player_start 1", "player_stop",
                                      "player_free", "player_shutdown", "memory_manager_shutdown"}));
}

TEST_F(ModulePlayerTest, CapsTheReplayRate) {
  struct Case {
    std::uint16_t asked;
    int played;
  };
  for (const Case c : {Case{10'000, 10'000}, Case{22'000, 22'000}, Case{22'050, 22'050},
                       Case{44'100, 22'050}}) {
    // A new host for each case, so that a rate left by the case before cannot pass for this one's.
    FakeHost host;
    pc::Pc pc(profile_, host);
    ModulePlayer player(pc);
    ASSERT_TRUE(player.player_init(c.asked));
    // The host learns the rate only with the first samples it is given, so some time must pass; no
    // module has to be loaded for that.
    pc.spend(kSecond / 100);
    EXPECT_EQ(host.rate, c.played) << c.asked;
  }
}

TEST_F(ModulePlayerTest, InitFailsWithoutSoundDevice) {
  profile_.sound_present = false;
  pc::Pc pc(profile_, host_);
  ModulePlayer player(pc);
  EXPECT_FALSE(player.player_init(22000));
}

TEST_F(ModulePlayerTest, LoadRejectsMissingAndForeignFilesAndKeepsTheModule) {
  pc::Pc pc(profile_, host_);
  ModulePlayer player(pc);
  ASSERT_TRUE(player.player_init(22000));
  write_file("halcyone.tmp", tone_module());
  auto truncated = tone_module();
  // The header of a module is 1,084 bytes long with a four-byte signature at offset 1,080, so this
  // cut leaves half of the signature.
  truncated.resize(1'082);
  write_file("short.tmp", truncated);
  auto unsigned_module = tone_module();
  // Just the first signature letter changes; the rest of the file is still a good module.
  unsigned_module[1'080] = 'X';
  write_file("nosig.tmp", unsigned_module);
  write_file("text.tmp", std::vector<std::uint8_t>(2'000, 'a'));

  ASSERT_TRUE(player.player_load("halcyone.tmp"));
  for (const char* name : {"absent.tmp", "short.tmp", "nosig.tmp", "text.tmp"}) {
    EXPECT_FALSE(player.player_load(name)) << name;
  }
  player.player_start(1);
  pc.spend(kSecond / 2);
  // Nothing was started before the four failed loads, so a peak above 0 can only come from the
  // module they left in place.
  EXPECT_GT(host_.peak, 0) << "the module loaded first still plays";
}

TEST_F(ModulePlayerTest, PublishesThePositionAsItPlaysAndStopKeepsIt) {
  pc::Pc pc(profile_, host_);
  ModulePlayer player(pc);
  write_file("halcyone.tmp", tone_module());
  ASSERT_TRUE(player.player_init(22000));
  // Plants a position that the module does not start at, so the zeros below must have been written
  // by the load.
  pc.music_position().order.store(9);
  pc.music_position().row.store(33);
  ASSERT_TRUE(player.player_load("halcyone.tmp"));
  EXPECT_EQ(position(pc), std::make_pair(0, 0));

  pc.spend(kSecond);
  EXPECT_EQ(position(pc), std::make_pair(0, 0)) << "nothing moves before player_start";
  EXPECT_EQ(host_.peak, 0);

  player.player_start(1);
  pc.spend(kSecond);  // 8.3 rows of 120 ms
  auto [order, row] = position(pc);
  EXPECT_EQ(order, 0);
  EXPECT_NEAR(row, 8, 1);
  pc.spend(7 * kSecond);  // 64 rows take 7.68 s: order 1, row 2.7
  std::tie(order, row) = position(pc);
  EXPECT_EQ(order, 1);
  // After 8 s in all, 0.32 s of order 1 has played, which is inside row 2; one row either way of 3
  // accepts it.
  EXPECT_NEAR(row, 3, 1);
  EXPECT_GT(host_.peak, 0);

  player.player_stop();
  const auto stopped = position(pc);
  // Without this the peak from before the stop would still stand and the silence check would fail.
  host_.peak = 0;
  pc.spend(2 * kSecond);
  EXPECT_EQ(position(pc), stopped);
  EXPECT_EQ(host_.peak, 0) << "sound stops";

  // The program's own write of the order is not overwritten while playback is stopped.
  pc.music_position().order.store(0);
  // The player stopped in order 1, so a source that still published would turn this 0 back into 1.
  pc.spend(kSecond);
  EXPECT_EQ(pc.music_position().order.load(), 0);
}

// Only the path a module really plays counts: jumps, delays and the end of its order list all
// keep a position from coming, or from coming in time. Rows last 120 ms, orders 7.68 s.
TEST_F(ModulePlayerTest, PlaysThroughOnlyWhatItsPathReachesInTime) {
  pc::Pc pc(profile_, host_);
  ModulePlayer player(pc);
  ASSERT_TRUE(player.player_init(22000));
  // As written, order 2 begins after 15.36 s and row 10 of order 3 comes 1.2 s after 23.04 s, at
  // 24.24 s. A limit of 40 s therefore leaves room and one of 20 s does not.
  const PositionWait waits[] = {{2, 0, true}, {3, 10, false}};
  EXPECT_FALSE(player.player_plays_through(waits, 60)) << "nothing loaded";
  using content::music::Cell;
  struct Case {
    const char* what;
    int orders;
    // Changes the intact song before it is written to the file; the lambdas capture nothing, so
    // they convert to plain function pointers.
    void (*damage)(Song&);
    bool plays_through;
  };
  const Case cases[] = {
      {"as written", 4, [](Song&) {}, true},
      {"an order list that ends before", 3, [](Song&) {}, false},
      {"a jump back to order 0 at row 32 of order 1",
       4, [](Song& s) { s.patterns[1].at(32, 3) = Cell{-1, 0, 0xB, 0}; }, false},
      {"a jump over order 2", 4, [](Song& s) { s.patterns[1].at(0, 3) = Cell{-1, 0, 0xB, 3}; },
       false},
      {"a pattern delay on every row", 4,
       [](Song& s) {
         for (auto& p : s.patterns) {
           // Effect E with E1 holds each row once more, so rows last 240 ms. Order 3 then begins
           // at 46.08 s, beyond the 40 s limit.
           for (int r = 0; r < 64; ++r) p.at(r, 3) = Cell{-1, 0, 0xE, 0xE1};
         }
       },
       false},
      {"order 2 for one row at speed 1", 4,
       [](Song& s) {
         // At speed 1 a row lasts one tick of 20 ms, and the break beside it leaves order 2 after
         // that single row. The order is on the path, yet the result must be false.
         s.patterns[2].at(0, 3) = Cell{-1, 0, 0xF, 1};
         s.patterns[2].at(0, 2) = Cell{-1, 0, 0xD, 0};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song;
    song.patterns.resize(static_cast<std::size_t>(c.orders));
    for (int i = 0; i < c.orders; ++i) song.orders.push_back(static_cast<std::uint8_t>(i));
    c.damage(song);
    write_file("module.tmp", content::music::write_mod(song));
    ASSERT_TRUE(player.player_load("module.tmp"));
    EXPECT_EQ(player.player_plays_through(waits, 40), c.plays_through);
    // The check works out the path ahead of playback, so the position that the program reads must
    // stay where the load put it.
    EXPECT_EQ(position(pc), (std::pair<int, int>{0, 0})) << "the playthrough moves nothing";
  }
  Song song;
  song.patterns.resize(4);
  song.orders = {0, 1, 2, 3};
  write_file("module.tmp", content::music::write_mod(song));
  ASSERT_TRUE(player.player_load("module.tmp"));
  EXPECT_FALSE(player.player_plays_through(waits, 20)) << "order 3, row 10 comes at 24.2 s";
  player.player_free();
  // The limit of 60 s would be enough for this song, so the freed module is what makes the answer
  // false.
  EXPECT_FALSE(player.player_plays_through(waits, 60));
}

TEST(ModuleSource, RendersSilenceUntilStartedAndAfterFree) {
  pc::MusicPosition position;
  ModuleSource source(position);
  // Filled with 7 so that the zeros counted below prove that render wrote silence and did not
  // leave the buffer as it was.
  std::vector<std::int16_t> out(512, 7);
  source.render(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 512) << "nothing loaded";

  source.set_rate(22'050);
  ASSERT_TRUE(source.load(tone_module()));
  std::fill(out.begin(), out.end(), 7);
  source.render(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 512) << "loaded, not started";

  source.start();
  source.render(out);
  EXPECT_LT(std::count(out.begin(), out.end(), 0), 512);

  source.free();
  source.start();  // no module: stays silent
  // The buffer still holds the tone from the render before, so it must be overwritten with zeros
  // here.
  source.render(out);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 512);
  EXPECT_FALSE(source.playing());
}

// Muted, the player skips the mixing but not the flow: speed and tempo changes, a pattern delay and
// a pattern break land on the same rows, chunk by chunk, as when it mixes.
TEST(ModuleSource, SkippingKeepsThePositionOfRendering) {
  Song song;
  song.orders = {0, 1, 0};
  song.patterns.resize(2);
  for (auto& p : song.patterns) {
    // With r even, r % 4 is 0 or 2, so the notes stay in those channels, and the effects set below
    // replace none of them.
    for (int r = 0; r < 64; r += 2) p.at(r, r % 4) = {static_cast<std::int8_t>(12 + r % 24), 1, 0, 0};
  }
  song.patterns[0].at(0, 1) = {-1, 0, 0xF, 3};
  song.patterns[0].at(20, 2) = {-1, 0, 0xE, 0xE2};  // hold the row for two more
  // The parameter is read as two decimal digits, so 0x10 means row 10 and not row 16.
  song.patterns[0].at(40, 3) = {-1, 0, 0xD, 0x10};  // on to row 10 of the next order
  song.patterns[1].at(8, 1) = {-1, 0, 0xF, 0x90};   // tempo 144
  auto& sample = song.samples[0];
  sample.data.resize(64);
  for (std::size_t i = 0; i < sample.data.size(); ++i) sample.data[i] = i < 32 ? 50 : -50;
  sample.loop_length = 64;
  const auto bytes = content::music::write_mod(song);

  pc::MusicPosition heard_position, skipped_position;
  ModuleSource heard(heard_position), skipped(skipped_position);
  for (ModuleSource* source : {&heard, &skipped}) {
    source->set_rate(22'000);
    ASSERT_TRUE(source->load(bytes));
    source->start();
  }
  // Even counted as single samples, 132 of them last 6 ms at this rate, against 60 ms for a row at
  // speed 3, so the positions are compared several times in each row.
  std::vector<std::int16_t> out(2 * 66), scratch(2 * 66);
  std::vector<std::pair<int, int>> seen;
  for (int chunk = 0; chunk < 4'000; ++chunk) {
    heard.render(out);
    // The scratch buffer is as long as the other one, so both sources move on by the same amount
    // in each chunk.
    skipped.skip(scratch);
    const std::pair<int, int> at{heard_position.order.load(), heard_position.row.load()};
    ASSERT_EQ(at, std::make_pair(int{skipped_position.order.load()},
                                 int{skipped_position.row.load()}))
        << "chunk " << chunk;
    // Keeps a position only when it changes, so the counts below are visits to a row, not chunks
    // spent in it.
    if (seen.empty() || seen.back() != at) seen.push_back(at);
  }
  // The break was taken: row 41 of the first order never came, row 10 of the second did.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(0, 41)), 0);
  EXPECT_GE(std::count(seen.begin(), seen.end(), std::make_pair(1, 10)), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(1, 9)), 0);
  // One visit shows that order 1 ran on into the third order, which plays the first pattern again.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(2, 0)), 1);
}

// A real-time host renders on its own thread while the program starts, stops, frees and loads.
TEST(ModuleSource, RenderRacesWithControlCalls) {
  pc::MusicPosition position;
  ModuleSource source(position);
  source.set_rate(11'025);
  const auto bytes = tone_module();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<std::int16_t> out(128);
    while (!done.load()) source.render(out);
  });
  // Each round ends with a free while the source is started, so the audio thread may be rendering
  // the very module that is released. The yield gives it a chance to run in between.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(source.load(bytes));
    source.start();
    std::this_thread::yield();
    source.stop();
    source.start();
    source.free();
  }
  done.store(true);
  // The thread uses done, source and position by reference, so it must have ended before they go
  // out of scope.
  audio.join();
  EXPECT_FALSE(source.loaded());
}

}  // namespace
}  // namespace halcyone::music
