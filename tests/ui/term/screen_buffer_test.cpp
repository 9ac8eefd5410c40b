// The cell buffer: clipping, UTF-8 and code page 437 text, saved areas, the 437 table.
#include "ui/term/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
namespace {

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
  for (auto [col, row] : std::vector<std::pair<int, int>>{{0, 1}, {11, 1}, {1, 0}, {1, 4}, {-5, -5}})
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
      {1, "hello", 5, "hello     "},
      {8, "hello", 3, "       hel"},
      {10, "ab", 1, "         a"},
      {11, "ab", 0, "          "},
      {-1, "abcd", 2, "cd        "},
      {3, "", 0, "          "},
  };
  for (const TextCase& c : cases) {
    ScreenBuffer buffer(10, 2);
    EXPECT_EQ(buffer.WriteText(c.col, 1, c.text, 0x1E), c.written) << "col " << c.col << " " << c.text;
    EXPECT_EQ(buffer.RowText(1), c.row) << "col " << c.col << " " << c.text;
  }
  ScreenBuffer buffer(10, 2);
  EXPECT_EQ(buffer.WriteText(1, 3, "below", 0x07), 0);
  EXPECT_EQ(buffer.WriteText(2, 2, "x", 0x1E), 1);
  EXPECT_EQ(buffer.At(2, 2), (Cell{U'x', 0x1E}));
}

TEST(ScreenBufferTest, Utf8AndInvalidBytesEachTakeOneCell) {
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
  SavedArea broken{{1, 1, 2, 2}, {Cell{U'X', 0x07}}};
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

TEST(Cp437Test, NamedCharactersMapToTheirUnicodeForms) {
  const std::vector<std::pair<uint8_t, char32_t>> cases = {
      {0, U' '},       {4, U'♦'},       {7, U'•'},        {15, U'☼'},      {0x41, U'A'},
      {0x7F, U'⌂'},    {0x80, U'Ç'},    {0xB0, U'░'},     {0xB1, U'▒'},    {0xB2, U'▓'},
      {0xB3, U'│'},    {0xBA, U'║'},    {0xBB, U'╗'},     {0xC4, U'─'},    {0xC9, U'╔'},
      {0xCD, U'═'},    {0xDA, U'┌'},    {0xD9, U'┘'},     {0xDB, U'█'},    {0xE1, U'ß'},
      {0xFB, U'√'},    {0xFE, U'■'},    {0xFF, U'\u00A0'},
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
