/*
 * Runs a star field with textured cards over it, in phases paced by the music: stars alone, one
 * card flown in along a table of poses, exchanges with two cards each, then the fade. Every frame
 * is cleared, gets its cards if the phase has them, and goes through show, which adds the stars
 * and presents it. CardScene ties the phases together: its state holds the card pose last drawn,
 * from which the next phase goes on. Its spans point into the two memory blocks, which must
 * outlive it.
 */
#include "effects/vector/run_word_cards.hpp"

#include <cstdlib>

#include "effects/vector/walk_quad.hpp"
#include "services/conventional.hpp"
#include "services/music_position.hpp"

namespace halcyone {

namespace {

constexpr std::uint16_t kFrameParagraphs = 4'000;
constexpr std::uint16_t kTextureParagraphs = kWordTextureBytes / 16;  // 325
constexpr std::uint8_t kFlyInOrder = 13;
constexpr std::uint8_t kEndOrder = 22;
// 153 is the cards' middle row, (131 + 175) / 2, and 50 their plane. Cards turn about the x axis
// only, so the pivot's x has no effect on them.
constexpr Pivot kPivot{163, 153, 50};
constexpr Perspective kPerspective{160, 100, -100};

constexpr Quad card(std::int16_t left, std::int16_t right) {
  return Quad{{Vertex{left, 131, 50}, Vertex{right, 131, 50}, Vertex{right, 175, 50},
               Vertex{left, 175, 50}}};
}

// Angles are absolute, while dy and dz are added to the pose. From a z offset of -50 the first 35
// entries lead to 125; the whole path ends at angle 290, y -175, z -10. The entries 35 + 13 + 26
// must add up to 74, which leaves word 222 for the terminator.
constexpr std::array<std::int16_t, kIntroPathWords> make_intro_path() {
  std::array<std::int16_t, kIntroPathWords> words{};
  std::size_t n = 0;
  const auto add = [&](std::int16_t angle, std::int16_t dy, std::int16_t dz) {
    words[n++] = angle;
    words[n++] = dy;
    words[n++] = dz;
  };
  for (int i = 0; i < 35; ++i) add(70, 0, 5);
  add(60, -15, 5);
  add(50, -15, 5);
  add(40, -15, 5);
  add(30, -15, 5);
  add(20, -15, 0);
  add(10, -15, 0);
  add(0, -15, -5);
  add(350, -15, -5);
  add(340, -15, -5);
  add(330, -15, 5);
  add(320, -15, -5);
  add(310, -10, -5);
  add(300, 0, -5);
  for (int i = 0; i < 26; ++i) add(290, 0, -5);
  words[n] = kIntroPathEnd;
  return words;
}

constexpr std::array<std::uint8_t, 24> kBuiltInColours = {
    0, 0, 0, 19, 0, 32, 12, 0, 25, 22, 0, 44, 18, 0, 19, 23, 0, 24, 29, 0, 30, 8, 0, 0};

// Words sit 11 texel rows apart in a texture 65 texels wide.
constexpr std::uint16_t kCardTexelsDown = 11;

// Stars go in after the cards because they fill only pixels of colour 0: that is what puts them
// behind the words.
void show(CardScene& scene) {
  update_stars(scene.stars, scene.frame);
  present_frame(scene.pc, scene.frame);
}

}  // namespace

bool card_exchange(CardScene& scene, std::uint8_t end_order, CardFace top_face,
                   CardFace bottom_face) {
  // The top card keeps turning from where the last frame left it; the bottom one starts afresh.
  WordCard top = scene.state;
  top.model = top_face.model;
  top.texels_across = top_face.across;
  top.texels_down = top_face.down;
  top.texel_start = top_face.start;
  WordCard bottom{.model = bottom_face.model,
                  .texels_across = bottom_face.across,
                  .texels_down = bottom_face.down,
                  .texel_start = bottom_face.start,
                  .angle = 70,
                  .y_offset = 0,
                  .z_offset = -50};
  for (;;) {
    clear_frame(scene.frame);
    draw_card(scene.frame, scene.texture, bottom);
    draw_card(scene.frame, scene.texture, top);
    show(scene);
    // Saved before the turn, so the next phase starts from the pose last shown: an exchange that
    // ends at 50 hands on 60.
    scene.state = top;
    top.angle = static_cast<std::uint16_t>(top.angle >= 10 ? top.angle - 10 : top.angle + 350);
    const std::uint8_t order = music_position(scene.pc).order;
    if (order == kEndOrder) return true;
    bottom.z_offset = wrap16(bottom.z_offset + 5);
    if (order < end_order) continue;
    // The exact comparison relies on the angle staying a multiple of 10, as the fly-in leaves it:
    // from 290, six steps reach 230.
    if (top.angle == 50 || top.angle == 230) return false;
  }
}

namespace {

// The cross terms alter the row steps from row to row, so a card whose top and bottom edges differ
// in length after projection is still filled out to B-C.
constexpr WalkParams card_walk(const WordCard& card) {
  return WalkParams{
      .edges = EdgeForm::textured,
      .column_texels = card.texels_down,
      .row_texels = card.texels_across,
      .row_beyond_d = false,
      .accumulator_start = 0,
      .row_reset = {.x = true, .y = true, .third = true, .texture = false},
      .cross_terms = true,
      .third = ThirdChannel::card_texel,
      .texel_start = card.texel_start,
      .texel_pitch = kWordTextureColumns,
  };
}

}  // namespace

// The widths follow the texels each model is given, about four units to one: 61..261 is 200 units
// for 50 texels, 35..287 is 252 for 63.
const std::array<Quad, 5> kCardModels = {card(99, 222), card(61, 261), card(114, 206),
                                         card(91, 231), card(35, 287)};

const std::array<std::int16_t, kIntroPathWords> kIntroPath = make_intro_path();

Palette word_card_palette() {
  Palette palette{};
  std::copy(kBuiltInColours.begin(), kBuiltInColours.end(), palette.begin());
  for (int e = 8; e < 256; ++e) {
    const auto grey = static_cast<std::uint8_t>((256 - e) / 2 - 1);
    palette[e * 3] = palette[e * 3 + 1] = palette[e * 3 + 2] = grey;
  }
  return palette;
}

// Only eight bits of the seed are used, so even a bound of 319 yields at most 255. The bound
// itself can come out: with bound 2, 4 becomes 2 and 3 becomes 1. The bound must not be 0, since
// subtracting it would never end the loop.
std::uint16_t next_random(RandomSeed& random, std::uint16_t bound) {
  random.seed = random.seed * 0x61551E85u + 0x2106Eu;
  std::uint16_t r = static_cast<std::uint16_t>((random.seed >> 15) & 255);
  while (r > bound) r = static_cast<std::uint16_t>(r - bound);
  return r;
}

// Each star draws its numbers in a fixed order (side, border point, x, y, speed) from one running
// seed, so adding or moving a draw changes all that follow.
void init_stars(Starfield& stars, RandomSeed& random, std::span<std::uint8_t> frame) {
  for (Star& star : stars) {
    const int side = next_random(random, 255) & 3;
    Vertex border;
    switch (side) {
      case 0:
        border = {static_cast<std::int16_t>(next_random(random, 319)), 0, 0};
        break;
      case 1:
        border = {static_cast<std::int16_t>(next_random(random, 319)), 199, 0};
        break;
      case 2:
        border = {0, static_cast<std::int16_t>(next_random(random, 199)), 0};
        break;
      default:
        border = {319, static_cast<std::int16_t>(next_random(random, 199)), 0};
        break;
    }
    // The line's steps go to the other axes: the star flies along that line mirrored in x = y.
    const EdgeWalk line = edge_setup(Vertex{160, 100, 0}, border, EdgeForm::flat);
    star.step_x = line.step_y;
    star.step_y = line.step_x;
    star.acc_x = star.acc_y = 0;
    star.x = static_cast<std::int16_t>(next_random(random, 319));
    star.y = static_cast<std::int16_t>(next_random(random, 199));
    const int speed = 1 << (next_random(random, 2) + 1);  // 2, 4 or 8 pixels a frame
    star.step_x = wrap16(star.step_x * speed);
    star.step_y = wrap16(star.step_y * speed);
  }
  // Stars that leave the screen during these passes restart from the centre, so the first frame
  // shown finds the stream already flowing.
  for (int i = 0; i < 200; ++i) update_stars(stars, frame);
}

void update_stars(Starfield& stars, std::span<std::uint8_t> frame) {
  for (Star& star : stars) {
    if (star.x < 0 || star.x > 319 || star.y < 0 || star.y > 199) {
      star.x = 160;
      star.y = 100;
    }
    const int distance = std::abs(star.x - 160) + std::abs(star.y - 100);
    // Runs from 247 at the centre to 117 in the top left corner, where the distance is 260, so a
    // star never takes colour 0 or another of the built-in entries 0..7.
    const auto colour = static_cast<std::uint8_t>(247 - distance / 2);
    const std::size_t at =
        static_cast<std::size_t>(star.y) * kScreenWidth + static_cast<std::size_t>(star.x);
    if (at < frame.size() && frame[at] == 0) frame[at] = colour;
    carry_fraction(star.acc_x, star.step_x, star.x);
    carry_fraction(star.acc_y, star.step_y, star.y);
  }
}

void draw_card(std::span<std::uint8_t> frame, std::span<const std::uint8_t> texture,
               const WordCard& card) {
  const std::array<Quad, 1> model = {kCardModels[card.model % kCardModels.size()]};
  std::array<Quad, 1> working;
  transform_vertices(model, working, kPivot, Angles{card.angle, 0, 0}, [&](Vertex& v) {
    // The shift comes before the projection, so z_offset changes the card's size on the screen and
    // not just its place.
    v.y = wrap16(v.y + card.y_offset + 50);
    v.z = wrap16(v.z + card.z_offset);
    project(v, kPerspective);
  });
  const std::int32_t size = static_cast<std::int32_t>(frame.size());
  std::uint8_t* const pixels = frame.data();
  walk_quad(working[0], card_walk(card), [&](const WalkPoint& p) {
    // Rows below 180 and texel rows beyond depth 1000 are not drawn.
    if (p.y > 180 || p.z > 1000 || p.texel >= texture.size()) return;
    const std::uint8_t v = texture[p.texel];
    const std::int32_t at = std::int32_t{p.y} * kScreenWidth + p.x;
    for (const std::int32_t o : {at, at + 1, at + kScreenWidth, at + kScreenWidth + 1}) {
      if (o >= 0 && o < size) pixels[o] = v;
    }
  });
}

void run_word_cards(pc::Pc& pc, std::uint16_t stream) {
  DosBlock frame_block(pc, kFrameParagraphs, "frame");
  DosBlock texture_block(pc, kTextureParagraphs, "word texture");
  const auto frame = frame_block.bytes(kFrameBytes);
  const auto texture = texture_block.bytes(kWordTextureBytes);
  std::array<std::uint8_t, 5> header{};
  pc.files().read(stream, header);  // width, height and a flag byte: not needed
  pc.files().read(stream, texture);

  Palette palette = word_card_palette();
  set_palette_bios(pc, palette);
  Starfield stars{};
  RandomSeed random;
  init_stars(stars, random, frame);

  CardScene scene{pc, frame, texture, stars, WordCard{}};
  const auto stars_alone_until = [&](std::uint8_t order) {
    while (music_position(pc).order < order) {
      clear_frame(frame);
      show(scene);
    }
  };
  stars_alone_until(kFlyInOrder);

  // The fly-in: the starting pose, then one frame for every entry of the path.
  scene.state = WordCard{0, 31, kCardTexelsDown, 0, 70, 0, -50};
  // Drawing comes before reading, so the starting pose gets a frame too: 75 frames for 74 entries.
  // At the terminator the last pose has been shown and stays in scene.state for the first
  // exchange.
  for (std::size_t i = 0;; i += 3) {
    clear_frame(frame);
    draw_card(frame, texture, scene.state);
    show(scene);
    if (i + 2 >= kIntroPath.size() || kIntroPath[i] == kIntroPathEnd) break;
    scene.state.angle = static_cast<std::uint16_t>(kIntroPath[i]);
    scene.state.y_offset = wrap16(scene.state.y_offset + kIntroPath[i + 1]);
    scene.state.z_offset = wrap16(scene.state.z_offset + kIntroPath[i + 2]);
  }

  struct Exchange {
    std::uint8_t end_order;
    CardFace top, bottom;
  };
  constexpr std::uint16_t d = kCardTexelsDown;
  // The last number of a face is a whole count of 65-texel rows: 715 = 11 * 65, 1430 = 22 * 65.
  // The lowest word, at 4290 = 66 * 65, ends in row 76 of 0..79.
  constexpr Exchange kExchanges[] = {
      {16, {0, 31, d, 0}, {0, 31, d, 1430}},
      {18, {0, 31, d, 0}, {1, 50, d, 715}},
      {20, {2, 23, d, 2145}, {0, 31, d, 2860}},
      {22, {3, 35, d, 3575}, {4, 63, d, 4290}},
  };
  bool finished = false;
  for (const Exchange& e : kExchanges) {
    // True means the music stands at order 22: the remaining exchanges and the closing star phase
    // are skipped.
    if ((finished = card_exchange(scene, e.end_order, e.top, e.bottom))) break;
  }
  if (!finished) stars_alone_until(kEndOrder);

  fade_to_black(pc, palette, 64);
  clear_screen(pc);
  frame_block.free();
  texture_block.free();
}

}  // namespace halcyone
