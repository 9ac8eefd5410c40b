// Path pieces and the case-insensitive comparisons used for sorting and masks.
#include "platform/paths.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/program_file.h"

namespace platform {
namespace {

using CaseTable = std::array<uint8_t, 256>;

// Starts from the identity map so that bytes without an upper case fold to themselves, then
// overlays a-z and finally the locale's own letters.
CaseTable BuildCaseTable() {
  CaseTable table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  // In a multi-byte character set these bytes are pieces of characters, not letters.
  if (MB_CUR_MAX == 1) {
    for (int c = 0x80; c <= 0xA5; ++c) {
      // toupper follows the process locale in force at this moment, so the table is a snapshot of
      // it.
      const int upper = std::toupper(c);
      if (upper >= 0 && upper < 256) table[c] = static_cast<uint8_t>(upper);
    }
  }
  return table;
}

// Returns a mutable reference because RefreshCaseTable overwrites the same array in place; the
// static is initialised on the first call.
CaseTable& Table() {
  static CaseTable table = BuildCaseTable();
  return table;
}

// Skips the leading stretch where both texts are byte for byte equal, eight bytes at a
// time: sorted paths share long prefixes.
size_t CommonPrefix(const char* a, const char* b, size_t n) {
  // The result is a multiple of 8 and may fall short of the true common prefix: with 13 equal
  // bytes out of 20 it is 8. Callers must go on byte by byte from there. memcpy allows loads from
  // unaligned addresses.
  size_t i = 0;
  while (i + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
    i += 8;
  }
  return i;
}

size_t NameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the file name, or npos.
size_t ExtensionDot(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A dot in a directory name does not count: in "a.b/c" the dot is at 1 but the name starts at 4.
  // A leading dot does count, so ".profile" has its dot at 0.
  if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string AddTrailingSeparator(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string JustFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string JustDirName(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string JustExtension(std::string_view path) {
  const size_t dot = ExtensionDot(path);
  if (dot == std::string_view::npos) return {};
  // With a trailing dot, dot + 1 equals the size, which substr accepts and answers with an empty
  // text.
  std::string ext(path.substr(dot + 1, 3));
  for (char& c : ext) c = static_cast<char>(UpperCaseByte(static_cast<uint8_t>(c)));
  return ext;
}

std::string ForceExtension(std::string_view path, std::string_view ext) {
  const size_t dot = ExtensionDot(path);
  // Only the last extension goes: "a.tar.gz" with "zip" gives "a.tar.zip".
  std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  result += '.';
  result += ext;
  return result;
}

std::string FullPath(std::string_view path) {
  std::string whole;
  if (path.empty() || path.front() != '/') {
    whole = CurrentDirectory();
    // With no readable current directory, a relative path is taken from the root.
    if (whole.empty()) whole.push_back('/');
  }
  whole += path;

  // The parts are views into `whole`, which must stay unchanged until the result is joined.
  // "/a//b/../c/" leaves "a" and "c", giving "/a/c".
  std::vector<std::string_view> parts;
  std::string_view rest(whole);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." above the root stays at the root
      continue;
    }
    parts.push_back(part);
  }

  if (parts.empty()) return "/";
  std::string result;
  result.reserve(whole.size());
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  return result;
}

uint8_t UpperCaseByte(uint8_t byte) { return Table()[byte]; }

// Must not overlap with comparisons on other threads, which read the same array without a lock.
void RefreshCaseTable() { Table() = BuildCaseTable(); }

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const CaseTable& upper = Table();
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  // Skipping identical bytes is sound because equal bytes also fold equal.
  for (size_t i = CommonPrefix(a.data(), b.data(), n); i < n; ++i) {
    const uint8_t x = upper[static_cast<uint8_t>(a[i])];
    const uint8_t y = upper[static_cast<uint8_t>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareForSort(std::string_view a, std::string_view b) {
  const CaseTable& upper = Table();
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  int byteOrder = 0;  // the first plain byte difference, for the tie-break
  for (size_t i = CommonPrefix(a.data(), b.data(), n); i < n; ++i) {
    const uint8_t ra = static_cast<uint8_t>(a[i]);
    const uint8_t rb = static_cast<uint8_t>(b[i]);
    if (ra == rb) continue;
    const uint8_t x = upper[ra];
    const uint8_t y = upper[rb];
    if (x != y) return x < y ? -1 : 1;
    // Kept only as a tie-break, since a later letter difference outranks it: "aB" sorts before
    // "Ac" although 'a' is the larger byte.
    if (byteOrder == 0) byteOrder = ra < rb ? -1 : 1;
  }
  // Length is decided before case: "a" sorts before "AB".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return byteOrder;
}

}  // namespace platform
