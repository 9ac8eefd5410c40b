// What a terminal whose locale is not UTF-8 is sent for a cell: characters of its own
// character set, line drawing through its alternate character set, plain ASCII at worst.
#pragma once

#include <cstdint>

namespace ui {

struct LegacyGlyph {
  enum class Kind : uint8_t {
    Char,         // `ch` is a character of the locale's character set
    LineDrawing,  // `ch` is the VT100 alternate-charset letter (ncurses' ACS): 'q' for a line
  };
  Kind kind = Kind::Char;
  char32_t ch = U'?';
};

// The glyph for a cell's character taking `span` columns (1 or 2), in the current
// locale (LC_CTYPE). Never answers a character the locale cannot encode.
LegacyGlyph LegacyGlyphFor(char32_t ch, int span);

}  // namespace ui
