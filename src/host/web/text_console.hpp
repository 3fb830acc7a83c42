#pragma once
// The page's text screen: 80 x 25 characters as the DOS console keeps them. Carriage return,
// line feed, backspace and tab move the cursor as on the console; a line runs on into the next
// one at column 80, and the screen scrolls up by a line under the last row.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace halcyone::web {

class TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextConsole();
  void write(std::string_view bytes);
  void clear();  // as setting a text mode does

  // The screen as 25 lines of UTF-8 joined by '\n', trailing blanks kept; the bytes above 7Fh as
  // the characters of code page 437.
  std::string text() const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  void line_feed();

  std::array<std::array<std::uint8_t, kColumns>, kRows> cells_{};
  int row_ = 0;
  int column_ = 0;
};

}  // namespace halcyone::web
