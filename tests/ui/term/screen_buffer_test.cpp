// The cell buffer: clipping, UTF-8 and code page 437 text, saved areas, the 437 table.
#include "ui/term/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/scoped_ctype.h"
#include "ui/term/legacy_charset.h"

namespace ui {
namespace {

using testing::ScopedCtype;

TEST(ScreenBufferTest, StartsBlankInLightGreyOnBlack) {
  ScreenBuffer buffer(80, 25);
  EXPECT_EQ(buffer.Width(), 80);
  EXPECT_EQ(buffer.Height(), 25);
  EXPECT_EQ(buffer.At(1, 1), (Cell{U' ', 0x07}));
  EXPECT_EQ(buffer.At(80, 25), (Cell{U' ', 0x07}));
  EXPECT_EQ(buffer.RowText(25), std::string(80, ' '));
}

TEST(ScreenBufferTest, WritesOutsideAreIgnored) {
  ScreenBuffer buffer(10, 3);
  for (auto [col, row] :
       std::vector<std::pair<int, int>>{{0, 1}, {11, 1}, {1, 0}, {1, 4}, {-5, -5}})
    buffer.Put(col, row, U'X', 0x4F);
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(buffer.RowText(row), "          ");
  EXPECT_EQ(buffer.At(0, 0).ch, U' ');  // reading outside answers a blank
  EXPECT_EQ(buffer.At(11, 2).ch, U' ');
}

TEST(ScreenBufferTest, TextIsClippedAtTheEdges) {
  struct TextCase {
    int col;
    std::string text;
    int written;
    std::string row;
  };
  const std::vector<TextCase> cases = {
      {1, "hello", 5, "hello     "}, {8, "hello", 3, "       hel"}, {10, "ab", 1, "         a"},
      {11, "ab", 0, "          "},   {-1, "abcd", 2, "cd        "}, {3, "", 0, "          "},
  };
  for (const TextCase& c : cases) {
    ScreenBuffer buffer(10, 2);
    EXPECT_EQ(buffer.WriteText(c.col, 1, c.text, 0x1E), c.written)
        << "col " << c.col << " " << c.text;
    EXPECT_EQ(buffer.RowText(1), c.row) << "col " << c.col << " " << c.text;
  }
  ScreenBuffer buffer(10, 2);
  EXPECT_EQ(buffer.WriteText(1, 3, "below", 0x07), 0);
  EXPECT_EQ(buffer.WriteText(2, 2, "x", 0x1E), 1);
  EXPECT_EQ(buffer.At(2, 2), (Cell{U'x', 0x1E}));
}

TEST(ScreenBufferTest, Utf8AndInvalidBytesEachTakeOneCellInTheCLocale) {
  ScopedCtype c("C");
  struct DecodeCase {
    std::string text;
    std::u32string cells;
  };
  const std::vector<DecodeCase> cases = {
      {"caf\xc3\xa9", U"café"},
      {"\xe2\x94\x80\xf0\x9f\x98\x80", U"─\U0001F600"},
      {"a\xe9z", U"a\u0398z"},        // a Latin-1 byte shows as its code page 437 character
      {"\xb3\xc4", U"│─"},            // code page 437 frame bytes
      {"\xc3", U"├"},                 // truncated sequence
      {"\xc0\xaf", U"└»"},            // overlong slash
      {"\xed\xa0\x80", U"φá\u00C7"},  // encoded surrogate
      {"\t\x1b\x7f", U"○←⌂"},         // controls show as PC graphics, never reach a terminal
  };
  for (const DecodeCase& c : cases) {
    ScreenBuffer buffer(10, 1);
    int written = buffer.WriteText(1, 1, c.text, 0x07);
    ASSERT_EQ(written, static_cast<int>(c.cells.size())) << "text bytes: " << c.text.size();
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(buffer.At(static_cast<int>(i) + 1, 1).ch, c.cells[i]) << "cell " << i;
  }
  ScreenBuffer buffer(3, 1);
  buffer.Put(1, 1, U'\u009B', 0x07);  // C1 control introducer
  EXPECT_EQ(buffer.At(1, 1).ch, U'\uFFFD');
}

TEST(ScreenBufferTest, FillIsClippedAndSaveRestoresExactly) {
  ScreenBuffer buffer(6, 4);
  buffer.WriteText(1, 1, "abcdef", 0x07);
  buffer.WriteText(1, 2, "ghijkl", 0x17);
  SavedArea saved = buffer.Save({2, 1, 4, 2});
  ASSERT_EQ(saved.cells.size(), 6u);
  buffer.Fill({0, 0, 3, 9}, U'#', 0x70);
  EXPECT_EQ(buffer.RowText(1), "###def");
  EXPECT_EQ(buffer.RowText(4), "###   ");
  buffer.Restore(saved);
  EXPECT_EQ(buffer.RowText(1), "#bcdef");
  EXPECT_EQ(buffer.RowText(2), "#hijkl");
  EXPECT_EQ(buffer.At(2, 2).attr, 0x17);

  // an area partly outside keeps its shape and puts back only what lies inside
  SavedArea edge = buffer.Save({5, 3, 8, 5});
  EXPECT_EQ(edge.cells.size(), 12u);
  buffer.Fill({1, 1, 6, 4}, U'.', 0x07);
  buffer.Restore(edge);
  EXPECT_EQ(buffer.RowText(3), "....  ");
  // a saved area whose cells do not match its rectangle is refused
  SavedArea broken{{1, 1, 2, 2}, {Cell{U'X', 0x07}}, {}};
  buffer.Restore(broken);
  EXPECT_EQ(buffer.At(1, 1).ch, U'.');
}

TEST(ScreenBufferTest, ResizeClearsToTheNewSize) {
  ScreenBuffer buffer(4, 2);
  buffer.WriteText(1, 1, "abcd", 0x4F);
  buffer.Resize(6, 3);
  EXPECT_EQ(buffer.Width(), 6);
  EXPECT_EQ(buffer.Height(), 3);
  EXPECT_EQ(buffer.At(1, 1), (Cell{U' ', 0x07}));
  buffer.Put(6, 3, U'z', 0x07);
  EXPECT_EQ(buffer.RowText(3), "     z");
}

// The text of a row cell by cell with its marks: a wide character's right half shows as '+'.
std::string Cells(const ScreenBuffer& buffer, int row) {
  std::string out;
  for (int col = 1; col <= buffer.Width(); ++col) {
    const Cell& cell = buffer.At(col, row);
    if (cell.span == 0) {
      out += '+';
      continue;
    }
    AppendUtf8(out, cell.ch);
    for (char32_t mark : cell.marks)
      if (mark != 0) AppendUtf8(out, mark);
  }
  return out;
}

class WideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!utf8_.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  ScopedCtype utf8_{"C.UTF-8"};
};

TEST_F(WideTextTest, WideCharactersTakeTwoCellsAndMarksNone) {
  struct WidthCase {
    std::string text;
    int cells;
    std::string row;  // the cells written from column 1 of a 10-column row
  };
  const std::vector<WidthCase> cases = {
      {"日本語.txt", 10, "日+本+語+.txt"},
      {"a\xf0\x9f\x98\x80z", 4, "a\U0001F600+z      "},
      {"e\xcc\x81t\xc3\xa9", 3, "e\u0301t\u00e9       "},  // e + combining acute, then é
      {"\xcc\x81x", 2, " \u0301x        "},                // a mark with nothing to sit on
      {"a\xe2\x80\x8b\xe2\x80\x8d\xef\xbb\xbf"
       "b",
       2, "ab        "},  // zero-width space, joiner, BOM
      {"\xe2\x80\xae"
       "abc",
       3, "abc       "},                        // a direction override is dropped
      {"\xe9\x97", 2, "\u0398\u00F9        "},  // invalid bytes: one cell each
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(TextCells(c.text), c.cells) << c.text;
    ScreenBuffer buffer(10, 1);
    EXPECT_EQ(buffer.WriteText(1, 1, c.text, 0x07), std::min(c.cells, 10)) << c.text;
    EXPECT_EQ(Cells(buffer, 1), c.row) << c.text;
  }
  ScreenBuffer buffer(6, 1);
  buffer.WriteText(1, 1, "e\xcc\x81\xcc\xa3\xcc\x84x", 0x07);  // three marks: two are kept
  EXPECT_EQ(buffer.At(1, 1).marks, (std::array<char32_t, 2>{U'\u0301', U'\u0323'}));
  EXPECT_EQ(buffer.RowText(1), "e\xcc\x81\xcc\xa3x    ");
  EXPECT_EQ(buffer.At(2, 1).ch, U'x');
}

TEST_F(WideTextTest, EdgesNeverLeaveHalfAWideCharacter) {
  struct EdgeCase {
    int col;
    std::string text;
    int written;
    std::string row;
  };
  const std::vector<EdgeCase> cases = {
      {5, "日本", 2, "....日+"},  // the second one has no room: its cell is blank
      {4, "日本", 3, "...日+ "},
      {0, "日本", 3, " 本+..."},  // the first one's left half is cut off
      {-1, "日本", 2, "本+...."},
      {6, "x日", 1, ".....x"},
  };
  for (const EdgeCase& c : cases) {
    ScreenBuffer buffer(6, 1);
    buffer.WriteText(1, 1, "......", 0x07);
    EXPECT_EQ(buffer.WriteText(c.col, 1, c.text, 0x07), c.written) << c.col << " " << c.text;
    EXPECT_EQ(Cells(buffer, 1), c.row) << c.col << " " << c.text;
  }
  // cutting a text for a window: whole characters only, from the front or the back
  const std::string name = "ab日本c";
  const std::vector<std::pair<int, std::string>> prefixes = {
      {0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab日"}, {5, "ab日"}, {7, "ab日本c"}, {9, "ab日本c"}};
  for (const auto& [cells, text] : prefixes)
    EXPECT_EQ(name.substr(0, PrefixBytes(name, cells)), text) << cells;
  const std::vector<std::pair<int, std::string>> suffixes = {
      {0, ""}, {1, "c"}, {2, "c"}, {3, "本c"}, {4, "本c"}, {5, "日本c"}, {8, "ab日本c"}};
  for (const auto& [cells, text] : suffixes)
    EXPECT_EQ(name.substr(SuffixStart(name, cells)), text) << cells;
  // a mark is never kept without the character it belongs to
  EXPECT_EQ(std::string("xe\xcc\x81").substr(0, PrefixBytes("xe\xcc\x81", 2)), "xe\xcc\x81");
  EXPECT_EQ(std::string("e\xcc\x81y").substr(SuffixStart("e\xcc\x81y", 1)), "y");
}

TEST_F(WideTextTest, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  ScreenBuffer buffer(8, 1);
  buffer.WriteText(1, 1, "日本語", 0x1E);
  buffer.Put(2, 1, U'x', 0x07);  // the right half of 日
  EXPECT_EQ(Cells(buffer, 1), " x本+語+  ");
  EXPECT_EQ(buffer.At(1, 1), (Cell{U' ', 0x1E}));
  buffer.Put(3, 1, U'y', 0x07);  // the left half of 本
  EXPECT_EQ(Cells(buffer, 1), " xy 語+  ");
  buffer.Put(4, 1, U'界', 0x07);  // a wide one over a blank and the left half of 語
  EXPECT_EQ(Cells(buffer, 1), " xy界+   ");
  buffer.Put(8, 1, U'界', 0x07);  // no room at the right edge
  EXPECT_EQ(buffer.At(8, 1), (Cell{U' ', 0x07}));
  buffer.SetAttr(5, 1, 0x70);  // a shadow keeps the character
  EXPECT_EQ(buffer.At(4, 1).ch, U'界');
  EXPECT_EQ(buffer.At(5, 1).span, 0);

  // a saved area put back never leaves half a wide character at its sides
  ScreenBuffer screen(8, 2);
  screen.WriteText(1, 1, "日本語x", 0x07);
  SavedArea saved = screen.Save({2, 1, 5, 1});  // from the right half of 日 to the left of 語
  screen.WriteText(1, 1, "abcdefgh", 0x07);
  screen.Restore(saved);
  EXPECT_EQ(Cells(screen, 1), "a 本+ fgh");
  screen.WriteText(1, 2, "ab日cd", 0x07);
  SavedArea plain = screen.Save({1, 2, 3, 2});
  screen.Restore(plain);  // an unchanged neighbour keeps its pair
  EXPECT_EQ(Cells(screen, 2), "ab日+cd  ");
}

TEST(LegacyCharsetTest, TheCLocaleGetsAsciiAndLineDrawing) {
  ScopedCtype c("C");
  using Kind = LegacyGlyph::Kind;
  struct GlyphCase {
    char32_t ch;
    Kind kind;
    char32_t shown;
  };
  const std::vector<GlyphCase> cases = {
      {U'A', Kind::Char, U'A'},        {U'~', Kind::Char, U'~'},
      {U'─', Kind::LineDrawing, U'q'}, {U'═', Kind::LineDrawing, U'q'},
      {U'║', Kind::LineDrawing, U'x'}, {U'╔', Kind::LineDrawing, U'l'},
      {U'╝', Kind::LineDrawing, U'j'}, {U'╘', Kind::LineDrawing, U'm'},
      {U'╖', Kind::LineDrawing, U'k'}, {U'┼', Kind::LineDrawing, U'n'},
      {U'▒', Kind::LineDrawing, U'a'}, {U'■', Kind::LineDrawing, U'0'},
      {U'♦', Kind::LineDrawing, U'`'}, {U'°', Kind::LineDrawing, U'f'},
      {U'√', Kind::Char, U'*'},        {U'\u00A0', Kind::Char, U' '},
      {U'é', Kind::Char, U'?'},        {U'日', Kind::Char, U'?'},
      {U'\uFFFD', Kind::Char, U'?'},
  };
  for (const GlyphCase& c : cases) {
    const LegacyGlyph glyph = LegacyGlyphFor(c.ch, 1);
    EXPECT_EQ(glyph.kind, c.kind) << "U+" << std::hex << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(glyph.ch, c.shown) << "U+" << std::hex << static_cast<uint32_t>(c.ch);
  }
  // every code page 437 character the screens can draw becomes plain ASCII or a letter
  // of the alternate set, never a byte the terminal cannot show
  for (int code = 0; code < 256; ++code) {
    const LegacyGlyph glyph = LegacyGlyphFor(Cp437ToUnicode(static_cast<uint8_t>(code)), 1);
    EXPECT_TRUE(glyph.ch >= 0x20 && glyph.ch < 0x7F) << "code " << code;
  }
}

TEST(LegacyCharsetTest, ALocaleThatHasTheCharacterGetsItAsItIs) {
  ScopedCtype utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(LegacyGlyphFor(U'é', 1).ch, U'é');
  EXPECT_EQ(LegacyGlyphFor(U'─', 1).kind, LegacyGlyph::Kind::Char);
  EXPECT_EQ(LegacyGlyphFor(U'日', 2).ch, U'日');
  EXPECT_EQ(LegacyGlyphFor(U'日', 1).ch, U'?');  // it would take two columns, not one
}

TEST(Cp437Test, NamedCharactersMapToTheirUnicodeForms) {
  const std::vector<std::pair<uint8_t, char32_t>> cases = {
      {0, U' '},    {4, U'♦'},    {7, U'•'},    {15, U'☼'},   {0x41, U'A'},      {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xB3, U'│'},      {0xBA, U'║'},
      {0xBB, U'╗'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDA, U'┌'},      {0xD9, U'┘'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xFB, U'√'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (auto [code, ch] : cases) EXPECT_EQ(Cp437ToUnicode(code), ch) << "code " << int(code);
  // every code shows as a different character (0 and 32 both as blanks)
  std::vector<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ch), 0) << "code " << code;
    seen.push_back(ch);
  }
}

}  // namespace
}  // namespace ui
