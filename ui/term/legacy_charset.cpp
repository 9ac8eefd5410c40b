// Cells for a terminal that is not UTF-8: its own character set first, then the
// alternate character set for frames, shades and a few symbols, then ASCII look-alikes.
#include "ui/term/legacy_charset.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cwchar>
#include <iterator>

namespace ui {

namespace {

struct Substitute {
  char32_t ch;
  char32_t shownAs;
};

// Box drawing, shades and symbols by the alternate-charset letter of the same shape:
// double and heavy lines become single ones, which every such terminal has.
constexpr Substitute kLineDrawing[] = {
    {U'\u00A3', U'}'}, {U'\u00B0', U'f'}, {U'\u00B1', U'g'}, {U'\u00B7', U'~'}, {U'\u03C0', U'{'},
    {U'\u2022', U'~'}, {U'\u2190', U','}, {U'\u2191', U'-'}, {U'\u2192', U'+'}, {U'\u2193', U'.'},
    {U'\u2219', U'~'}, {U'\u2260', U'|'}, {U'\u2264', U'y'}, {U'\u2265', U'z'}, {U'\u2500', U'q'},
    {U'\u2501', U'q'}, {U'\u2502', U'x'}, {U'\u2503', U'x'}, {U'\u250C', U'l'}, {U'\u250F', U'l'},
    {U'\u2510', U'k'}, {U'\u2513', U'k'}, {U'\u2514', U'm'}, {U'\u2517', U'm'}, {U'\u2518', U'j'},
    {U'\u251B', U'j'}, {U'\u251C', U't'}, {U'\u2524', U'u'}, {U'\u252C', U'w'}, {U'\u2534', U'v'},
    {U'\u253C', U'n'}, {U'\u2550', U'q'}, {U'\u2551', U'x'}, {U'\u2552', U'l'}, {U'\u2553', U'l'},
    {U'\u2554', U'l'}, {U'\u2555', U'k'}, {U'\u2556', U'k'}, {U'\u2557', U'k'}, {U'\u2558', U'm'},
    {U'\u2559', U'm'}, {U'\u255A', U'm'}, {U'\u255B', U'j'}, {U'\u255C', U'j'}, {U'\u255D', U'j'},
    {U'\u255E', U't'}, {U'\u255F', U't'}, {U'\u2560', U't'}, {U'\u2561', U'u'}, {U'\u2562', U'u'},
    {U'\u2563', U'u'}, {U'\u2564', U'w'}, {U'\u2565', U'w'}, {U'\u2566', U'w'}, {U'\u2567', U'v'},
    {U'\u2568', U'v'}, {U'\u2569', U'v'}, {U'\u256A', U'n'}, {U'\u256B', U'n'}, {U'\u256C', U'n'},
    {U'\u256D', U'l'}, {U'\u256E', U'k'}, {U'\u256F', U'j'}, {U'\u2570', U'm'}, {U'\u2580', U'0'},
    {U'\u2584', U'0'}, {U'\u2588', U'0'}, {U'\u258C', U'0'}, {U'\u2590', U'0'}, {U'\u2591', U'a'},
    {U'\u2592', U'a'}, {U'\u2593', U'0'}, {U'\u25A0', U'0'}, {U'\u25B2', U'-'}, {U'\u25BA', U'+'},
    {U'\u25BC', U'.'}, {U'\u25C4', U','}, {U'\u25C6', U'`'}, {U'\u2666', U'`'},
};

// Plain ASCII for marks and punctuation the alternate character set lacks.
constexpr Substitute kAscii[] = {
    {U'\u00A0', U' '},  {U'\u00AB', U'<'},  {U'\u00BB', U'>'}, {U'\u2013', U'-'}, {U'\u2014', U'-'},
    {U'\u2018', U'\''}, {U'\u2019', U'\''}, {U'\u201C', U'"'}, {U'\u201D', U'"'}, {U'\u2026', U'.'},
    {U'\u221A', U'*'},  {U'\u263C', U'*'},  {U'\uFFFD', U'?'},
};

template <size_t N>
constexpr bool Sorted(const Substitute (&table)[N]) {
  return std::is_sorted(std::begin(table), std::end(table),
                        [](const Substitute& a, const Substitute& b) { return a.ch < b.ch; });
}
static_assert(Sorted(kLineDrawing) && Sorted(kAscii), "looked up by binary search");

template <size_t N>
const Substitute* Find(const Substitute (&table)[N], char32_t ch) {
  const Substitute* end = std::end(table);
  const Substitute* it = std::lower_bound(std::begin(table), end, ch,
                                          [](const Substitute& s, char32_t c) { return s.ch < c; });
  return it != end && it->ch == ch ? it : nullptr;
}

// The locale's character set has the character, and the terminal gives it `span` columns.
bool LocaleShows(char32_t ch, int span) {
  const auto wide = static_cast<wchar_t>(ch);
  if (wcwidth(wide) != span) return false;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, wide, &state) != static_cast<size_t>(-1);
}

}  // namespace

LegacyGlyph LegacyGlyphFor(char32_t ch, int span) {
  if (ch >= 0x20 && ch < 0x7F) return {LegacyGlyph::Kind::Char, ch};
  if (ch >= 0xA0 && LocaleShows(ch, span)) return {LegacyGlyph::Kind::Char, ch};
  if (const Substitute* line = Find(kLineDrawing, ch))
    return {LegacyGlyph::Kind::LineDrawing, line->shownAs};
  if (const Substitute* ascii = Find(kAscii, ch)) return {LegacyGlyph::Kind::Char, ascii->shownAs};
  return {LegacyGlyph::Kind::Char, U'?'};
}

}  // namespace ui
