// Folders that are copies of folders: per-folder tallies over a grouped list, folder copy groups and contained folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

// The folder a record lies in: its directory, or for an archive member the directory of
// its archive. A view into the record's FullName; "/" for a file in the root.
std::string_view FolderOf(const FNodeT& node);

// How many files the search catalogued directly in each folder, counted before grouping
// prunes the files without a copy: a folder that held one of those is a copy of nothing.
// One entry per folder that holds a file; a list in path order is counted with one look-up
// per folder instead of one per file.
class CataloguedFolders {
 public:
  // Counts every record of `list` (separators and empty slots aside) in its folder.
  void Count(const FSortListT& list);
  // One file fewer in `folder` (a record's FolderOf): the file was deleted.
  void Forget(std::string_view folder);
  // Files catalogued directly in `folder`.
  uint32_t FilesIn(std::string_view folder) const;
  bool Empty() const { return direct_.empty(); }
  size_t FolderCount() const { return direct_.size(); }

  struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  using Table = std::unordered_map<std::string, uint32_t, ViewHash, std::equal_to<>>;
  const Table& Direct() const { return direct_; }

 private:
  Table direct_;
};

// One folder as the folder view and the printing mode show it: its path, and the files
// below it (all depths) that the list holds, with their bytes.
struct FolderEntry {
  std::string path;
  int32_t files = 0;
  int64_t bytes = 0;
};

// Folders holding the same files: every file below one has a copy below each other, in
// the same numbers. Folders in path order; all have the same count and bytes.
struct FolderCopyGroup {
  std::vector<FolderEntry> folders;
};

// A folder whose every file has a copy inside `holder`, which holds more files.
struct ContainedFolder {
  FolderEntry folder;
  FolderEntry holder;
  int32_t holderCatalogued = 0;  // the files catalogued below the holder, copies or not
};

struct FolderCopies {
  // Largest bytes first, then by the first folder's path.
  std::vector<FolderCopyGroup> groups;
  // Largest first (bytes, then files), then by path.
  std::vector<ContainedFolder> contained;
  bool Empty() const { return groups.empty() && contained.empty(); }
};

// Works out the folder copies of a grouped list (runs of duplicates between separators)
// in one pass over it with a tally per folder: files of the list, their bytes and a sum
// of a hash of each file's group, which is equal for two folders holding the same number
// of files of each group. Only folders strictly below one of `roots` take part (with no
// roots, every folder but "/"), and only those whose every catalogued file is in the list.
// A copy group is reported at its top: a folder standing for a single sub-folder with the
// same files, or lying inside folders that are copies of each other, is implied and left
// out. A folder that is no copy but whose files all have copies inside one other folder
// holding more is reported as contained in the smallest such folder.
FolderCopies FindFolderCopies(const FSortListT& grouped, const CataloguedFolders& catalogued,
                              const std::vector<std::string>& roots);

// Whether `path` is `folder` or lies below it.
bool InFolder(std::string_view path, std::string_view folder);
