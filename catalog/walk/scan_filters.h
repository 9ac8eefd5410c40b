// The scan's filters: folders it never enters, the sizes of the files it takes, hidden names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSettings;

// Folder patterns with the shell's wildcards: `*` any run of characters, `?` any one,
// `[set]` one of a set (`a-z` ranges, `!` or `^` first to take the set's complement), `\`
// before a character to take it as it is; case is ignored as the file masks ignore it, and
// no wildcard matches a '/'. A pattern without '/' is compared with a folder's name; one
// beginning with '/' with its full path; any other (`src/build`) with the last components
// of the full path. A '/' at the end of a pattern is left off.
class TFolderSkipList {
 public:
  static constexpr int kMaxPatterns = 32;

  // Adds one pattern; an empty one (or a lone '/') is ignored and answers true. False,
  // with nothing stored, when 32 patterns are held already.
  bool Add(std::string_view pattern);
  bool Empty() const { return patterns_.empty(); }
  // True when a folder named `name` whose full path is `path` matches a pattern.
  bool Matches(std::string_view name, std::string_view path) const;

 private:
  struct Pattern {
    std::vector<std::string> components;  // folded; a path pattern from its first
    bool fromRoot = false;                // compared with the whole path
  };
  std::vector<Pattern> patterns_;
};

// True when `text` matches the glob `pattern` (already folded to upper case; `text` is
// folded while compared). Neither may hold a '/': they are one path component each.
bool MatchesFolderGlob(std::string_view pattern, std::string_view text);

// What a scan takes in besides the masks. The defaults change nothing: every folder, every
// size, names beginning with '.' left out.
struct TScanFilters {
  TFolderSkipList skipFolders;
  uint64_t minSize = 0;
  uint64_t maxSize = 0;  // 0: no limit
  bool hidden = false;   // names beginning with '.' are taken in too

  bool TakesSize(uint64_t size) const {
    return size >= minSize && (maxSize == 0 || size <= maxSize);
  }
};

// The filters of a search run from the settings: every non-empty folder pattern, the size
// range and the hidden-names choice.
TScanFilters FiltersFromSettings(const TSettings& settings);

// The trash folders of desktop file managers, never searched: ".Trash" and ".Trash-<uid>"
// by name, the home trash by `path` (as `homeTrashes` lists its places).
bool IsTrashFolder(std::string_view name, std::string_view path,
                   const std::vector<std::string>& homeTrashes);
// The places of the home trash: $XDG_DATA_HOME/Trash and ~/.local/share/Trash, those set.
std::vector<std::string> HomeTrashFolders();
