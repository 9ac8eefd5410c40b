// The language source file: its lines, its integers and how a message line reads.
#include "msg/msg_source.h"

#include <cstdint>
#include <limits>

#include "platform/utf8.h"

namespace {

constexpr size_t kMaxLineLength = 255;

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits of one base; hexadecimal may fill all 32 bits (FFFFFFFF reads as -1), decimal
// must fit the signed range.
std::optional<int64_t> ParseDigits(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value >
        (base == 16 ? int64_t{0xFFFFFFFF} : int64_t{std::numeric_limits<int32_t>::max()} + 1)) {
      return std::nullopt;
    }
  }
  if (base == 16) value = static_cast<int32_t>(static_cast<uint32_t>(value));
  return value;
}

}  // namespace

std::string_view TrimmedMsgText(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> SplitMsgSourceLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = contents.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    size_t length = end - start;
    if (length > 0 && contents[start + length - 1] == '\r') --length;
    lines.emplace_back(contents, start, length);
    start = end + 1;
  }
  return lines;
}

std::optional<int32_t> ParseMsgInteger(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  std::optional<int64_t> value;
  if (!word.empty() && word.front() == '$') {
    value = ParseDigits(word.substr(1), 16);
  } else if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    value = ParseDigits(word.substr(2), 16);
  } else if (!word.empty() && (word.back() == 'h' || word.back() == 'H')) {
    value = ParseDigits(word.substr(0, word.size() - 1), 16);
  } else {
    value = ParseDigits(word, 10);
  }
  if (!value) return std::nullopt;
  const int64_t signedValue = negative ? -*value : *value;
  if (signedValue < std::numeric_limits<int32_t>::min() ||
      signedValue > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(signedValue);
}

MsgSourceLine ParseMsgSourceLine(std::string_view rawLine) {
  MsgSourceLine line;
  // The cut never leaves the first bytes of a character at the end.
  const std::string_view trimmed = TrimmedMsgText(utf8::CutToBytes(rawLine, kMaxLineLength));
  // Only the blank separates words; a tab belongs to the word.
  const std::string_view firstWord = trimmed.substr(0, trimmed.find(' '));
  const std::optional<int32_t> number = ParseMsgInteger(firstWord);
  if (!number) return line;
  line.isMessage = true;
  line.number = *number;
  const size_t quote = trimmed.find('\'');
  if (quote == std::string_view::npos) {
    line.text = trimmed;
    // Nothing but the number: the line ends where its text should begin.
    line.cutShort = trimmed.size() == firstWord.size();
  } else {
    std::string_view text = trimmed.substr(quote + 1);
    if (!text.empty() && text.back() == '\'') text.remove_suffix(1);
    line.text = text;
    // The closing apostrophe is looked for on the whole line: one that only the length
    // limit cut off is no text cut short.
    const std::string_view whole = TrimmedMsgText(rawLine).substr(quote + 1);
    line.cutShort = whole.empty() || whole.back() != '\'';
  }
  return line;
}
