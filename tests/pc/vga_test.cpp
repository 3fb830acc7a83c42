/*
 * Checks the palette registers and screen memory, first on a bare Vga and then through the ports
 * and BIOS calls of a Pc, where accesses also advance virtual time. Palette access has an order:
 * an index is selected first, then data bytes step through the three components of each register
 * and on to the next. The tests share no state, but the steps within one build on each other.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "pc/fake_host.hpp"
#include "pc/pc.hpp"

namespace halcyone::pc {
namespace {

TEST(Vga, DacStepsEveryThirdByteAndWraps) {
  Vga vga;
  vga.dac_write_index(254);
  // Ten bytes from register 254 fill 254 and 255, wrap to fill register 0, and leave one byte in
  // register 1. Values keep their low six bits: 0x44 becomes 4 and 0xFF becomes 0x3F.
  const std::uint8_t values[] = {1, 2, 3, 0x44, 0xFF, 0x3F, 7, 8, 9, 10};
  for (const std::uint8_t v : values) vga.dac_write_data(v);
  const auto& dac = vga.dac();
  EXPECT_EQ(std::vector(dac.begin() + 254 * 3, dac.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 0x04, 0x3F, 0x3F}));
  EXPECT_EQ(std::vector(dac.begin(), dac.begin() + 4), (std::vector<std::uint8_t>{7, 8, 9, 10}));
  // Still 1, because the register advances only after its third component and just one has been
  // written.
  EXPECT_EQ(vga.dac_write_register(), 1);

  vga.dac_read_index(255);
  std::vector<std::uint8_t> back;
  for (int i = 0; i < 6; ++i) back.push_back(vga.dac_read_data());
  EXPECT_EQ(back, (std::vector<std::uint8_t>{0x04, 0x3F, 0x3F, 7, 8, 9}));
  EXPECT_EQ(vga.dac_state(), 3);

  vga.set_register(9, 0x40, 0x41, 0xC2);
  EXPECT_EQ(std::vector(dac.begin() + 27, dac.begin() + 30), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(Vga, VideoMemoryIsClippedToTheScreen) {
  struct Case {
    std::uint32_t offset, count, landed;
  };
  // 63,990 + 20 runs 10 bytes past the end, so 10 land. 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, so
  // a clip that trusted the sum would wrongly write.
  const Case cases[] = {{0, 64'000, 64'000}, {63'990, 20, 10}, {64'000, 5, 0}, {0xFFFFFFF0, 32, 0}};
  for (const Case& c : cases) {
    Vga vga;
    const std::vector<std::uint8_t> ones(c.count, 1);
    vga.write(c.offset, ones);
    vga.fill(c.offset, c.count, 2);
    const auto& vram = vga.video_memory();
    EXPECT_EQ(static_cast<std::uint32_t>(std::count(vram.begin(), vram.end(), 2)), c.landed)
        << c.offset;
    // The 9s must all go: a read sets the part beyond the screen to zero, and any byte left
    // untouched would make the two counts fall short.
    std::vector<std::uint8_t> back(c.count, 9);
    vga.read(c.offset, back);
    EXPECT_EQ(static_cast<std::uint32_t>(std::count(back.begin(), back.end(), 2)), c.landed);
    EXPECT_EQ(static_cast<std::uint32_t>(std::count(back.begin(), back.end(), 0)),
              c.count - c.landed);
  }
}

TEST(Vga, ModeSetClearsTheScreenAndKeepsTheDac) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  pc.bios_set_dac_register(3, 10, 20, 30);
  pc.video_fill(0, 64'000, 5);
  pc.bios_set_video_mode(0x13);
  EXPECT_EQ(pc.vga().mode(), 0x13);
  EXPECT_EQ(std::count(pc.vga().video_memory().begin(), pc.vga().video_memory().end(), 0), 64'000);
  // Register 3 starts at byte 9, so byte 11 is its third component.
  EXPECT_EQ(pc.vga().dac()[11], 30);
  pc.bios_set_video_mode(0x03);
  EXPECT_EQ(host.modes, (std::vector<std::uint8_t>{0x13, 0x03}));
}

TEST(PcVga, PortAndBiosCosts) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  std::array<std::uint8_t, kDacBytes> palette;
  std::iota(palette.begin(), palette.end(), std::uint8_t{0});

  struct Step {
    const char* what;
    std::function<void()> run;
    Nanos cost;
  };
  std::array<std::uint8_t, kDacBytes> back{};
  // The steps run in order on one machine, each data block after its index. A BIOS call costs one
  // index access plus its data: 1 + 3 for a register, 1 + 768 for the full block, and 1 + 6 for
  // the short table, which is charged for the two registers it holds and not for the 256 asked
  // for.
  const Step steps[] = {
      {"write index", [&] { pc.out8(kDacWriteIndexPort, 0); }, kDacPortAccess},
      {"768 data bytes", [&] { pc.out8_block(kDacDataPort, palette); }, 768 * kDacPortAccess},
      {"read index", [&] { pc.out8(kDacReadIndexPort, 0); }, kDacPortAccess},
      {"768 read back", [&] { pc.in8_block(kDacDataPort, back); }, 768 * kDacPortAccess},
      {"one data read", [&] { pc.in8(kDacDataPort); }, kDacPortAccess},
      {"BIOS register", [&] { pc.bios_set_dac_register(1, 2, 3, 4); }, 4 * kDacPortAccess},
      {"BIOS block", [&] { pc.bios_set_dac_block(0, 256, palette); }, 769 * kDacPortAccess},
      {"BIOS short table", [&] { pc.bios_set_dac_block(0, 256, std::span(palette).first(6)); },
       7 * kDacPortAccess},
      {"full screen", [&] { pc.video_write(0, std::vector<std::uint8_t>(64'000)); }, 10'000'000},
      {"fill", [&] { pc.video_fill(0, 4, 1); }, 625},
      {"video read", [&] { pc.video_read(0, back); }, 0},
      {"other port", [&] { pc.out8(0x3C0, 1); }, 0},
  };
  for (const Step& s : steps) {
    const Nanos before = pc.now();
    s.run();
    EXPECT_EQ(pc.now() - before, s.cost) << s.what;
  }
  std::array<std::uint8_t, kDacBytes> masked;
  std::transform(palette.begin(), palette.end(), masked.begin(), [](std::uint8_t v) { return v & 63; });
  // The block call overwrote register 1 set before it, and the short table repeated the same first
  // six bytes, so the whole palette is expected, cut to six bits.
  EXPECT_EQ(pc.vga().dac(), masked);
}

TEST(PcVga, DacIsReadBackThroughThePorts) {
  testing::FakeHost host;
  Pc pc(MachineProfile{}, host);
  pc.bios_set_dac_register(200, 0x41, 0x02, 0x7F);
  pc.out8(kDacReadIndexPort, 200);
  EXPECT_EQ(pc.in8(kDacReadIndexPort), 3);
  std::array<std::uint8_t, 4> rgb{};
  pc.in8_block(kDacDataPort, rgb);
  // The fourth byte already belongs to register 201, which was never set.
  EXPECT_EQ(rgb, (std::array<std::uint8_t, 4>{1, 2, 63, 0}));
  pc.out8(kDacWriteIndexPort, 17);
  EXPECT_EQ(pc.in8(kDacWriteIndexPort), 17);
  // Selecting a write index switches the state from 3 back to 0.
  EXPECT_EQ(pc.in8(kDacReadIndexPort), 0);
}

}  // namespace
}  // namespace halcyone::pc
