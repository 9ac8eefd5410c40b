// UTF-8 text: strict decoding, the cells a character takes, and cuts that never split a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

// What the bytes at the start of a text hold.
enum class Sequence : uint8_t {
  Valid,      // one well-formed character
  Invalid,    // not the start of one
  Truncated,  // the text ends inside a character that may still turn out well-formed or not
};

struct Decoded {
  Sequence kind = Sequence::Invalid;
  size_t length = 0;  // bytes of a Valid character, 0 otherwise
  char32_t code = 0;  // its code point
};

// The character at the start of `text`, strictly: shortest form only, no surrogates,
// nothing above U+10FFFF. Truncated when the text ends before the character does and
// every byte up to its end is a continuation byte; an empty text is Invalid.
Decoded DecodeFirst(std::string_view text);
// The length of the well-formed character at the start of `text` (0 when there is none,
// also when it is cut off); `code` gets its code point.
size_t Decode(std::string_view text, char32_t& code);

// Whether a byte continues a character (10xxxxxx). Counting and cutting below take every
// other byte as the first of a character, so a stray byte counts as one.
constexpr bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The number of characters of a text.
size_t CountChars(std::string_view text);
// Where the character after the one that starts at `pos` starts (text.size() at the end).
size_t NextChar(std::string_view text, size_t pos);
// The first `count` characters of a text (all of it when it has no more).
std::string_view FirstChars(std::string_view text, size_t count);
// The first `count` characters of a text, padded with blanks to `count` characters.
std::string FitChars(std::string_view text, size_t count);
// The longest start of a text at most `maxBytes` long that does not end inside a
// character: when the text is longer, continuation bytes at the cut are left off with
// the bytes of their character before them.
std::string_view CutToBytes(std::string_view text, size_t maxBytes);

// How a character sits in the cells, by its width in the user's locale (LC_CTYPE):
// Hidden characters (zero-width spaces and joiners, direction and variation controls)
// take no cell and are not shown; a Mark combines with the character before it; a
// character the locale cannot show takes one cell, like a Narrow one.
enum class CharFit : uint8_t { Hidden, Mark, Narrow, Wide };
CharFit FitOf(char32_t ch);

}  // namespace utf8
