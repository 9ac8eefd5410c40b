// Matching folder patterns, the filters from the settings, and the trash folders.
#include "catalog/walk/scan_filters.h"

#include <algorithm>
#include <cstdlib>

#include "config/settings.h"
#include "platform/paths.h"

namespace {

uint8_t Fold(char c) { return platform::UpperCaseByte(static_cast<uint8_t>(c)); }

// The components of a path or pattern, empty ones (from repeated '/') left out.
std::vector<std::string_view> Components(std::string_view text) {
  // The parts are views into `text`, which must outlive them. "/src//build/" gives "src" and
  // "build"; the leading '/' leaves no trace here.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Matches one character of the text at pattern position `p`; `width` is the pattern
// characters the item took. A '[' without its ']' stands for itself.
bool MatchOne(std::string_view pattern, size_t p, uint8_t c, size_t& width) {
  const char head = pattern[p];
  if (head == '?') {
    width = 1;
    return true;
  }
  // A '\' that ends the pattern has nothing to escape and falls through to the last lines, where
  // it stands for itself.
  if (head == '\\' && p + 1 < pattern.size()) {
    width = 2;
    return static_cast<uint8_t>(pattern[p + 1]) == c;
  }
  if (head == '[') {
    size_t i = p + 1;
    const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negate) ++i;
    // A ']' in first place belongs to the set instead of closing it: `[]a]` takes ']' or 'a'.
    const size_t first = i;
    bool in = false;
    for (; i < pattern.size() && (pattern[i] != ']' || i == first); ++i) {
      const uint8_t low = static_cast<uint8_t>(pattern[i]);
      // A '-' makes a range only with a character other than ']' behind it, so `[a-]` takes 'a' or
      // '-'. A '\' inside a set is an ordinary member.
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        const uint8_t high = static_cast<uint8_t>(pattern[i + 2]);
        in = in || (c >= low && c <= high);
        i += 2;
      } else {
        in = in || c == low;
      }
    }
    if (i < pattern.size()) {
      width = i + 1 - p;
      return in != negate;
    }
  }
  width = 1;
  return static_cast<uint8_t>(head) == c;
}

}  // namespace

bool MatchesFolderGlob(std::string_view pattern, std::string_view text) {
  // One pass, going back to the last star on a mismatch: with one star to retry, a
  // pattern's cost stays the product of the two lengths whatever its stars.
  size_t p = 0, t = 0;
  size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    size_t width = 1;
    if (p < pattern.size() && MatchOne(pattern, p, Fold(text[t]), width)) {
      p += width;
      ++t;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    // The last star takes one more byte and matching resumes right behind it. `*AB` on "aab": B
    // fails on the second 'a', so the star grows from nothing to the first 'a' and the rest fits.
    p = starP;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; whatever is left of the pattern besides stars had nothing to match.
  return p == pattern.size();
}

bool TFolderSkipList::Add(std::string_view pattern) {
  const std::vector<std::string_view> parts = Components(pattern);
  if (parts.empty()) return true;
  if (static_cast<int>(patterns_.size()) >= kMaxPatterns) return false;
  Pattern stored;
  // Noted here because splitting drops the leading '/', which alone tells `/src` from `src`.
  stored.fromRoot = pattern.front() == '/';
  for (const std::string_view part : parts) {
    std::string folded(part);
    // Folded once when stored, since matching folds just the text; an unfolded pattern letter
    // would match nothing.
    for (char& c : folded) c = static_cast<char>(Fold(c));
    stored.components.push_back(std::move(folded));
  }
  patterns_.push_back(std::move(stored));
  return true;
}

bool TFolderSkipList::Matches(std::string_view name, std::string_view path) const {
  std::vector<std::string_view> pathParts;
  // The path is split at most once per call, and not at all while the patterns are plain names.
  bool split = false;
  for (const Pattern& pattern : patterns_) {
    const std::vector<std::string>& want = pattern.components;
    if (want.size() == 1 && !pattern.fromRoot) {
      if (MatchesFolderGlob(want.front(), name)) return true;
      continue;
    }
    if (!split) {
      pathParts = Components(path);
      split = true;
    }
    if (want.size() > pathParts.size()) continue;
    if (pattern.fromRoot && want.size() != pathParts.size()) continue;
    // Lines the pattern up with the end of the path: `src/build` against "/home/me/src/build"
    // starts at 4 - 2 = 2. For a pattern from the root the counts are equal, so this is 0.
    const size_t offset = pathParts.size() - want.size();
    bool all = true;
    for (size_t i = 0; all && i < want.size(); ++i)
      all = MatchesFolderGlob(want[i], pathParts[offset + i]);
    if (all) return true;
  }
  return false;
}

TScanFilters FiltersFromSettings(const TSettings& settings) {
  TScanFilters filters;
  // Empty settings store nothing, so without patterns the list stays Empty() and the walk need not
  // build a path for each ordinary folder.
  for (const TShortString& pattern : settings.SkipFolders) filters.skipFolders.Add(pattern.View());
  filters.minSize = settings.MinFileSize;
  filters.maxSize = settings.MaxFileSize;
  filters.hidden = settings.IncludeHidden != 0;
  return filters;
}

bool IsTrashFolder(std::string_view name, std::string_view path,
                   const std::vector<std::string>& homeTrashes) {
  constexpr std::string_view kTrash = ".Trash";
  if (name == kTrash) return true;
  // The length test demands at least one digit, as all_of is true for an empty range:
  // ".Trash-1000" is a trash folder, ".Trash-" and ".Trash-old" are not.
  if (name.size() > kTrash.size() + 1 && name.starts_with(kTrash) && name[kTrash.size()] == '-' &&
      std::all_of(name.begin() + static_cast<long>(kTrash.size()) + 1, name.end(),
                  [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  // An exact, case-sensitive comparison, unlike the folder patterns: both paths must be spelled
  // alike, without a '/' at the end.
  return std::find(homeTrashes.begin(), homeTrashes.end(), path) != homeTrashes.end();
}

std::vector<std::string> HomeTrashFolders() {
  std::vector<std::string> places;
  auto add = [&places](const std::string& place) {
    std::string full = platform::FullPath(place);
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // Both variables can lead to the same folder, which is then listed once.
    if (std::find(places.begin(), places.end(), full) == places.end()) places.push_back(full);
  };
  const char* data = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative value adds no place.
  if (data != nullptr && data[0] == '/') add(std::string(data) + "/Trash");
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') add(std::string(home) + "/.local/share/Trash");
  return places;
}
