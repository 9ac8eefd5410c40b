// Fuzzes the mask compiler and matcher. The input is an options byte, a part-limit byte,
// then masks and paths, one a line, the masks before the first empty line. Besides not
// crashing: a list without masks selects every path; where an empty mask part matches
// anything (as in the scan), a plain mask selects the path it spells, and "*.*" added to
// include masks alone selects everything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/walk/mask_list.h"
#include "fuzz/fuzz_support.h"

namespace {

// Letters, digits, '/', '.', '_' and '-' only: characters that match only themselves.
bool IsPlain(std::string_view path) {
  if (path.empty() || path.size() > 200) return false;
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto options = static_cast<uint8_t>(
      data[0] & (TMaskList::kExactCase | TMaskList::kExtendedSyntax | TMaskList::kEmptyMatchesAll));
  const int partLimit = data[1];
  const std::vector<std::string_view> lines = fuzz::SplitAt(fuzz::AsText(data + 2, size - 2), '\n');

  TMaskList list(options, partLimit, '/');
  TMaskList none(options, partLimit, '/');
  size_t first = 0;
  for (; first < lines.size() && !lines[first].empty(); ++first) list.AddMask(lines[first]);
  if (list.Count() > TMaskList::kMaxMasks) fuzz::Fail("more masks kept than allowed");
  for (int i = 0; i < list.Count(); ++i) list.Text(i);

  TMaskList everything = list;
  // An empty directory part of "*.*" matches every directory only where empty parts do.
  const bool includesOnly = list.ExclusionCount() == 0 && (options & TMaskList::kEmptyMatchesAll);
  const bool addedAll = everything.AddMask("*.*");

  for (size_t i = first; i < lines.size(); ++i) {
    const std::string_view path = lines[i];
    list.MatchesMasks(path);
    if (!none.MatchesMasks(path)) fuzz::Fail("a list without masks refuses a path", path);
    if (includesOnly && addedAll && !everything.MatchesMasks(path))
      fuzz::Fail("\"*.*\" among include masks does not select a path", path);
    if (partLimit == 255 && (options & TMaskList::kEmptyMatchesAll) && IsPlain(path)) {
      TMaskList self(options, partLimit, '/');
      if (self.AddMask(path) && !self.MatchesMasks(path))
        fuzz::Fail("a plain mask refuses its own path", path);
    }
  }
  return 0;
}
