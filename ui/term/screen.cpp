// The cell buffer: clipped writes, UTF-8 text, saved and restored areas.
#include "ui/term/screen.h"

#include <algorithm>
#include <cwchar>

#include "platform/locale.h"
#include "platform/utf8.h"

namespace ui {

namespace {

// Control characters never reach a cell: C0 controls and DEL show as their PC graphic
// characters, C1 controls as the replacement character.
char32_t Printable(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return Cp437ToUnicode(static_cast<uint8_t>(ch));
  if (ch >= 0x80 && ch < 0xA0) return U'\uFFFD';
  return ch;
}

// A byte sequence that is not UTF-8, read in the locale's own multibyte character set
// (a Latin-1 or EUC name on a system set up for one); 0 when that is UTF-8 too, or
// the bytes mean nothing there either.
int DecodeLocale(std::string_view text, size_t pos, char32_t& out) {
  if (platform::LocaleIsUtf8()) return 0;
  std::mbstate_t state{};
  wchar_t wide = 0;
  const size_t length = std::mbrtowc(&wide, text.data() + pos, text.size() - pos, &state);
  if (length == 0 || length > text.size() - pos) return 0;
  out = static_cast<char32_t>(wide);
  return static_cast<int>(length);
}

// The next character of a text as it will be shown; answers the bytes it took.
int NextChar(std::string_view text, size_t pos, char32_t& out) {
  int length = static_cast<int>(utf8::Decode(text.substr(pos), out));
  if (length == 0) length = DecodeLocale(text, pos, out);
  if (length == 0) {
    out = Cp437ToUnicode(static_cast<uint8_t>(text[pos]));
    length = 1;
  }
  out = Printable(out);
  return length;
}

// One thing that takes cells: a character with the marks that combine with it.
struct Glyph {
  Cell cell;
  int cells = 0;  // 0 (nothing to show), 1 or 2
};

// Reads the glyph at text[pos] and moves pos past it and past the marks and hidden
// characters that follow. A mark with nothing before it combines with a blank.
Glyph NextGlyph(std::string_view text, size_t& pos) {
  Glyph glyph;
  char32_t ch;
  pos += NextChar(text, pos, ch);
  const utf8::CharFit fit = utf8::FitOf(ch);
  if (fit == utf8::CharFit::Hidden) return glyph;
  size_t marks = 0;
  if (fit == utf8::CharFit::Mark) {
    glyph.cell.marks[marks++] = ch;
    ch = U' ';
  }
  glyph.cell.ch = ch;
  glyph.cells = fit == utf8::CharFit::Wide ? 2 : 1;
  glyph.cell.span = static_cast<uint8_t>(glyph.cells);
  while (pos < text.size()) {
    char32_t next;
    const int length = NextChar(text, pos, next);
    const utf8::CharFit nextFit = utf8::FitOf(next);
    if (nextFit != utf8::CharFit::Mark && nextFit != utf8::CharFit::Hidden) break;
    if (nextFit == utf8::CharFit::Mark && marks < glyph.cell.marks.size())
      glyph.cell.marks[marks++] = next;
    pos += static_cast<size_t>(length);
  }
  return glyph;
}

}  // namespace

int TextCells(std::string_view text) {
  int cells = 0;
  for (size_t pos = 0; pos < text.size();) cells += NextGlyph(text, pos).cells;
  return cells;
}

size_t PrefixBytes(std::string_view text, int cells) {
  size_t pos = 0;
  int used = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const Glyph glyph = NextGlyph(text, next);
    if (used + glyph.cells > cells) break;
    used += glyph.cells;
    pos = next;
  }
  return pos;
}

size_t SuffixStart(std::string_view text, int cells) {
  int excess = TextCells(text) - std::max(cells, 0);
  size_t pos = 0;
  while (excess > 0 && pos < text.size()) excess -= NextGlyph(text, pos).cells;
  // Hidden characters and marks left at the front would have nothing to stand on.
  while (pos < text.size()) {
    size_t next = pos;
    if (NextGlyph(text, next).cells != 0) break;
    pos = next;
  }
  return pos;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

ScreenBuffer::ScreenBuffer(int width, int height) : width_(0), height_(0) { Resize(width, height); }

void ScreenBuffer::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
}

const Cell& ScreenBuffer::At(int col, int row) const {
  if (!Inside(col, row)) return outside_;
  return cells_[static_cast<size_t>(row - 1) * width_ + (col - 1)];
}

void ScreenBuffer::Unpair(int col, int row) {
  const Cell& cell = CellAt(col, row);
  if (cell.span == 0 && col > 1) {
    Cell& lead = CellAt(col - 1, row);
    lead = Cell{U' ', lead.attr};
  } else if (cell.span == 2 && col < width_) {
    Cell& rest = CellAt(col + 1, row);
    rest = Cell{U' ', rest.attr};
  }
}

// A wide character that does not fit before the right edge shows as a blank.
void ScreenBuffer::PutCell(int col, int row, const Cell& cell) {
  if (!Inside(col, row)) return;
  Unpair(col, row);
  if (cell.span != 2) {
    CellAt(col, row) = cell;
    return;
  }
  if (col == width_) {
    CellAt(col, row) = Cell{U' ', cell.attr};
    return;
  }
  Unpair(col + 1, row);
  CellAt(col, row) = cell;
  CellAt(col + 1, row) = Cell{U' ', cell.attr, 0};
}

void ScreenBuffer::Put(int col, int row, char32_t ch, uint8_t attr) {
  if (!Inside(col, row)) return;
  ch = Printable(ch);
  Cell cell{ch, attr};
  switch (utf8::FitOf(ch)) {
    case utf8::CharFit::Hidden: cell.ch = U' '; break;
    case utf8::CharFit::Mark:
      cell.ch = U' ';
      cell.marks[0] = ch;
      break;
    case utf8::CharFit::Wide: cell.span = 2; break;
    case utf8::CharFit::Narrow: break;
  }
  PutCell(col, row, cell);
}

void ScreenBuffer::SetAttr(int col, int row, uint8_t attr) {
  if (Inside(col, row)) CellAt(col, row).attr = attr;
}

int ScreenBuffer::WriteText(int col, int row, std::string_view utf8, uint8_t attr) {
  int written = 0;
  size_t pos = 0;
  const bool rowInside = row >= 1 && row <= height_;
  while (pos < utf8.size() && col <= width_) {
    Glyph glyph = NextGlyph(utf8, pos);
    if (glyph.cells == 0) continue;
    glyph.cell.attr = attr;
    if (rowInside) {
      if (glyph.cells == 2 && col == 0) {
        PutCell(1, row, Cell{U' ', attr});  // its left half is cut off
        ++written;
      } else if (col >= 1) {
        PutCell(col, row, glyph.cell);
        written += col == width_ ? 1 : glyph.cells;
      }
    }
    col += glyph.cells;
  }
  return written;
}

void ScreenBuffer::Fill(const Rect& area, char32_t ch, uint8_t attr) {
  for (int row = std::max(area.y1, 1); row <= std::min(area.y2, height_); ++row)
    for (int col = std::max(area.x1, 1); col <= std::min(area.x2, width_); ++col)
      Put(col, row, ch, attr);
}

// Cells of the area outside the buffer are kept as blanks so Restore puts back exactly
// the shape that was saved.
SavedArea ScreenBuffer::Save(const Rect& area) const {
  SavedArea saved{area, {}, {}};
  if (area.x2 < area.x1 || area.y2 < area.y1) return saved;
  saved.cells.reserve(static_cast<size_t>(area.Width()) * area.Height());
  for (int row = area.y1; row <= area.y2; ++row) {
    for (int col = area.x1; col <= area.x2; ++col) saved.cells.push_back(At(col, row));
    if (row < 1 || row > height_) continue;
    if (area.x1 > 1 && area.x1 <= width_ && At(area.x1, row).span == 0)
      saved.cutHalves.push_back({area.x1 - 1, row, At(area.x1 - 1, row)});
    if (area.x2 >= 1 && area.x2 < width_ && At(area.x2, row).span == 2)
      saved.cutHalves.push_back({area.x2 + 1, row, At(area.x2 + 1, row)});
  }
  return saved;
}

void ScreenBuffer::Restore(const SavedArea& saved) {
  const Rect& area = saved.area;
  if (area.x2 < area.x1 || area.y2 < area.y1) return;
  if (saved.cells.size() != static_cast<size_t>(area.Width()) * area.Height()) return;
  size_t i = 0;
  for (int row = area.y1; row <= area.y2; ++row) {
    for (int col = area.x1; col <= area.x2; ++col, ++i) {
      if (!Inside(col, row)) continue;
      CellAt(col, row) = saved.cells[i];
    }
    if (row < 1 || row > height_) continue;
    // The half outside that covering the area blanked comes back, unless something else
    // was drawn there meanwhile.
    for (const SavedArea::Half& half : saved.cutHalves) {
      if (half.row != row || !Inside(half.col, row)) continue;
      Cell& now = CellAt(half.col, row);
      if (now.ch == U' ' && now.span == 1 && now.attr == half.cell.attr) now = half.cell;
    }
    // What lies beside the area may have changed meanwhile: no wide character may be
    // left with half of it inside and half outside.
    MendBoundary(std::max(area.x1, 1), row);
    MendBoundary(std::min(area.x2, width_) + 1, row);
  }
}

void ScreenBuffer::MendBoundary(int col, int row) {
  const bool leadLeft = col > 1 && col - 1 <= width_ && CellAt(col - 1, row).span == 2;
  const bool restRight = col <= width_ && col >= 1 && CellAt(col, row).span == 0;
  if (leadLeft && !restRight) CellAt(col - 1, row) = Cell{U' ', CellAt(col - 1, row).attr};
  if (restRight && !leadLeft) CellAt(col, row) = Cell{U' ', CellAt(col, row).attr};
}

std::string ScreenBuffer::RowText(int row) const {
  std::string text;
  if (row < 1 || row > height_) return text;
  for (int col = 1; col <= width_; ++col) {
    const Cell& cell = At(col, row);
    if (cell.span == 0) continue;
    AppendUtf8(text, cell.ch);
    for (char32_t mark : cell.marks)
      if (mark != 0) AppendUtf8(text, mark);
  }
  return text;
}

}  // namespace ui
