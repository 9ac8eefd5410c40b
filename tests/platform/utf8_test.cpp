// UTF-8 text: strict decoding, counting and cutting by characters, and the width classes.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <string_view>

namespace utf8 {
namespace {

// Shows bytes as \xNN where they are not printable ASCII, so a failing case names itself.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

TEST(Utf8Decode, FirstCharacterOfATable) {
  struct Case {
    std::string_view bytes;
    Sequence kind;
    size_t length;
    char32_t code;
  };
  const Case cases[] = {
      {"", Sequence::Invalid, 0, 0},
      {"A", Sequence::Valid, 1, U'A'},
      {std::string_view("\0", 1), Sequence::Valid, 1, 0},
      {"\x7F", Sequence::Valid, 1, 0x7F},
      {"\xC2\x80", Sequence::Valid, 2, 0x80},
      {"\xC3\xA4rz", Sequence::Valid, 2, 0xE4},  // only the first character is read
      {"\xDF\xBF", Sequence::Valid, 2, 0x7FF},
      {"\xE0\xA0\x80", Sequence::Valid, 3, 0x800},
      {"\xE2\x82\xAC", Sequence::Valid, 3, 0x20AC},
      {"\xED\x9F\xBF", Sequence::Valid, 3, 0xD7FF},
      {"\xEE\x80\x80", Sequence::Valid, 3, 0xE000},
      {"\xEF\xBF\xBF", Sequence::Valid, 3, 0xFFFF},
      {"\xF0\x90\x80\x80", Sequence::Valid, 4, 0x10000},
      {"\xF0\x9F\x98\x80", Sequence::Valid, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", Sequence::Valid, 4, 0x10FFFF},
      // overlong forms
      {"\xC0\x80", Sequence::Invalid, 0, 0},
      {"\xC1\xBF", Sequence::Invalid, 0, 0},
      {"\xE0\x80\xAF", Sequence::Invalid, 0, 0},
      {"\xE0\x9F\xBF", Sequence::Invalid, 0, 0},
      {"\xF0\x8F\xBF\xBF", Sequence::Invalid, 0, 0},
      // surrogates and beyond U+10FFFF
      {"\xED\xA0\x80", Sequence::Invalid, 0, 0},
      {"\xED\xBF\xBF", Sequence::Invalid, 0, 0},
      {"\xF4\x90\x80\x80", Sequence::Invalid, 0, 0},
      {"\xF5\x80\x80\x80", Sequence::Invalid, 0, 0},
      {"\xFF", Sequence::Invalid, 0, 0},
      // a continuation byte with no lead, a lead without its continuation
      {"\x80", Sequence::Invalid, 0, 0},
      {"\xBF\xBF", Sequence::Invalid, 0, 0},
      {"\xC3"
       "A",
       Sequence::Invalid, 0, 0},
      {"\xE2\x82"
       "A",
       Sequence::Invalid, 0, 0},
      {"\xF0\x9F\x98"
       "A",
       Sequence::Invalid, 0, 0},
      // cut off at the end of the text: more bytes may still come
      {"\xC3", Sequence::Truncated, 0, 0},
      {"\xE2", Sequence::Truncated, 0, 0},
      {"\xE2\x82", Sequence::Truncated, 0, 0},
      {"\xF0\x9F\x98", Sequence::Truncated, 0, 0},
      {"\xE0\x80", Sequence::Truncated, 0, 0},  // overlong, but only its last byte tells
  };
  for (const Case& c : cases) {
    const Decoded decoded = DecodeFirst(c.bytes);
    EXPECT_EQ(decoded.kind, c.kind) << Shown(c.bytes);
    EXPECT_EQ(decoded.length, c.length) << Shown(c.bytes);
    if (c.kind == Sequence::Valid) {
      EXPECT_EQ(decoded.code, c.code) << Shown(c.bytes);
    }

    char32_t code = U'?';
    EXPECT_EQ(Decode(c.bytes, code), c.length) << Shown(c.bytes);
    EXPECT_EQ(code, c.kind == Sequence::Valid ? c.code : U'?') << Shown(c.bytes);
  }
}

TEST(Utf8Count, CharactersAreCountedByTheirFirstBytes) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"M\xC3\xA4rz", 4},
      {"\xE4\xB8\xAD\xE6\x96\x87", 2},  // two wide characters
      {"e\xCC\x81", 2},                 // a letter and its combining accent
      {"\xF0\x9F\x98\x80", 1},
      {"a\x80"
       "b",
       2},  // a stray continuation byte belongs to the character before it
      {"\xC3"
       "b",
       2},  // a lead without its continuation counts on its own
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(CountChars(text), count) << Shown(text);
}

TEST(Utf8Cut, FirstCharactersNeverEndInsideOne) {
  struct Case {
    std::string_view text;
    size_t count;
    std::string_view first;
    std::string fitted;
  };
  const Case cases[] = {
      {"", 0, "", ""},
      {"", 2, "", "  "},
      {"abc", 0, "", ""},
      {"abc", 2, "ab", "ab"},
      {"abc", 5, "abc", "abc  "},
      {"M\xC3\xA4rz", 2, "M\xC3\xA4", "M\xC3\xA4"},
      {"M\xC3\xA4rz", 3, "M\xC3\xA4r", "M\xC3\xA4r"},
      {"M\xC3\xA4rz", 6, "M\xC3\xA4rz", "M\xC3\xA4rz  "},
      {"\xE4\xB8\xAD\xE6\x96\x87", 1, "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"\xF0\x9F\x98\x80!", 1, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"e\xCC\x81x", 1, "e", "e"},  // counted by code points: the accent is a character
      {"e\xCC\x81x", 2, "e\xCC\x81", "e\xCC\x81"},
      {"\x80\x80"
       "ab",
       1,
       "\x80\x80"
       "a",
       "\x80\x80"
       "a"},  // leading strays go with the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstChars(c.text, c.count), c.first) << Shown(c.text) << " " << c.count;
    EXPECT_EQ(FitChars(c.text, c.count), c.fitted) << Shown(c.text) << " " << c.count;
  }
}

TEST(Utf8Cut, ToBytesBacksOffToTheStartOfACutCharacter) {
  struct Case {
    std::string_view text;
    size_t maxBytes;
    std::string_view kept;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"abc", 0, ""},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"M\xC3\xA4rz", 1, "M"},
      {"M\xC3\xA4rz", 2, "M"},  // inside the two bytes of the a-umlaut
      {"M\xC3\xA4rz", 3, "M\xC3\xA4"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"\xC3\xA4", 2, "\xC3\xA4"},  // a text that fits is never shortened, whatever its end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToBytes(c.text, c.maxBytes), c.kept) << Shown(c.text) << " " << c.maxBytes;
  }
}

TEST(Utf8Cut, NextCharacterStepsOverContinuationBytes) {
  struct Case {
    std::string_view text;
    size_t pos;
    size_t next;
  };
  const Case cases[] = {
      {"ab", 0, 1},
      {"ab", 1, 2},
      {"a\xC3\xA4"
       "b",
       1, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xE2\x82", 0, 2},
      {"\x80\x80"
       "a",
       0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextChar(c.text, c.pos), c.next) << Shown(c.text) << " " << c.pos;
}

// A character-set locale (LC_CTYPE) for this thread for the length of a test, and back
// afterwards.
class ScopedCtype {
 public:
  explicit ScopedCtype(const char* name)
      : locale_(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
    if (locale_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(locale_);
  }
  ~ScopedCtype() {
    if (locale_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ScopedCtype(const ScopedCtype&) = delete;
  ScopedCtype& operator=(const ScopedCtype&) = delete;
  // False when the system has no such locale; the test is then skipped.
  bool Ok() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

TEST(Utf8Width, CharactersSitInCellsByTheLocalesWidths) {
  ScopedCtype utf8Locale("C.UTF-8");
  if (!utf8Locale.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::pair<char32_t, CharFit> cases[] = {
      {U'A', CharFit::Narrow},   {0, CharFit::Narrow},       {0xE4, CharFit::Narrow},
      {0x4E2D, CharFit::Wide},   {0xFF21, CharFit::Wide},    {0x1F600, CharFit::Wide},
      {0x0301, CharFit::Mark},   {0x20DD, CharFit::Mark},    {0x200B, CharFit::Hidden},
      {0x200D, CharFit::Hidden}, {0x202E, CharFit::Hidden},  {0xFE0F, CharFit::Hidden},
      {0xFEFF, CharFit::Hidden}, {0xE0001, CharFit::Hidden}, {0x0378, CharFit::Narrow},
  };
  for (const auto& [ch, fit] : cases) {
    EXPECT_EQ(FitOf(ch), fit) << std::hex << static_cast<uint32_t>(ch);
  }
}

TEST(Utf8Width, ASingleByteLocaleShowsEveryVisibleCharacterInOneCell) {
  ScopedCtype plain("C");
  ASSERT_TRUE(plain.Ok());
  EXPECT_EQ(FitOf(U'A'), CharFit::Narrow);
  EXPECT_EQ(FitOf(0x4E2D), CharFit::Narrow);  // the locale cannot show it: one replacement
  EXPECT_EQ(FitOf(0x200B), CharFit::Hidden);  // left out whatever the locale
}

}  // namespace
}  // namespace utf8
