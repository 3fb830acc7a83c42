#include "content/pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/bordered_animation.hpp"
#include "content/landscape_maps.hpp"
#include "content/pack_layout.hpp"
#include "content/word_texture.hpp"
#include "services/rle.hpp"

namespace halcyone::content {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Pack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content_ = new PackContent(make_pack_content());
    pack_ = new Bytes(write_pack(*content_));
  }
  static void TearDownTestSuite() {
    delete pack_;
    delete content_;
  }
  static std::span<const std::uint8_t> read(std::string_view name) {
    const PieceRef ref = find_piece(name);
    return std::span(*pack_).subspan(piece_offset(ref.share, ref.piece), piece(name).bytes);
  }
  // The frames of an animation or picture, decoded one after another from its read.
  static std::vector<Bytes> decode(std::string_view name) {
    const PackPiece& p = piece(name);
    const auto code = read(name);
    const std::size_t size = static_cast<std::size_t>(p.width) * p.height;
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (at < code.size()) {
      Bytes frame(size);
      const RleResult r = rle_decode(code.subspan(at), frame);
      EXPECT_TRUE(r.complete) << name << " frame " << frames.size();
      EXPECT_EQ(r.written, size) << name << " frame " << frames.size();
      EXPECT_EQ(code[at + r.consumed - 1], 0) << name << " frame " << frames.size();
      at += r.consumed;
      frames.push_back(std::move(frame));
      if (!r.complete) break;
    }
    EXPECT_EQ(at, code.size()) << name << ": bytes left over";
    return frames;
  }
  static inline PackContent* content_ = nullptr;
  static inline Bytes* pack_ = nullptr;
};

double colour_step(const Bytes& a, const Bytes& b, const Palette& p) {
  long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int k = 0; k < 3; ++k) sum += std::abs(p[a[i] * 3u + k] - p[b[i] * 3u + k]);
  }
  return static_cast<double>(sum) / a.size();
}

// The step from the last frame of a loop back to its first, against the typical step between
// neighbours (the median).
void expect_seamless(const std::vector<Bytes>& frames, int loop, const Palette& palette) {
  std::vector<double> steps;
  for (int f = 0; f + 1 < loop; ++f) steps.push_back(colour_step(frames[f], frames[f + 1], palette));
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  const double typical = steps[steps.size() / 2];
  EXPECT_GT(typical, 0.0) << "the animation does not move";
  EXPECT_LE(colour_step(frames[loop - 1], frames[0], palette), 1.5 * typical);
}

TEST_F(Pack, EveryShareSitsAtItsOffsetWithItsLength) {
  ASSERT_EQ(pack_->size(), 2'893'182u);
  // The stream starts 109,485 bytes into the program file; where each share starts in that file.
  constexpr std::size_t kImage = 109'485;
  const std::size_t starts[] = {377'477, 851'466, 1'321'739, 1'332'512, 1'343'285, 1'387'401, 1'392'606,
                                1'548'750, 1'549'656, 1'615'960};
  for (std::size_t call = 1; call <= 10; ++call) EXPECT_EQ(kImage + share_offset(call), starts[call - 1]);
  EXPECT_EQ(kImage + share_offset(14), 1'616'926u);
  EXPECT_EQ(kImage + share_offset(16), 2'829'132u);
  for (std::size_t s = 0; s < kPackLayout.size(); ++s) {
    for (std::size_t p = 0; p < kPackLayout[s].piece_count; ++p) {
      const PackPiece& piece = kPackLayout[s].pieces[p];
      SCOPED_TRACE(std::string(piece.name));
      const Bytes asset = piece_bytes(*content_, piece.name);
      ASSERT_EQ(asset.size(), piece.bytes);
      EXPECT_TRUE(std::equal(asset.begin(), asset.end(), pack_->begin() + static_cast<std::ptrdiff_t>(piece_offset(s, p))));
    }
  }
}

TEST_F(Pack, EveryReadHasTheFormItsEffectExpects) {
  for (const PackShare& share : kPackLayout) {
    for (std::size_t i = 0; i < share.piece_count; ++i) {
      const PackPiece& p = share.pieces[i];
      SCOPED_TRACE(std::string(p.name));
      const auto b = read(p.name);
      switch (p.kind) {
        case PieceKind::module:
          EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
          break;
        case PieceKind::palette:
          EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v <= 63; }));
          break;
        case PieceKind::header: {
          const std::uint8_t last = p.name == "word texture header" ? kWordHeaderByte : kPictureHeaderByte;
          EXPECT_EQ(Bytes(b.begin(), b.end()),
                    (Bytes{static_cast<std::uint8_t>(p.width), 0, static_cast<std::uint8_t>(p.height), 0, last}));
          break;
        }
        case PieceKind::rle_picture:
          EXPECT_EQ(decode(p.name).size(), 1u);
          break;
        case PieceKind::rle_frames:
          EXPECT_EQ(decode(p.name).size(), static_cast<std::size_t>(p.frames));
          break;
        case PieceKind::light_path:
          EXPECT_EQ(b.size(), 6u * p.frames);
          break;
        default:
          break;
      }
    }
  }
}

struct ColourRange {
  const char* piece;
  std::vector<std::pair<int, int>> allowed;  // inclusive ranges
};

TEST_F(Pack, PicturesKeepToTheColoursTheirEffectsGiveThem) {
  const ColourRange cases[] = {
      {"opening animation", {{0, 223}}},
      {"title overlay 0", {{0, 0}, {224, 254}}},
      {"title overlay 1", {{0, 0}, {224, 254}}},
      {"title overlay 2", {{0, 0}, {224, 254}}},
      {"bordered animation", {{0, 31}}},
  };
  for (const ColourRange& c : cases) {
    SCOPED_TRACE(c.piece);
    std::vector<int> used(256, 0);
    for (const Bytes& f : decode(c.piece)) {
      for (std::uint8_t v : f) used[v] = 1;
    }
    for (int v = 0; v < 256; ++v) {
      const bool ok = std::any_of(c.allowed.begin(), c.allowed.end(),
                                  [v](auto r) { return v >= r.first && v <= r.second; });
      EXPECT_TRUE(ok || !used[v]) << "colour " << v;
    }
  }
  // The overlays are lettering on a transparent ground.
  for (const char* name : {"title overlay 0", "title overlay 1", "title overlay 2"}) {
    const Bytes f = decode(name)[0];
    const auto lettering = std::count_if(f.begin(), f.end(), [](std::uint8_t v) { return v != 0; });
    EXPECT_GT(lettering, 1'500) << name;
    EXPECT_LT(lettering, 32'000) << name;
  }
  const auto words = read("word texture");
  EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](std::uint8_t v) { return v <= 7; }));
  const auto cube = read("cube picture");
  EXPECT_TRUE(std::all_of(cube.begin(), cube.end(), [](std::uint8_t v) { return v <= 127; }));

  // The opening's colours 224..255 are white until the effect puts the overlay colours there.
  const auto palette = read("opening palette");
  EXPECT_TRUE(std::all_of(palette.begin() + 224 * 3, palette.end(), [](std::uint8_t v) { return v == 63; }));
  const auto reference = read("opening reference palette");
  EXPECT_FALSE(std::equal(reference.begin() + 224 * 3, reference.begin() + 255 * 3, palette.begin() + 224 * 3));
}

TEST_F(Pack, TheSlidingCubeShowsTheWaterInShadow) {
  // The cube's blocks take the picture's colour less their depth (13..75 where drawn). In one
  // dark-to-bright ramp that is the same water darker; a colour below the depth wraps into the
  // effect's grey ramp, which reads as crackle when it is common.
  const auto palette = read("cube picture palette");
  const auto light = [&](int c) { return 3 * palette[c * 3u] + 6 * palette[c * 3u + 1] + palette[c * 3u + 2]; };
  for (int c = 1; c < 128; ++c) EXPECT_GE(light(c), light(c - 1)) << "colour " << c;
  const auto cube = read("cube picture");
  long wrapped = 0, samples = 0;
  for (const std::uint8_t p : cube) {
    for (int z = 13; z <= 75; ++z) {
      wrapped += p < z ? 1 : 0;
      ++samples;
    }
  }
  EXPECT_LE(wrapped * 50, samples) << "at most 2 % of the cube's blocks turn grey";
}

TEST_F(Pack, TitlesWashToWhiteOverADarkerBand) {
  // The titles (screen rows 62..138, animation rows 31..69) turn white in every order: the
  // tunnel behind them is darker there than above and below.
  Palette palette;
  const auto pb = read("opening palette");
  std::copy(pb.begin(), pb.end(), palette.begin());
  const auto light = [&](std::uint8_t c) { return 3 * palette[c * 3u] + 6 * palette[c * 3u + 1] + palette[c * 3u + 2]; };
  double band = 0, rest = 0;
  long band_n = 0, rest_n = 0;
  for (const Bytes& f : decode("opening animation")) {
    for (int y = 0; y < 100; ++y) {
      const bool in_band = y >= 31 && y <= 69;
      for (int x = 0; x < 160; ++x) {
        (in_band ? band : rest) += light(f[static_cast<std::size_t>(y) * 160 + x]);
        ++(in_band ? band_n : rest_n);
      }
    }
  }
  EXPECT_LE(band / band_n, 0.75 * rest / rest_n);
}

TEST_F(Pack, TileJointsAreDarkBlue) {
  // A thin joint of strong contrast crawls when the tiles turn small: the texture's edges (its
  // joints) are a dark blue close to the glaze.
  Palette palette;
  const auto pb = read("tile palette");
  std::copy(pb.begin(), pb.end(), palette.begin());
  const auto tile = read("tile texture");
  for (int k = 0; k < 100; ++k) {
    for (const int i : {k, 99 * 100 + k, k * 100, k * 100 + 99}) {
      const std::uint8_t c = tile[static_cast<std::size_t>(i)];
      const int r = palette[c * 3u], g = palette[c * 3u + 1], b = palette[c * 3u + 2];
      EXPECT_TRUE(b > r && b > g && b <= 40) << "joint texel " << i << ": " << r << ", " << g << ", " << b;
    }
  }
}

TEST_F(Pack, TheGlassIsMottledAndCalm) {
  // Colours 1..30 are six hues of five shades. A pane (texels of one hue, joined across or
  // down) shows two or three shades, and from one frame to the next few texels change.
  const auto frames = decode("bordered animation");
  const auto hue = [](std::uint8_t c) { return c >= 1 && c <= 30 ? (c - 1) / 5 : -1; };
  const Bytes& f = frames[0];
  std::vector<int> pane(f.size(), -1);
  int panes = 0, large = 0, mottled = 0;
  for (std::size_t start = 0; start < f.size(); ++start) {
    if (pane[start] >= 0 || hue(f[start]) < 0) continue;
    std::vector<std::size_t> todo{start};
    pane[start] = panes;
    std::set<int> shades;
    std::size_t size = 0;
    while (!todo.empty()) {
      const std::size_t i = todo.back();
      todo.pop_back();
      ++size;
      shades.insert(f[i]);
      const int x = static_cast<int>(i % 100), y = static_cast<int>(i / 100);
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        if (x + dx < 0 || x + dx >= 100 || y + dy < 0 || y + dy >= 100) continue;
        const std::size_t j = static_cast<std::size_t>((y + dy) * 100 + x + dx);
        if (pane[j] < 0 && hue(f[j]) == hue(f[i])) {
          pane[j] = panes;
          todo.push_back(j);
        }
      }
    }
    ++panes;
    if (size < 40) continue;  // a sliver between leads
    ++large;
    mottled += shades.size() >= 2 ? 1 : 0;
  }
  EXPECT_GE(4 * mottled, 3 * large) << mottled << " of " << large << " panes mottled";
  long changed = 0, texels = 0;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const Bytes& a = frames[n];
    const Bytes& b = frames[(n + 1) % frames.size()];
    for (std::size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i] ? 1 : 0;
    texels += static_cast<long>(a.size());
  }
  EXPECT_LE(changed * 100, texels * 13) << 100.0 * changed / texels << " % of texels change a frame";
}

TEST_F(Pack, BrightnessBanksRiseFromTheFramesColoursToTheMarker) {
  const auto p = read("bordered palette");
  for (int c = 0; c < kBankColours; ++c) {
    auto sum = [&](int b) { const int i = (b * kBankColours + c) * 3; return p[i] + p[i + 1] + p[i + 2]; };
    for (int bank = 0; bank + 1 < 8; ++bank) EXPECT_LE(sum(bank), sum(bank + 1)) << "colour " << c << " bank " << bank;
    EXPECT_LT(sum(0), sum(7)) << "colour " << c;
  }
  EXPECT_EQ(Bytes(p.begin() + 255 * 3, p.end()), (Bytes{63, 63, 63}));
}

TEST_F(Pack, LoopingAnimationsAreSeamless) {
  struct Loop {
    const char* piece;
    const char* palette;
    int loop;
  };
  for (const Loop& l : {Loop{"opening animation", "opening palette", 39}, Loop{"bordered animation", "bordered palette", 20},
                        Loop{"closing animation", "closing palette", 100}}) {
    SCOPED_TRACE(l.piece);
    Palette palette;
    const auto pb = read(l.palette);
    std::copy(pb.begin(), pb.end(), palette.begin());
    const auto frames = decode(l.piece);
    expect_seamless(frames, l.loop, palette);
  }
  // The opening's 40th frame is the one that would follow its 39th: the first again.
  const auto opening = decode("opening animation");
  Palette palette;
  const auto pb = read("opening palette");
  std::copy(pb.begin(), pb.end(), palette.begin());
  EXPECT_LT(colour_step(opening[39], opening[0], palette), 0.5 * colour_step(opening[38], opening[0], palette));
}

// Mean colour difference between neighbouring columns (or rows) of a picture, the wrap-around
// pair last.
std::vector<double> neighbour_steps(std::span<const std::uint8_t> px, int w, int h, bool columns, const Palette* p) {
  std::vector<double> steps;
  const int n = columns ? w : h;
  for (int a = 0; a < n; ++a) {
    const int b = (a + 1) % n;
    double sum = 0;
    for (int k = 0; k < (columns ? h : w); ++k) {
      const int ia = columns ? k * w + a : a * w + k;
      const int ib = columns ? k * w + b : b * w + k;
      if (p) {
        for (int c = 0; c < 3; ++c) sum += std::abs((*p)[px[ia] * 3u + c] - (*p)[px[ib] * 3u + c]);
      } else {
        sum += std::abs(px[ia] - px[ib]);
      }
    }
    steps.push_back(sum / (columns ? h : w));
  }
  return steps;
}

void expect_wraps(std::span<const std::uint8_t> px, int w, int h, const Palette* p) {
  for (bool columns : {true, false}) {
    auto steps = neighbour_steps(px, w, h, columns, p);
    const double seam = steps.back();
    steps.pop_back();
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(seam, 1.5 * steps[steps.size() * 3 / 4]) << (columns ? "left and right edges" : "top and bottom edges");
  }
}

TEST_F(Pack, TexturesTileAndTheLandscapeWraps) {
  for (const auto& [picture, palette] : {std::pair{"tile texture", "tile palette"}, std::pair{"cube picture", "cube picture palette"}}) {
    SCOPED_TRACE(picture);
    Palette pal;
    const auto pb = read(palette);
    std::copy(pb.begin(), pb.end(), pal.begin());
    expect_wraps(read(picture), 100, 100, &pal);
  }
  SCOPED_TRACE("height map");
  const auto heights = read("height map");
  expect_wraps(heights, kMapColumns, kMapRows, nullptr);
  // Lakes and meadows on the floor, hills above it, none of it the sky's colour 0.
  const auto floor = std::count_if(heights.begin(), heights.end(), [](std::uint8_t h) { return h <= kFloorHeight; });
  EXPECT_GT(floor, 32'768 / 4);
  EXPECT_LT(floor, 32'768 * 3 / 4);
  EXPECT_GT(*std::max_element(heights.begin(), heights.end()), 220);
  const auto colours = read("colour map");
  EXPECT_TRUE(std::none_of(colours.begin(), colours.end(), [](std::uint8_t c) { return c == 0; }));
}

struct Path {
  std::vector<int> x, y, z;
};

Path parse(std::span<const std::uint8_t> b) {
  Path p;
  for (std::size_t i = 0; i + 6 <= b.size(); i += 6) {
    auto word = [&](std::size_t k) { return static_cast<int>(static_cast<std::int16_t>(b[i + k] | (b[i + k + 1] << 8))); };
    p.x.push_back(word(0));
    p.y.push_back(word(2));
    p.z.push_back(word(4));
  }
  return p;
}

TEST_F(Pack, LightsLoopSmoothlyCloseToTheirObjects) {
  struct Case {
    const char* piece;
    int z_offset;  // what the effect adds
    int cx, cy, cz;  // the object's centre on the screen
    int front;     // the light is in front of this depth for part of the loop, or all of it
    bool always_in_front;
  };
  // The marker shows over the object where the light is at depth 100 or nearer; the logo's
  // light stays on the viewer's side of the letters' fronts.
  for (const Case& c : {Case{"cube light path", 30, 160, 100, 138, 100, false},
                        Case{"logo light path", 0, 160, 100, 200, 200, true}}) {
    SCOPED_TRACE(c.piece);
    const Path p = parse(read(c.piece));
    const std::size_t n = p.x.size();
    double total = 0;
    double largest = 0;
    int in_front = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;  // the last entry leads back to the first
      const double step = std::abs(p.x[j] - p.x[i]) + std::abs(p.y[j] - p.y[i]) + std::abs(p.z[j] - p.z[i]);
      total += step;
      largest = std::max(largest, step);
      const int z = p.z[i] + c.z_offset;
      // Within 120 of the centre, short of where the shade fades out (127), the light always
      // lights a good part of the object.
      EXPECT_LE(std::abs(p.x[i] - c.cx) + std::abs(p.y[i] - c.cy) + std::abs(z - c.cz), 120) << i;
      in_front += z < c.front ? 1 : 0;
    }
    EXPECT_LE(largest, 2.0 * total / n);
    if (c.always_in_front) {
      EXPECT_EQ(in_front, static_cast<int>(n));
    } else {
      EXPECT_GT(in_front, 0);
      EXPECT_LT(in_front, static_cast<int>(n));
    }
  }
}

TEST_F(Pack, WordsAreCutBoldOutOfBrightPlates) {
  // A plate of the brightest card colour with a rim, the letters cut out to black so that the
  // stars show through them, in strokes that survive the walk's skipped texels.
  constexpr std::uint8_t kPlate = 3, kRim = 6, kCut = 0;
  const auto t = read("word texture");
  const auto at = [&](int x, int y) { return t[static_cast<std::size_t>(y) * kWordTextureWidth + x]; };
  for (std::size_t k = 0; k < kWordWidths.size(); ++k) {
    SCOPED_TRACE(kWords[k]);
    const int top = static_cast<int>(k) * kWordRows, w = kWordWidths[k];
    for (int y = top; y < top + kWordRows; ++y) {
      bool cut_in_row = false;
      for (int x = 0; x < w; ++x) {
        const bool rim = y == top || y == top + kWordRows - 1 || x == 0 || x == w - 1;
        if (rim) {
          EXPECT_EQ(at(x, y), kRim) << x << ", " << y;
          continue;
        }
        ASSERT_TRUE(at(x, y) == kPlate || at(x, y) == kCut) << x << ", " << y;
        if (at(x, y) == kPlate) continue;
        cut_in_row = true;
        const bool across = at(x - 1, y) == kCut || at(x + 1, y) == kCut;
        const bool down = at(x, y - 1) == kCut || at(x, y + 1) == kCut;
        EXPECT_TRUE(across || down) << "a lone cut texel at " << x << ", " << y;
      }
      if (y != top && y != top + kWordRows - 1) {
        EXPECT_TRUE(cut_in_row) << "row " << y - top;
      }
    }
  }
}

TEST_F(Pack, EachWordFillsExactlyItsCardsWidth) {
  const auto t = read("word texture");
  for (std::size_t k = 0; k < kWordWidths.size(); ++k) {
    int right = -1;
    for (int y = 11 * static_cast<int>(k); y < 11 * static_cast<int>(k) + 11; ++y) {
      for (int x = 0; x < kWordTextureWidth; ++x) {
        if (t[static_cast<std::size_t>(y) * kWordTextureWidth + x] != 0) right = std::max(right, x);
      }
      EXPECT_NE(t[static_cast<std::size_t>(y) * kWordTextureWidth], 0) << "word " << k << " row " << y;
    }
    EXPECT_EQ(right + 1, kWordWidths[k]) << "word " << k;
  }
  EXPECT_TRUE(std::all_of(t.begin() + 77 * kWordTextureWidth, t.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(Pack, BuildingAgainGivesTheSameBytes) {
  EXPECT_TRUE(write_pack(make_pack_content()) == *pack_);
}

}  // namespace
}  // namespace halcyone::content
