/*
 * Pins down the integer arithmetic that turns model quads into plotted points, with expected
 * numbers that can be worked by hand. The tests follow the data: sine table, rotation about a
 * pivot, perspective, depth order, edge steps, and the walk that fills a quad by carrying
 * fractions along its edges. A light marker drawn into a frame buffer comes last. Truncation,
 * flooring and 16-bit wrapping each show in the expected values, so swapping one for another would
 * move pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "effects/vector/object_core.hpp"
#include "effects/vector/sine_table.hpp"
#include "effects/vector/walk_quad.hpp"

namespace halcyone {
namespace {

// The table holds 360 sines and then 360 cosines, scaled by 1,024 and truncated: the sine of 1
// degree is 17.87 and is stored as 17. At the listed angles the exact product is a whole number,
// which floating-point error could put just below, so a computed expectation would be unreliable
// there.
TEST(SineTable, TruncatedProductsExceptTheWholeAngles) {
  // The whole-number angles hold the stored values, seven of them one short in magnitude.
  const std::map<int, int> whole = {{0, 0},       {30, 512},   {90, 1023},   {150, 511},
                                    {180, 0},     {210, -512}, {270, -1023}, {330, -511},
                                    {360, 1024},  {420, 511},  {450, 0},     {480, -512},
                                    {540, -1023}, {600, -511}, {630, 0},     {660, 512}};
  for (int k = 0; k < 720; ++k) {
    const double degrees = k < 360 ? k : k - 360;
    const double radians = degrees * std::numbers::pi / 180;
    const double exact = (k < 360 ? std::sin(radians) : std::cos(radians)) * 1024;
    const auto it = whole.find(k);
    const int expected = it != whole.end() ? it->second : static_cast<int>(std::trunc(exact));
    ASSERT_EQ(kSineTable[k], expected) << "entry " << k;
  }
  EXPECT_EQ(table_sin(1), 17);
  EXPECT_EQ(table_sin(2), 35);
  EXPECT_EQ(table_sin(3), 53);
  EXPECT_EQ(table_cos(1), 1023);
  EXPECT_EQ(table_cos(89), 17);
  EXPECT_EQ(kSineTable[90], 1023);
  EXPECT_EQ(kSineTable[360], 1024);
  EXPECT_EQ(kSineTable[540], -1023);
}

enum class Axis { x, y, z };

TEST(Rotation, QuarterTurnsAndZero) {
  const Pivot pivot{160, 100, 100};
  struct Case {
    Axis axis;
    std::uint16_t angle;
    Vertex in, out;
  };
  // In the first case -50 * 1023 / 1024 = -49.95 floors to -50, so the vertex lands a full 50 from
  // the pivot, while +50 in the second falls one short. Angle 0 must change nothing, which works
  // because its cosine is stored as a full 1,024.
  const Case cases[] = {
      {Axis::x, 90, {110, 50, 50}, {110, 50, 150}},
      {Axis::x, 90, {110, 150, 100}, {110, 100, 51}},  // 50 * 1023 / 1024 floors to 49
      {Axis::y, 90, {110, 50, 50}, {210, 50, 50}},
      {Axis::z, 90, {110, 50, 50}, {110, 150, 50}},
      {Axis::x, 0, {-7, 300, 12}, {-7, 300, 12}},
      {Axis::y, 0, {-7, 300, 12}, {-7, 300, 12}},
      {Axis::z, 0, {-7, 300, 12}, {-7, 300, 12}},
  };
  for (const Case& c : cases) {
    Vertex v = c.in;
    if (c.axis == Axis::x) rotate_x(v, pivot, c.angle);
    if (c.axis == Axis::y) rotate_y(v, pivot, c.angle);
    if (c.axis == Axis::z) rotate_z(v, pivot, c.angle);
    EXPECT_EQ(v, c.out) << "axis " << static_cast<int>(c.axis) << " angle " << c.angle;
  }
}

// The result goes into `working`, which is sized beforehand, and the model stays as it was. The
// third vertex is the pivot itself, so it shows the post step alone: 160 + 5 = 165.
TEST(Rotation, TransformCopiesTurnsThenPostSteps) {
  const std::vector<Quad> model = {
      Quad{{Vertex{110, 150, 100}, Vertex{110, 50, 50}, Vertex{160, 100, 100}, Vertex{0, 0, 0}}}};
  std::vector<Quad> working(1);
  transform_vertices(model, working, Pivot{160, 100, 100}, Angles{90, 0, 0},
                     [](Vertex& v) { v.x = wrap16(v.x + 5); });
  EXPECT_EQ(working[0].a(), (Vertex{115, 100, 51}));
  EXPECT_EQ(working[0].b(), (Vertex{115, 50, 150}));
  EXPECT_EQ(working[0].c(), (Vertex{165, 100, 100}));
  EXPECT_EQ(model[0].a(), (Vertex{110, 150, 100}));
}

// A vertex on the view axis stays put. For the corner, 50 * 42 / 64 = 32.8 counts as 32, so x
// becomes 160 - 32 = 128 and y 100 - 32 = 68, while z is kept.
TEST(Projection, DrawsTowardTheScreenPoint) {
  const Perspective p{160, 100, -100};
  Vertex centre{160, 100, 100};
  project(centre, p);
  EXPECT_EQ(centre, (Vertex{160, 100, 100}));
  Vertex corner{110, 50, 50};  // f = -6400 / 150 = -42
  project(corner, p);
  EXPECT_EQ(corner, (Vertex{128, 68, 50}));
}

// All corners share one depth, so the sort key is 4 * z. The tag in x identifies the quad after
// sorting.
Quad flat_quad(std::int16_t z, std::int16_t tag) {
  Quad q;
  for (Vertex& v : q.corner) v = Vertex{tag, 0, z};
  return q;
}

TEST(DepthSort, FarthestFirstStableAndWrapping) {
  // Keys 40, 40, 80 and 4 * 10,000 = 40,000, which wraps to -25,536 and so sorts as nearest.
  std::vector<Quad> quads = {flat_quad(10, 1), flat_quad(10, 2), flat_quad(10'000, 3),
                             flat_quad(20, 4)};
  sort_quads(quads);
  std::vector<int> tags;
  for (const Quad& q : quads) tags.push_back(q.a().x);
  EXPECT_EQ(tags, (std::vector<int>{4, 1, 2, 3}));

  // Keys 120, 80, 80 are already in order, and the tie must not swap.
  std::vector<Quad> sorted = {flat_quad(30, 1), flat_quad(20, 2), flat_quad(20, 3)};
  const std::vector<Quad> before = sorted;
  sort_quads(sorted);
  EXPECT_EQ(sorted, before);
}

// The longer axis sets the sample count and moves a full 1,024 per sample. The other axis counts
// one extra pixel: 3 down over 10 samples gives (3 + 1) * 1024 / 10 = 409, and even a difference
// of 0 gives 102. Depth follows the same rule, so 20 to 0 gives (-20 + 1) * 1024 / 10 = -1945. The
// textured case uses the texel count in its place, 31 * 1024 / 11 = 2885, and ignores the depths.
TEST(EdgeSetup, FormsAndFlags) {
  struct Case {
    const char* name;
    Vertex start, end;
    EdgeForm form;
    std::uint16_t texels;
    EdgeWalk expected;
  };
  const Case cases[] = {
      {"zero length", {5, 5, 7}, {5, 5, 7}, EdgeForm::depth, 0, {1, 1024, 1024, 1024}},
      {"right", {0, 0, 0}, {9, 0, 0}, EdgeForm::depth, 0, {10, 1024, 102, 102}},
      {"left", {9, 0, 0}, {0, 0, 0}, EdgeForm::depth, 0, {10, -1024, -102, 102}},
      {"steep down right", {0, 0, 0}, {2, 9, 0}, EdgeForm::depth, 0, {10, 307, 1024, 102}},
      {"steep up left", {5, 9, 0}, {0, 0, 0}, EdgeForm::depth, 0, {10, -614, -1024, 102}},
      {"shallow down left", {9, 0, 0}, {0, 3, 0}, EdgeForm::depth, 0, {10, -1024, 409, 102}},
      {"depth falls", {0, 0, 20}, {9, 0, 0}, EdgeForm::depth, 0, {10, 1024, 102, -1945}},
      // 41 * 1024 over one step does not fit 16 bits: the depth step wraps.
      {"end on", {0, 0, 0}, {0, 0, 40}, EdgeForm::depth, 0, {1, 1024, 1024, -23552}},
      {"textured", {0, 0, 99}, {9, 0, -50}, EdgeForm::textured, 31, {11, 1024, 93, 2885}},
      {"flat", {0, 0, 0}, {99, 0, 0}, EdgeForm::flat, 0, {100, 1024, 10, 1024}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edge_setup(c.start, c.end, c.form, c.texels), c.expected) << c.name;
  }
}

// Each call adds the step and moves whole units out of the accumulator, 1,024 to a unit in one
// form and 256 in the other. The remainder keeps its sign: -10 - 3000 = -3010 moves -2 and leaves
// -962. A sum of exactly -1024 is not yet carried.
TEST(CarryFraction, TenAndEightBitForms) {
  struct Case {
    std::int16_t accumulator, step, moved, left;
  };
  const Case ten[] = {
      {-1014, -1024, -1, -1014}, {10, -1024, 0, -1014}, {10, 1024, 1, 10},
      {-1024, 0, 0, -1024},      {1000, 100, 1, 76},    {-10, -3000, -2, -962},
  };
  for (const Case& c : ten) {
    std::int16_t acc = c.accumulator, coordinate = 50;
    carry_fraction(acc, c.step, coordinate);
    EXPECT_EQ(coordinate, 50 + c.moved) << c.accumulator << " + " << c.step;
    EXPECT_EQ(acc, c.left) << c.accumulator << " + " << c.step;
  }
  const Case eight[] = {{10, -256, 0, -246}, {200, 100, 1, 44}, {-246, -256, -1, -246}};
  for (const Case& c : eight) {
    std::int16_t acc = c.accumulator;
    EXPECT_EQ(carry_whole8(acc, c.step), c.moved);
    EXPECT_EQ(acc, c.left);
  }
  // A walk with step -1024 from +10 stands still once, then moves every step.
  std::int16_t acc = 10, x = 0;
  std::vector<int> xs;
  for (int i = 0; i < 3; ++i) {
    carry_fraction(acc, -1024, x);
    xs.push_back(x);
  }
  EXPECT_EQ(xs, (std::vector<int>{0, -1, -2}));
}

Quad quad2d(Vertex a, Vertex b, Vertex c, Vertex d) { return Quad{{a, b, c, d}}; }

// Keeps the points in the order of the walk, row after row; the index arithmetic in the tests
// below relies on it.
std::vector<WalkPoint> collect(const Quad& q, const WalkParams& params) {
  std::vector<WalkPoint> points;
  walk_quad(q, params, [&](const WalkPoint& p) { points.push_back(p); });
  return points;
}

// A side of 3 pixels gives 4 samples, and row_beyond_d adds a fifth row. The column's x step is
// 1024 / 4 = 256, so from 10 the accumulator reaches 1034 after four steps and carries one pixel
// just as that extra row begins.
TEST(WalkQuad, OneRowBeyondTheColumnEdge) {
  WalkParams params;
  params.row_beyond_d = true;
  params.accumulator_start = 10;
  params.cross_terms = true;
  const auto points = collect(quad2d({0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}), params);
  std::set<std::pair<int, int>> got;
  for (const WalkPoint& p : points) got.insert({p.x, p.y});
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) expected.insert({x, y});
  // The fifth row, past D, has drifted one pixel right along the column's fractional x step.
  for (int x = 1; x < 5; ++x) expected.insert({x, 4});
  EXPECT_EQ(points.size(), 20u);
  EXPECT_EQ(got, expected);
}

TEST(WalkQuad, CrossTermsBendTheRowSteps) {
  // Kx = ((6 - 4) - (0 - 0)) * 1024 / 5 / 5 = 81 more per row.
  const Quad q = quad2d({0, 0, 0}, {4, 0, 0}, {6, 4, 0}, {0, 4, 0});
  for (bool cross : {false, true}) {
    WalkParams params;
    params.cross_terms = cross;
    params.row_reset.third = true;
    std::vector<int> row_end;
    int n = 0;
    walk_quad(q, params, [&](const WalkPoint& p) {
      // A row has five samples, so each fifth point is the last of its row. With cross terms the
      // steps in the fifth row are 1024 + 4 * 81 = 1348, and four of them make 5392, five whole
      // pixels. In the fourth row 4 * 1267 = 5068 still makes four.
      if (++n % 5 == 0) row_end.push_back(p.x);
    });
    EXPECT_EQ(row_end,
              cross ? (std::vector<int>{4, 4, 4, 4, 5}) : (std::vector<int>{4, 4, 4, 4, 4}));
  }
}

TEST(WalkQuad, DepthContinuesFromTheColumnWalk) {
  // Column depth step 512 from 10: the second row starts with 522 and so carries after five
  // row steps of 102, where a fresh accumulator would not carry within the row.
  const Quad q = quad2d({0, 0, 0}, {9, 0, 0}, {9, 9, 4}, {0, 9, 4});
  // With the reset the row starts again from 10 and ends at 10 + 9 * 102 = 928, short of a carry.
  // Without it, 522 + 5 * 102 = 1032 carries at the sixth point.
  for (bool reset : {false, true}) {
    WalkParams params;
    params.accumulator_start = 10;
    params.row_reset.third = reset;
    const auto points = collect(q, params);
    ASSERT_EQ(points.size(), 100u);
    std::vector<int> second_row;
    for (int j = 0; j < 10; ++j) second_row.push_back(points[10 + j].z);
    EXPECT_EQ(second_row,
              reset ? std::vector<int>(10, 0) : (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
  }
}

TEST(WalkQuad, TexelChannelsCoverTheTexture) {
  // 100 x 100 squares: one texel per sample along a row, one texture row per column step.
  const Quad square = quad2d({0, 0, 0}, {99, 0, 0}, {99, 99, 0}, {0, 99, 0});
  WalkParams grid;
  grid.edges = EdgeForm::flat;
  grid.row_reset = {true, true, true, false};
  grid.third = ThirdChannel::texel_grid;
  grid.texel_pitch = 100;
  WalkParams lit;
  lit.accumulator_start = 10;
  lit.row_reset = {true, true, false, true};
  lit.third = ThirdChannel::depth_texture;
  lit.texel_pitch = 100;
  for (const WalkParams& params : {grid, lit}) {
    const auto points = collect(square, params);
    ASSERT_EQ(points.size(), 10'000u);
    std::set<int> texels;
    for (const WalkPoint& p : points) {
      ASSERT_EQ(p.texel, p.y * 100 + p.x) << p.x << "," << p.y;
      texels.insert(p.texel);
    }
    // Each texel is tied to its x and y above, so 10,000 different ones among 10,000 points mean
    // no holes and no repeats.
    EXPECT_EQ(texels.size(), 10'000u);
  }
}

TEST(WalkQuad, CardRowsMoveAtMostOneTextureRow) {
  // 11 texels down a 4-pixel column (count 5): 2,252 per step, two whole texel rows at once, yet
  // the offset moves one row of 65 and the row depth 10 nearer.
  WalkParams params;
  params.edges = EdgeForm::textured;
  params.column_texels = 11;
  params.row_texels = 5;
  params.row_reset = {true, true, true, false};
  params.cross_terms = true;
  params.third = ThirdChannel::card_texel;
  // 715 is 11 * 65, the start of a texture row at this pitch.
  params.texel_start = 715;
  params.texel_pitch = 65;
  const auto points = collect(quad2d({0, 0, 300}, {3, 0, 300}, {3, 3, 300}, {0, 3, 300}), params);
  ASSERT_EQ(points.size(), 25u);
  for (int row = 0; row < 5; ++row) {
    const WalkPoint& first = points[row * 5];
    EXPECT_EQ(first.texel, 715 + 65 * row);
    EXPECT_EQ(first.z, 300 - 10 * row);
    // Along the row 5 texels over 5 samples: one texel each.
    EXPECT_EQ(points[row * 5 + 4].texel, first.texel + 4);
  }
}

TEST(LightMarker, PaintsUnlessHiddenBehindDrawnPixels) {
  struct Case {
    std::int16_t x, y, z;
    bool covered;  // a drawn pixel under the cross
    bool painted;
  };
  const Case cases[] = {
      {50, 60, 300, false, true},
      {50, 60, 300, true, false},
      {50, 60, 100, true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame(64'000, 0);
    // The covering pixel lies under the lower arm, so the whole cross has to be examined before
    // its centre is painted.
    if (c.covered) frame[(c.y + 1) * 320 + c.x] = 7;
    light_marker(frame, c.x, c.y, c.z);
    EXPECT_EQ(frame[c.y * 320 + c.x], c.painted ? 255 : 0);
    EXPECT_EQ(frame[c.y * 320 + c.x - 1], c.painted ? 255 : 0);
    EXPECT_EQ(frame[(c.y - 1) * 320 + c.x], c.painted ? 255 : 0);
    // In the hidden case the 7 that hid the marker must survive.
    EXPECT_EQ(frame[(c.y + 1) * 320 + c.x], c.painted ? 255 : 7);
  }
  // At the frame's first pixel the parts of the cross outside the frame are dropped.
  std::vector<std::uint8_t> frame(64'000, 0);
  light_marker(frame, 0, 0, 300);
  EXPECT_EQ(frame[0], 255);
  EXPECT_EQ(frame[1], 255);
  EXPECT_EQ(frame[320], 255);
  // A path point far off the screen touches nothing.
  std::vector<std::uint8_t> untouched(64'000, 0);
  // Row 400 would begin at byte 128,000, past the frame's 64,000.
  light_marker(untouched, 100, 400, 300);
  EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 255), 0);
}

}  // namespace
}  // namespace halcyone
