// The cell buffer: clipped writes, UTF-8 text, saved and restored areas.
#include "ui/term/screen.h"

#include <algorithm>

namespace ui {

namespace {

// Decodes one UTF-8 character at text[pos]; answers its length, or 0 when the bytes
// there are not a valid, shortest-form encoding of a Unicode scalar value.
int DecodeUtf8(std::string_view text, size_t pos, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  int length;
  char32_t value;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return 0;
  out = value;
  return length;
}

// Control characters never reach a cell: C0 controls and DEL show as their PC graphic
// characters, C1 controls as the replacement character.
char32_t Printable(char32_t ch) {
  if (ch < 0x20 || ch == 0x7F) return Cp437ToUnicode(static_cast<uint8_t>(ch));
  if (ch >= 0x80 && ch < 0xA0) return U'\uFFFD';
  return ch;
}

}  // namespace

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

ScreenBuffer::ScreenBuffer(int width, int height) : width_(0), height_(0) {
  Resize(width, height);
}

void ScreenBuffer::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  cells_.assign(static_cast<size_t>(width_) * height_, Cell{});
}

const Cell& ScreenBuffer::At(int col, int row) const {
  if (col < 1 || col > width_ || row < 1 || row > height_) return outside_;
  return cells_[static_cast<size_t>(row - 1) * width_ + (col - 1)];
}

void ScreenBuffer::Put(int col, int row, char32_t ch, uint8_t attr) {
  if (col < 1 || col > width_ || row < 1 || row > height_) return;
  cells_[static_cast<size_t>(row - 1) * width_ + (col - 1)] = Cell{Printable(ch), attr};
}

int ScreenBuffer::WriteText(int col, int row, std::string_view utf8, uint8_t attr) {
  int written = 0;
  size_t pos = 0;
  while (pos < utf8.size() && col <= width_) {
    char32_t ch;
    int length = DecodeUtf8(utf8, pos, ch);
    if (length == 0) {
      ch = Cp437ToUnicode(static_cast<uint8_t>(utf8[pos]));
      length = 1;
    }
    pos += length;
    if (col >= 1 && row >= 1 && row <= height_) {
      Put(col, row, ch, attr);
      ++written;
    }
    ++col;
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
  SavedArea saved{area, {}};
  if (area.x2 < area.x1 || area.y2 < area.y1) return saved;
  saved.cells.reserve(static_cast<size_t>(area.Width()) * area.Height());
  for (int row = area.y1; row <= area.y2; ++row)
    for (int col = area.x1; col <= area.x2; ++col) saved.cells.push_back(At(col, row));
  return saved;
}

void ScreenBuffer::Restore(const SavedArea& saved) {
  const Rect& area = saved.area;
  if (area.x2 < area.x1 || area.y2 < area.y1) return;
  if (saved.cells.size() != static_cast<size_t>(area.Width()) * area.Height()) return;
  size_t i = 0;
  for (int row = area.y1; row <= area.y2; ++row) {
    for (int col = area.x1; col <= area.x2; ++col, ++i) {
      if (col < 1 || col > width_ || row < 1 || row > height_) continue;
      cells_[static_cast<size_t>(row - 1) * width_ + (col - 1)] = saved.cells[i];
    }
  }
}

std::string ScreenBuffer::RowText(int row) const {
  std::string text;
  if (row < 1 || row > height_) return text;
  for (int col = 1; col <= width_; ++col) AppendUtf8(text, At(col, row).ch);
  return text;
}

}  // namespace ui
