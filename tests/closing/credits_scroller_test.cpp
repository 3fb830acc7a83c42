// GCC 12 at -O3 loses track of the sizes in the standard library's inlined code for building the
// cases' names and warns of accesses that cannot happen; only this file is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "font/credits_font.hpp"
#include "closing/credits_text.hpp"
#include "closing/run_credits_scroller.hpp"
#include "services/conventional.hpp"
#include "services/screen.hpp"
#include "services/xms_store.hpp"

namespace halcyone {
namespace {

constexpr std::size_t kRow = 320;

std::vector<std::uint8_t> row_of(std::span<const std::uint8_t> frame, int y) {
  return {frame.begin() + y * kRow, frame.begin() + (y + 1) * kRow};
}

// The glyph rows of `line` placed from x0, as the font draws them.
std::vector<std::uint8_t> glyph_row(std::string_view line, int r, int x0) {
  std::vector<std::uint8_t> row(kRow, 0);
  int x = x0;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    // The mark sets the alignment and takes no cell, so the next character still starts at x0.
    if (c == kCreditsFlushLeft) continue;
    for (int k = 0; k < 8; ++k, ++x) {
      // The font starts at code 32 and has 8 bytes to a glyph row: row 2 of 'A', code 65, begins
      // 33 glyphs and 16 bytes in. A byte that is not a space is a lit pixel, colour 255.
      row[static_cast<std::size_t>(x)] =
          kCreditsFont[(c - 32) * kCreditsGlyphBytes + r * 8 + k] != ' ' ? 255 : 0;
    }
  }
  return row;
}

std::vector<std::uint8_t> text_of(std::string_view lines) {
  std::vector<std::uint8_t> text(lines.begin(), lines.end());
  text.push_back(kCreditsTextEnd);
  return text;
}

struct Placement {
  const char* name;
  std::string line;
  int x0;  // -1: nothing drawn
};

class CreditsLinePlacement : public ::testing::TestWithParam<Placement> {};

// Each step moves the text up one row and adds the next glyph row at 198, so after eight steps
// glyph row r stands on row 191 + r and the scroll is ready for the next line.
TEST_P(CreditsLinePlacement, EightStepsLayTheLineIntoRows191To198) {
  const Placement& p = GetParam();
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  std::fill_n(frame.begin() + 99 * kRow, kRow, std::uint8_t{77});  // the picture's last row
  const auto text = text_of(p.line + "\x01");
  CreditsScroll scroll;
  for (int i = 0; i < 8; ++i) credits_text_step(frame, text, scroll);

  EXPECT_EQ(scroll.line, p.line.size() + 1) << "the pointer moves past the terminator";
  EXPECT_EQ(scroll.glyph_row, 0);
  for (int r = 0; r < 8; ++r) {
    const auto expected =
        p.x0 < 0 ? std::vector<std::uint8_t>(kRow, 0) : glyph_row(p.line, r, p.x0);
    EXPECT_EQ(row_of(frame, 191 + r), expected) << "glyph row " << r;
  }
  EXPECT_EQ(row_of(frame, 99), std::vector<std::uint8_t>(kRow, 77));
  // Rows 100 and 199 border the text area and have to stay blank; the text has not yet risen as
  // far as 190.
  for (const int y : {100, 101, 190, 199}) {
    EXPECT_EQ(row_of(frame, y), std::vector<std::uint8_t>(kRow, 0)) << "row " << y;
  }
}

std::string codes(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// A centred line starts at (320 - 8 * length) / 2: 36 characters give 16, and 3 give 148. A
// flush-left line starts at 40, where a centred "HI" would start at 152. The cases with -1 expect
// eight blank rows, yet the pointer has to move past their text all the same.
INSTANTIATE_TEST_SUITE_P(
    Lines, CreditsLinePlacement,
    ::testing::Values(
        Placement{"Widest", "THE QUICK BROWN FOX, 0123456789 +-!?", 16},
        Placement{"Centred", "ABC", 148},
        Placement{"FlushLeftShort", "\x02HI", 40},
        Placement{"FlushLeftFull", "\x02" + codes(33, 62), 40},
        Placement{"Empty", "", -1},
        Placement{"Spaces", "    ", -1},
        Placement{"CodesAbove90", codes(91, 126), -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreditsTextStep, AfterTheLastLineStartsAgainWithPicture0) {
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  const auto text = text_of("A\x01");
  CreditsScroll scroll;
  // Any value but 0 would do: it shows that the eight steps of a line leave the picture alone and
  // the end byte resets it.
  scroll.picture_offset = 48'000;
  for (int i = 0; i < 8; ++i) credits_text_step(frame, text, scroll);
  EXPECT_EQ(scroll.picture_offset, 48'000u);

  credits_text_step(frame, text, scroll);  // meets the end byte: draws nothing
  EXPECT_EQ(scroll.line, 0);
  EXPECT_EQ(scroll.glyph_row, 0);
  EXPECT_EQ(scroll.picture_offset, 0u);
  EXPECT_EQ(row_of(frame, 198), std::vector<std::uint8_t>(kRow, 0));
  // The step added a blank row and pushed the line up by one, so its top row went from 191 to 190.
  EXPECT_EQ(row_of(frame, 190), glyph_row("A", 0, 156));

  credits_text_step(frame, text, scroll);
  EXPECT_EQ(row_of(frame, 198), glyph_row("A", 0, 156));
}

TEST(CreditsTextStep, OnePassOfTheCreditsIs11081StepsAndKeepsTheBlankRows) {
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  CreditsScroll scroll;
  // Serves as the loop's end mark, since meeting the end byte is what sets the offset to 0; the
  // limit of 20,000 steps stops a pass that never gets there.
  scroll.picture_offset = 1;
  int steps = 0;
  while (scroll.picture_offset != 0 && steps < 20'000) {
    credits_text_step(frame, kCreditsText, scroll);
    ++steps;
    ASSERT_EQ(row_of(frame, 199), std::vector<std::uint8_t>(kRow, 0)) << "step " << steps;
  }
  EXPECT_EQ(steps, 11'081) << "1,385 lines of 8 glyph rows, then the end byte";
  EXPECT_EQ(row_of(frame, 100), std::vector<std::uint8_t>(kRow, 0));
}

// --- The whole effect on a machine -------------------------------------------------------------

class ScrollerHost : public pc::Host {
 public:
  void console_write(std::string_view bytes) override {
    console.append(bytes);
    mode_at_print = pc->vga().mode();
  }
  // A wait for a key ends the run with an error instead of hanging the test.
  pc::KeyPress wait_key() override { throw pc::HostStop{1, "no key"}; }
  void on_time(pc::Nanos now) override {
    if (hook) hook(now);
  }
  pc::Pc* pc = nullptr;
  std::string console;
  int mode_at_print = -1;
  std::function<void(pc::Nanos)> hook;
};

// Pictures n = 0..count-1 in a recorded block, each byte a value that tells n and the place apart.
std::uint8_t picture_byte(std::uint32_t n, std::uint32_t i) {
  // Values run from 1 to 250, so a picture byte cannot be taken for the blank 0 or the text's 255.
  // Picture 2 at byte 161 gives 74 + 1 + 3, plus 1: 79.
  return static_cast<std::uint8_t>((n * 37 + i % 160 + i / 160 * 3) % 250 + 1);
}

// A machine with the recorded pictures already in extended memory, as the scroller takes them
// over. Its hook collects the frames shown and feeds the keys; the hook holds this object's
// address, so a Rig has to stay where it was built.
struct Rig {
  explicit Rig(std::uint16_t memory_class) {
    host.pc = &pc;
    pc.dos_memory().resize(pc.dos_memory().program_segment(), 0x1000);
    pc.bios_set_video_mode(0x13);
    // A marker colour, read back through first_dac to show that the scroller leaves this register
    // as it was.
    pc.bios_set_dac_register(5, 1, 2, 3);
    const std::uint32_t pictures = memory_class == 2 ? 1 : 100;
    // 100 pictures of 160 by 100 bytes need 1,562.5 KB, rounded up to 1,563; a single one fits in
    // 64.
    handle = xms_alloc(pc, memory_class == 2 ? 64 : 1'563);
    {
      // The inner scope frees the staging memory before dos_blocks is counted.
      DosBlock staging(pc, 1'000);
      for (std::uint32_t n = 0; n < pictures; ++n) {
        const auto bytes = staging.bytes();
        for (std::uint32_t i = 0; i < kCreditsPictureBytes; ++i) bytes[i] = picture_byte(n, i);
        xms_store(pc, handle, n * kCreditsPictureBytes, staging.far(), kCreditsPictureBytes);
      }
    }
    dos_blocks = pc.dos_memory().blocks_in_use();
    host.hook = [this](pc::Nanos now) {
      const pc::Nanos spent = now - last;
      last = now;
      // Only the frame copy writes a whole screen; every other cost is far smaller.
      if (spent != pc::video_write_cost(kFrameBytes) || pc.vga().mode() != 0x13) return;
      const auto& vram = pc.vga().video_memory();
      shown.emplace_back(vram.begin(), vram.end());
      if (shown.size() == 1) first_dac = pc.vga().dac();
      // A key listed for frame k goes in just after k was captured, so frame k + 1 is the first it
      // can affect.
      if (const auto key = keys_after.find(shown.size() - 1); key != keys_after.end()) {
        pc.push_scan_code(key->second);
      }
      if (shown.size() > 5'000) throw pc::HostStop{1, "Esc never ended the scroller"};
    };
  }

  void run(std::uint16_t memory_class) { run_credits_scroller(pc, memory_class, handle); }

  // Rows 0..99 of a frame that shows picture n.
  static std::vector<std::uint8_t> picture_rows(std::uint32_t n) {
    std::vector<std::uint8_t> rows(100 * kRow);
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
      // Each recorded byte covers two pixels across: columns 6 and 7 of row 2 both read byte 2 *
      // 160 + 3 = 323.
      rows[i] = picture_byte(n, i / kRow * 160 + i % kRow / 2);
    }
    return rows;
  }

  ScrollerHost host;
  pc::Pc pc{pc::MachineProfile{}, host};
  std::uint16_t handle = 0;
  std::size_t dos_blocks = 0;
  pc::Nanos last = 0;
  std::vector<std::vector<std::uint8_t>> shown;
  std::array<std::uint8_t, pc::kDacBytes> first_dac{};
  std::map<std::size_t, std::uint8_t> keys_after;  // frame index -> scan code put on port 60h
};

std::vector<std::uint8_t> text_rows(const std::vector<std::uint8_t>& frame) {
  return {frame.begin() + 101 * kRow, frame.begin() + 199 * kRow};
}

TEST(RunCreditsScroller, EscEndsAtTheStartOfAFrameAndLeavesTextMode) {
  Rig rig(4);
  rig.keys_after = {{5, kScanEsc}};
  rig.run(4);

  EXPECT_EQ(rig.shown.size(), 6u) << "the frame that reads Esc is not shown";
  EXPECT_EQ(rig.pc.vga().mode(), 3);
  EXPECT_EQ(rig.host.console, "");
  EXPECT_EQ(rig.pc.xms().blocks_in_use(), 0u);
  EXPECT_EQ(rig.pc.dos_memory().blocks_in_use(), rig.dos_blocks);
  // Bytes 765 to 767 are register 255, the text colour, at full white; bytes 15 to 17 are register
  // 5, still as Rig set it.
  EXPECT_EQ(std::vector<std::uint8_t>(rig.first_dac.begin() + 765, rig.first_dac.end()),
            (std::vector<std::uint8_t>{63, 63, 63}));
  EXPECT_EQ(std::vector<std::uint8_t>(rig.first_dac.begin() + 15, rig.first_dac.begin() + 18),
            (std::vector<std::uint8_t>{1, 2, 3}));
}

struct ClassCase {
  std::uint16_t memory_class;
  std::size_t frames;
  std::uint32_t pictures;  // frame k shows picture k % pictures
};

class ScrollerPictures : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ScrollerPictures, UpperHalfReplaysTheRecordedPicturesStretched) {
  const ClassCase c = GetParam();
  Rig rig(c.memory_class);
  rig.keys_after = {{c.frames - 1, kScanEsc}};
  rig.run(c.memory_class);

  ASSERT_EQ(rig.shown.size(), c.frames);
  for (std::size_t k = 0; k < rig.shown.size(); ++k) {
    const auto& f = rig.shown[k];
    ASSERT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 100 * kRow),
              Rig::picture_rows(static_cast<std::uint32_t>(k % c.pictures)))
        << "frame " << k;
    EXPECT_EQ(row_of(f, 100), std::vector<std::uint8_t>(kRow, 0));
    EXPECT_EQ(row_of(f, 199), std::vector<std::uint8_t>(kRow, 0));
  }
}

// 103 frames go past the 100 recorded pictures, so frames 100 to 102 have to show pictures 0 to 2
// again; with one picture, all 6 frames repeat picture 0.
INSTANTIATE_TEST_SUITE_P(MemoryClasses, ScrollerPictures,
                         ::testing::Values(ClassCase{4, 103, 100}, ClassCase{2, 6, 1}));

// Space goes down after frame 130, so frames 131 to 135 keep that frame's text. A release is the
// key's scan code plus 80h; it comes after frame 135, and frame 136 moves again.
TEST(RunCreditsScroller, HeldSpaceFreezesTheTextWhileThePicturesMove) {
  Rig rig(4);
  // The credits open with 14 empty lines: from frame 112 on the first words rise.
  rig.keys_after = {{130, kScanSpace}, {135, kScanSpace + 0x80}, {140, kScanEsc}};
  rig.run(4);

  ASSERT_EQ(rig.shown.size(), 141u);
  // Shows that the text was moving before the key, without which the frozen frames would prove
  // nothing.
  EXPECT_NE(text_rows(rig.shown[129]), text_rows(rig.shown[130]));
  for (std::size_t k = 131; k <= 135; ++k) {
    EXPECT_EQ(text_rows(rig.shown[k]), text_rows(rig.shown[130])) << "frame " << k;
    // One pixel is enough to tell the picture: frame 131 has to show picture 31.
    EXPECT_EQ(rig.shown[k][0], Rig::picture_rows(static_cast<std::uint32_t>(k % 100))[0]);
  }
  EXPECT_NE(text_rows(rig.shown[136]), text_rows(rig.shown[135])) << "released: it scrolls on";
}

TEST(RunCreditsScroller, LPrintsTheClosingLineOnceAfterTextMode) {
  Rig rig(4);
  // L is pressed twice; the console text is appended, so a second printing would make it longer
  // than the one line expected.
  rig.keys_after = {{2, kScanL}, {3, kScanL + 0x80}, {5, kScanL}, {8, kScanEsc}};
  rig.run(4);

  EXPECT_EQ(rig.shown.size(), 9u) << "L does not stop the scroll";
  EXPECT_EQ(rig.host.console, kClosingLine.substr(0, 65));
  EXPECT_EQ(rig.host.mode_at_print, 3);
}

}  // namespace
}  // namespace halcyone
