// UTF-8 decoding, character counts and cuts, and the width class of a character.
#include "platform/utf8.h"

#include <algorithm>
#include <cwchar>

namespace utf8 {

// Decodes UTF-8 strictly, and counts, cuts and pads text by character. DecodeFirst does the
// validation and Decode narrows its answer to a length; the counting and cutting functions look
// only at continuation bytes, so they also work on malformed text. FitOf sorts a code point by its
// cell width, which depends on the process's locale.
Decoded DecodeFirst(std::string_view text) {
  Decoded result;
  if (text.empty()) return result;
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length;
  char32_t value;
  if (lead < 0x80) {
    length = 1;
    value = lead;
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
    return result;
  }
  // The end of the text is checked before each byte: E2 82 is Truncated, but E2 41 is Invalid.
  for (size_t i = 1; i < length; ++i) {
    if (i >= text.size()) {
      result.kind = Sequence::Truncated;
      return result;
    }
    if (!IsContinuation(text[i])) return result;
    value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  // Two-byte forms need no check, as the leads C0 and C1 were refused above. E0 80 80 gives 0 and
  // is overlong; F4 90 80 80 gives 0x110000, past the last code point.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || surrogate || value > 0x10FFFF) return result;
  result.kind = Sequence::Valid;
  result.length = length;
  result.code = value;
  return result;
}

size_t Decode(std::string_view text, char32_t& code) {
  const Decoded decoded = DecodeFirst(text);
  if (decoded.kind != Sequence::Valid) return 0;
  code = decoded.code;
  return decoded.length;
}

size_t CountChars(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return !IsContinuation(byte); }));
}

size_t NextChar(std::string_view text, size_t pos) {
  size_t end = pos + 1;
  while (end < text.size() && IsContinuation(text[end])) ++end;
  return std::min(end, text.size());
}

std::string_view FirstChars(std::string_view text, size_t count) {
  size_t taken = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Stops at the first byte of the character after the last one wanted: for "éab" and 2, that is
    // "b" at byte 3.
    if (!IsContinuation(text[i]) && taken++ == count) return text.substr(0, i);
  }
  return text;
}

std::string FitChars(std::string_view text, size_t count) {
  const std::string_view kept = FirstChars(text, count);
  std::string result(kept);
  // The min keeps the unsigned subtraction from wrapping.
  result.append(count - std::min(count, CountChars(kept)), ' ');
  return result;
}

std::string_view CutToBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[maxBytes] exists because the text is longer. Cutting "aé" to 2 bytes lands on the second
  // byte of "é" and steps back to 1, leaving "a".
  size_t length = maxBytes;
  while (length > 0 && IsContinuation(text[length])) --length;
  return text.substr(0, length);
}

namespace {

// Characters that take no room and that terminals disagree about (some join or
// reorder around them): they are left out.
bool IsHidden(char32_t ch) {
  return ch == 0x061C || ch == 0x180E || (ch >= 0x200B && ch <= 0x200F) ||
         (ch >= 0x2028 && ch <= 0x202E) || (ch >= 0x2060 && ch <= 0x206F) ||
         (ch >= 0xFE00 && ch <= 0xFE0F) || ch == 0xFEFF || (ch >= 0xFFF9 && ch <= 0xFFFB) ||
         (ch >= 0xE0000 && ch <= 0xE0FFF);
}

}  // namespace

CharFit FitOf(char32_t ch) {
  if (IsHidden(ch)) return CharFit::Hidden;
  switch (wcwidth(static_cast<wchar_t>(ch))) {
    case 2: return CharFit::Wide;
    // wcwidth also gives 0 for the null character, which is no combining mark.
    case 0: return ch == 0 ? CharFit::Narrow : CharFit::Mark;
    default: return CharFit::Narrow;  // shown as one cell, a replacement where need be
  }
}

}  // namespace utf8
