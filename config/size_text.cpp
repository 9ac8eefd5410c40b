// Reading and writing file sizes with the k, M and G suffixes.
#include "config/size_text.h"

#include <array>
#include <charconv>

namespace {

struct Suffix {
  char letter;
  uint64_t factor;
};
constexpr std::array<Suffix, 3> kSuffixes = {
    {{'G', uint64_t{1} << 30}, {'M', uint64_t{1} << 20}, {'K', uint64_t{1} << 10}}};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool ParseSize(std::string_view text, uint64_t& bytes) {
  text = Trimmed(text);
  uint64_t factor = 1;
  if (!text.empty()) {
    const char last = static_cast<char>(text.back() & ~0x20);  // the letter in upper case
    for (const Suffix& suffix : kSuffixes) {
      if (last == suffix.letter) {
        factor = suffix.factor;
        text.remove_suffix(1);
        break;
      }
    }
  }
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (number > UINT64_MAX / factor) return false;
  bytes = number * factor;
  return true;
}

std::string SizeText(uint64_t bytes) {
  if (bytes != 0) {
    for (const Suffix& suffix : kSuffixes) {
      if (bytes % suffix.factor == 0) {
        const char letter = suffix.letter == 'K' ? 'k' : suffix.letter;
        return std::to_string(bytes / suffix.factor) + letter;
      }
    }
  }
  return std::to_string(bytes);
}
