// The language source file (ENGLISH.MSG): its lines, its integers and how a message line reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The source file's lines, without their line ends (ParseMsgSourceLine cuts them after 255
// bytes). The file is UTF-8; a byte-order mark that some editors put in front is not
// part of the first line.
std::vector<std::string> SplitMsgSourceLines(const std::string& contents);

// A text without the blanks and control characters (codes up to 32) at its ends.
std::string_view TrimmedMsgText(std::string_view text);

// How a language source line reads.
struct MsgSourceLine {
  bool isMessage = false;  // the first word is an integer
  int32_t number = 0;
  std::string text;
  // A message line whose text is cut short: an opening apostrophe without a closing one
  // at the end of the line (before the cut after 255 bytes, which never splits a UTF-8
  // character), or nothing after the number.
  bool cutShort = false;
};
MsgSourceLine ParseMsgSourceLine(std::string_view rawLine);
// The integer forms of the language file: decimal with an optional sign, and
// hexadecimal marked by a leading "$", a leading "0x" or a trailing "h".
std::optional<int32_t> ParseMsgInteger(std::string_view word);
