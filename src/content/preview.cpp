/*
 * Renders the generated assets to PNG files and makes the icon from the first title. Small helpers
 * first bring each asset to an indexed picture, by doubling, merging, tiling or projecting it;
 * that picture then goes through its palette either to the 4:3 display shape or to a plain
 * whole-number scale. Animations become contact sheets instead, and light paths are plotted
 * straight into an RGB image. The content is only read, so the previews do not depend on one
 * another or on their order.
 */
#include "content/preview.hpp"

#include <algorithm>

#include "content/bordered_animation.hpp"
#include "content/cube_picture.hpp"
#include "content/png_writer.hpp"
#include "content/word_texture.hpp"

namespace halcyone::content {
namespace {

// A 320 x 200 screen at 640 x 480, the shape the display gives it.
RgbImage display(const IndexedPicture& screen, const Palette& palette) {
  // Nearest-pixel scaling. Across, each of 320 columns is doubled; down, 200 rows fill 480, so
  // source rows are shown three or two times in turn: output rows 0 to 2 show row 0, rows 3 and 4
  // show row 1.
  RgbImage out(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int sx = x * screen.width / 640;
      const int sy = y * screen.height / 480;
      out.put(x, y, colour(palette, screen.pixels[static_cast<std::size_t>(sy) * screen.width + sx]));
    }
  }
  return out;
}

IndexedPicture picture(int w, int h, const std::vector<std::uint8_t>& px) { return {w, h, px}; }

// A 160 x 100 frame doubled to the screen.
IndexedPicture doubled(const std::vector<std::uint8_t>& frame) {
  IndexedPicture s{320, 200, std::vector<std::uint8_t>(64'000)};
  for (int y = 0; y < 200; ++y) {
    // Halving both coordinates makes each source pixel a 2 x 2 block, so the frame must hold 160 x
    // 100 bytes.
    for (int x = 0; x < 320; ++x) s.pixels[static_cast<std::size_t>(y) * 320 + x] = frame[static_cast<std::size_t>(y / 2) * 160 + x / 2];
  }
  return s;
}

// Title overlay k over a frame of the animation, as the effect merges them.
IndexedPicture title_picture(const OpeningAnimation& opening, int k) {
  // Overlays 0, 1 and 2 are laid over frames 0, 13 and 26.
  IndexedPicture merged = doubled(opening.frames[static_cast<std::size_t>(k * 13)]);
  const IndexedPicture& overlay = opening.overlays[static_cast<std::size_t>(k)];
  for (std::size_t i = 0; i < merged.pixels.size(); ++i) {
    // Index 0 in an overlay is transparent and lets the animation through. Both pictures share one
    // set of indices, so the result needs a single palette.
    if (overlay.pixels[i] != 0) merged.pixels[i] = overlay.pixels[i];
  }
  return merged;
}

// Copies of a picture side by side and above each other, to show its seams.
IndexedPicture tiled(const IndexedPicture& p, int copies) {
  // The pixels start empty and are sized on the next line, once the enlarged width and height are
  // known.
  IndexedPicture t{p.width * copies, p.height * copies, {}};
  t.pixels.resize(static_cast<std::size_t>(t.width) * t.height);
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x) {
      // The remainders wrap back to the picture's first column and row, so opposite edges meet
      // where two copies touch.
      t.pixels[static_cast<std::size_t>(y) * t.width + x] = p.pixels[static_cast<std::size_t>(y % p.height) * p.width + x % p.width];
    }
  }
  return t;
}

// Scales each frame by sx and sy through the animation's one palette, then joins them, so the gaps
// on the sheet stay one pixel wide whatever the scale.
void sheet(const std::filesystem::path& path, const Animation& a, int columns, int sx, int sy) {
  std::vector<RgbImage> frames;
  for (const auto& f : a.frames) frames.push_back(render(picture(a.width, a.height, f), a.palette, sx, sy));
  write_png(path, contact_sheet(frames, columns));
}

// The dot landscape as its effect draws the first frame.
IndexedPicture landscape_view(const LandscapeMaps& m) {
  IndexedPicture s{320, 200, std::vector<std::uint8_t>(64'000, 0)};
  for (int o = 0; o < 127; ++o) {
    for (int i = 0; i < 128; ++i) {
      // o picks the map column and i the map row; r and k count the same cells from the other end,
      // as the projection below needs them.
      const int r = 126 - o;
      const int k = 127 - i;
      const auto cell = static_cast<std::size_t>(i) * kMapColumns + o;
      // Heights are taken above a base of 150 and held to at least 3, so everything up to 153 lies
      // flat: 140 and 153 both give 3, while 200 gives 50.
      const int e = std::max(m.heights[cell] - 150, 3);
      // The divisor 128 - k equals i + 1, so it runs from 1 to 128 and is never zero. Row 0 is
      // spread widest; at row 127 the last column (r = 0) lands at 160 + 200 * 64 / 128 = 260.
      // Rows drawn later overwrite earlier ones where they meet.
      const int x = 160 + 200 * (64 - r) / (128 - k);
      const int y = 100 + 200 * (120 - e) / (328 - k);
      // A dot is two pixels wide, so x stops at 318 to keep its right half on the same line.
      if (x >= 0 && x <= 318 && y >= 0 && y <= 198) {
        s.pixels[static_cast<std::size_t>(y) * 320 + x] = m.colours[cell];
        s.pixels[static_cast<std::size_t>(y) * 320 + x + 1] = m.colours[cell];
      }
    }
  }
  return s;
}

// A light path from above (x across, z down the page) and from the front (x, y), with the
// box the lit object turns in; points in front (z at most 100 as the effect sees it) are
// yellow, points behind blue.
RgbImage light_path_plot(const std::vector<LightPoint>& path, int z_offset, int box_x0, int box_x1,
                         int box_y0, int box_y1, int box_z0, int box_z1) {
  // Two views of 320 pixels each: from above on the left, from the front on the right.
  RgbImage img(640, 400);
  // Draws a box outline in the view that starts at column ox. The horizontal edges use x as given,
  // so x0 and x1 must lie within 0..319; y is clamped to the image.
  auto rect = [&](int ox, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
      img.put(ox + x, std::clamp(y0, 0, 399), {20, 20, 30});
      img.put(ox + x, std::clamp(y1, 0, 399), {20, 20, 30});
    }
    for (int y = y0; y <= y1; ++y) {
      img.put(ox + std::clamp(x0, 0, 319), std::clamp(y, 0, 399), {20, 20, 30});
      img.put(ox + std::clamp(x1, 0, 319), std::clamp(y, 0, 399), {20, 20, 30});
    }
  };
  rect(0, box_x0, box_z0, box_x1, box_z1);
  // The front view moves y down by 100, here and for the points, so y = 0 falls on row 100.
  rect(320, box_x0, box_y0 + 100, box_x1, box_y1 + 100);
  for (const LightPoint& p : path) {
    // The offset brings the stored z to the value the effect sees. With the cube's offset of 30, a
    // stored 70 becomes 100 and is the last to count as in front.
    const int z = p.z + z_offset;
    const Dac c = z <= 100 ? Dac{63, 56, 10} : Dac{20, 40, 63};
    // Points outside the view are moved to its edge rather than dropped, so an excursion shows up
    // along the border.
    const int tx = std::clamp(static_cast<int>(p.x), 0, 319);
    img.put(tx, std::clamp(z, 0, 399), c);
    img.put(320 + tx, std::clamp(p.y + 100, 0, 399), c);
  }
  return img;
}

}  // namespace

void write_previews(const PackContent& c, const std::filesystem::path& dir) {
  // Creates missing parent directories too, and accepts a directory that already exists.
  std::filesystem::create_directories(dir);

  sheet(dir / "opening_animation.png", {160, 100, c.opening.palette, c.opening.frames, {}}, 8, 1, 1);
  for (int k = 0; k < 3; ++k) {
    const IndexedPicture merged = title_picture(c.opening, k);
    const std::string n = std::to_string(k);
    write_png(dir / ("title_overlay_" + n + ".png"), display(c.opening.overlays[static_cast<std::size_t>(k)], c.opening.reference));
    write_png(dir / ("opening_with_title_" + n + ".png"), display(merged, c.opening.reference));
  }

  sheet(dir / "lens_animation.png", c.lens, 16, 1, 1);
  write_png(dir / "lens_animation_last.png", display(doubled(c.lens.frames[255]), c.lens.palette));

  write_png(dir / "tile_texture.png", render(tiled(c.tiles.picture, 3), c.tiles.palette, 2, 2));
  write_png(dir / "cube_picture.png", render(tiled(c.cube_picture.picture, 3), c.cube_picture.palette, 2, 2));
  write_png(dir / "still_picture.png", display(c.still.picture.picture, c.still.picture.palette));

  // The word texture comes without a palette of its own, so one is built from the eight word
  // colours; the other entries stay black.
  Palette words{};
  for (int i = 0; i < 8; ++i) set_colour(words, i, {kWordColours[static_cast<std::size_t>(i)][0], kWordColours[static_cast<std::size_t>(i)][1], kWordColours[static_cast<std::size_t>(i)][2]});
  write_png(dir / "word_texture.png", render(picture(kWordTextureWidth, kWordTextureHeight, c.words), words, 8, 8));

  sheet(dir / "bordered_animation.png", c.bordered, 5, 3, 2);
  std::vector<RgbImage> banks;
  // Shows the first frame eight times, each with its indices moved up by one more bank of
  // kBankColours, so the banks of the palette can be compared on the same picture.
  for (int b = 0; b < 8; ++b) {
    auto f = c.bordered.frames[0];
    for (auto& v : f) v = static_cast<std::uint8_t>(v + kBankColours * b);
    banks.push_back(render(picture(100, 100, f), c.bordered.palette, 2, 2));
  }
  write_png(dir / "bordered_banks.png", contact_sheet(banks, 4));

  Palette grey{};
  // Heights 0..255 are divided by 4 to fit the DAC's 0..63, so a height of 200 appears as grey 50.
  for (int i = 0; i < 256; ++i) set_colour(grey, i, {static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>(i / 4), static_cast<std::uint8_t>(i / 4)});
  write_png(dir / "landscape_heights.png", render(picture(kMapColumns, kMapRows, c.landscape.heights), grey, 2, 2));
  write_png(dir / "landscape_colours.png", render(picture(kMapColumns, kMapRows, c.landscape.colours), c.landscape.palette, 2, 2));
  write_png(dir / "landscape_view.png", display(landscape_view(c.landscape), c.landscape.palette));

  write_png(dir / "cube_light_path.png", light_path_plot(c.cube_light, 30, 95, 225, 35, 165, 73, 203));
  write_png(dir / "logo_light_path.png", light_path_plot(c.logo_light, 0, 60, 260, 60, 140, 92, 308));

  sheet(dir / "closing_animation.png", c.closing, 10, 1, 1);
  write_png(dir / "closing_animation_first.png", display(doubled(c.closing.frames[0]), c.closing.palette));
}

void write_icon(const OpeningAnimation& opening, const std::filesystem::path& path, int size) {
  // The first title at 4:3 across the square, each pixel the mean of the display's pixels under
  // it, transparent above and below.
  const RgbImage shown = display(title_picture(opening, 0), opening.reference);
  // A size of 64 gives a picture 48 rows high with 8 transparent rows above and below.
  const int height = size * 3 / 4;
  const int top = (size - height) / 2;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < height; ++y) {
    // The end is at least one past the start, so an icon larger than the display picture still
    // averages one pixel and the count below is never zero. At size 64 each icon pixel covers 10 x
    // 10 display pixels.
    const int y0 = y * shown.height / height, y1 = std::max(y0 + 1, (y + 1) * shown.height / height);
    for (int x = 0; x < size; ++x) {
      const int x0 = x * shown.width / size, x1 = std::max(x0 + 1, (x + 1) * shown.width / size);
      int sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          for (int ch = 0; ch < 3; ++ch) sum[ch] += shown.rgb[(static_cast<std::size_t>(sy) * shown.width + sx) * 3 + ch];
        }
      }
      const int count = (y1 - y0) * (x1 - x0);
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(top + y) * size + x) * 4];
      // Adding half the count rounds the mean to the nearest value instead of down.
      for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<std::uint8_t>((sum[ch] + count / 2) / count);
      out[3] = 255;
    }
  }
  write_png_rgba(path, size, size, rgba);
}

}  // namespace halcyone::content
