// The cell buffer every window draws into; only a backend's Present touches a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One character cell: a Unicode code point and a PC attribute (low nibble foreground,
// high nibble background, PC colour order).
struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A rectangle of cells, 1-based and inclusive, as the screens speak of columns and rows.
struct Rect {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
  bool Contains(int col, int row) const {
    return col >= x1 && col <= x2 && row >= y1 && row <= y2;
  }
};

// The copy of an area taken before a window covers it, put back when it goes.
struct SavedArea {
  Rect area;
  std::vector<Cell> cells;
};

// Code page 437 code to the Unicode character that shows it (frames, shades, marks).
char32_t Cp437ToUnicode(uint8_t code);
// Appends one Unicode character to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

class ScreenBuffer {
 public:
  ScreenBuffer(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changes the size; the contents are cleared to blanks in attribute 0x07.
  void Resize(int width, int height);

  // Cells by 1-based column and row. Writes outside the buffer are ignored.
  const Cell& At(int col, int row) const;
  void Put(int col, int row, char32_t ch, uint8_t attr);
  // Writes UTF-8 text from (col, row) to the right, clipped at the edge; bytes that are
  // not valid UTF-8 are shown through code page 437. Answers the number of cells written.
  int WriteText(int col, int row, std::string_view utf8, uint8_t attr);
  // Writes a code page 437 character (frames and marks named by their PC codes).
  void PutCp437(int col, int row, uint8_t code, uint8_t attr) {
    Put(col, row, Cp437ToUnicode(code), attr);
  }
  void Fill(const Rect& area, char32_t ch, uint8_t attr);

  SavedArea Save(const Rect& area) const;
  void Restore(const SavedArea& saved);

  // The characters of one row as UTF-8, for tests and captures.
  std::string RowText(int row) const;

 private:
  int width_;
  int height_;
  std::vector<Cell> cells_;
  Cell outside_;
};

}  // namespace ui
