// The cell buffer every window draws into; only a backend's Present touches a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One character cell: a Unicode code point and a PC attribute (low nibble foreground,
// high nibble background, PC colour order). A wide character takes two cells, as a
// terminal draws it: the left one holds it, the right one is its continuation.
struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  // 1 a character of one column, 2 the left half of a wide character, 0 its right half.
  uint8_t span = 1;
  // Combining marks drawn over `ch`; a cell keeps the first two.
  std::array<char32_t, 2> marks{};
  bool operator==(const Cell&) const = default;
};

// Cells a text takes when written with ScreenBuffer::WriteText (UTF-8, invalid bytes
// one cell each).
int TextCells(std::string_view text);
// Bytes of the longest start of a text that fits in `cells`; a wide character that
// would stick out is left off whole.
size_t PrefixBytes(std::string_view text, int cells);
// Where the longest end of a text that fits in `cells` starts: as little as possible is
// cut off the front, whole characters only.
size_t SuffixStart(std::string_view text, int cells);

// A rectangle of cells, 1-based and inclusive, as the screens speak of columns and rows.
struct Rect {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
  bool Contains(int col, int row) const { return col >= x1 && col <= x2 && row >= y1 && row <= y2; }
};

// The copy of an area taken before a window covers it, put back when it goes.
struct SavedArea {
  Rect area;
  std::vector<Cell> cells;
  // The other half of each wide character the area's left or right edge cut, by place:
  // covering one half blanked the other, so both are put back.
  struct Half {
    int col, row;
    Cell cell;
  };
  std::vector<Half> cutHalves;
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
  // One character: a wide one takes this cell and the next (a blank at the right edge).
  // Writing over either half of a wide character blanks the other half.
  void Put(int col, int row, char32_t ch, uint8_t attr);
  // Changes the attribute of a cell and keeps its character (shadows).
  void SetAttr(int col, int row, uint8_t attr);
  // Writes UTF-8 text from (col, row) to the right, clipped at the edge; bytes that are
  // not valid UTF-8 are read in the locale's own character set when it is not UTF-8,
  // else through code page 437. Wide characters take two cells; one cut by an edge
  // leaves a blank. Answers the number of cells written.
  int WriteText(int col, int row, std::string_view utf8, uint8_t attr);
  // Writes a code page 437 character (frames and marks named by their PC codes).
  void PutCp437(int col, int row, uint8_t code, uint8_t attr) {
    Put(col, row, Cp437ToUnicode(code), attr);
  }
  void Fill(const Rect& area, char32_t ch, uint8_t attr);

  SavedArea Save(const Rect& area) const;
  void Restore(const SavedArea& saved);

  // The characters of one row as UTF-8, for tests and captures (a wide character once,
  // as a terminal capture shows it).
  std::string RowText(int row) const;

 private:
  Cell& CellAt(int col, int row) {
    return cells_[static_cast<size_t>(row - 1) * width_ + (col - 1)];
  }
  bool Inside(int col, int row) const {
    return col >= 1 && col <= width_ && row >= 1 && row <= height_;
  }
  // Blanks the other half of a wide character that the cell belongs to.
  void Unpair(int col, int row);
  // Mends the pair across the boundary left of `col` after cells were copied in.
  void MendBoundary(int col, int row);
  void PutCell(int col, int row, const Cell& cell);
  int width_;
  int height_;
  std::vector<Cell> cells_;
  Cell outside_;
};

}  // namespace ui
