/*
 * Keeps a grid of code page 437 bytes and a cursor that write() moves, and turns the grid into
 * UTF-8 only when text() is called. The cursor stays inside the grid between bytes, because the
 * column wraps as soon as a row is full and line_feed() scrolls instead of leaving the last row.
 */
#include "host/web/text_console.hpp"

#include <algorithm>

namespace halcyone::web {

namespace {

// Code page 437 above 7Fh as Unicode.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Up to three bytes cover all of char16_t that the table uses: 00C7h becomes C3 87, and 2588h
// becomes E2 96 88.
void append_utf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr int kTabWidth = 8;

}  // namespace

TextConsole::TextConsole() { clear(); }

void TextConsole::clear() {
  for (auto& row : cells_) row.fill(' ');
  row_ = 0;
  column_ = 0;
}

// The column is left alone, so a line feed without a carriage return goes straight down.
void TextConsole::line_feed() {
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  // The rotation brings the old top row to the bottom, where it has to be blanked or its text
  // would show again.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(' ');
}

void TextConsole::write(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    switch (c) {
      case '\r':
        column_ = 0;
        break;
      case '\n':
        line_feed();
        break;
      case '\b':
        // Only the cursor moves: the character stays until overwritten, and column 0 does not go
        // back to the row above.
        if (column_ > 0) --column_;
        break;
      case '\a':
        break;
      case '\t':
        // Writes at least one space, so a tab at column 8 goes on to 16. From column 79 the one
        // space wraps to column 0, which ends the loop.
        do {
          write(" ");
        } while (column_ % kTabWidth != 0);
        break;
      default:
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = c;
        if (++column_ == kColumns) {
          column_ = 0;
          line_feed();
        }
        break;
    }
  }
}

std::string TextConsole::text() const {
  std::string out;
  // Counts one byte a cell and one a line break; characters beyond ASCII take more, and the string
  // then grows.
  out.reserve(kRows * (kColumns + 1));
  for (std::size_t r = 0; r < cells_.size(); ++r) {
    if (r != 0) out += '\n';
    for (const std::uint8_t c : cells_[r]) {
      // Control bytes stand for the glyphs the console's font has for them; a space will do.
      append_utf8(out, c >= 0x80 ? kUpperHalf[c - 0x80] : c < 0x20 ? u' ' : char16_t{c});
    }
  }
  return out;
}

}  // namespace halcyone::web
