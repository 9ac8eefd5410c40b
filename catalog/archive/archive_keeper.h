// The archive as it was before the archiver rewrites it, kept under a hidden name beside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kKeptArchivePrefix = ".gemellix-keep.";

// Holds an archive's old contents while a member deletion proves itself: a copy of the
// file (a clone where the file system shares blocks) under a hidden name in its own
// folder, with its mode, owner and times. Either it is put back under the archive's name,
// or the hidden name goes when the keeper does. A hard link would keep nothing: Info-ZIP
// zip rewrites an archive that has more than one link in place, to keep the links.
class ArchiveKeeper {
 public:
  ArchiveKeeper() = default;
  // Removes the hidden name, if it still names the kept file.
  ~ArchiveKeeper();
  ArchiveKeeper(const ArchiveKeeper&) = delete;
  ArchiveKeeper& operator=(const ArchiveKeeper&) = delete;

  // Keeps entry `name` of the folder open at `folderFd` (which must outlive the keeper).
  // False, with `status`, when no copy could be made (nothing is left behind then).
  bool Keep(int folderFd, const std::string& name, int32_t& status);
  // Renames the kept file back over the archive's name. False, with `status`, when the
  // rename fails: the hidden name then stays for good (HiddenName says which it is).
  bool PutBack(int32_t& status);
  // A descriptor of the kept file, read only; -1 when it cannot be opened.
  int OpenKept() const;
  const std::string& HiddenName() const { return hidden_; }

 private:
  int folderFd_ = -1;
  std::string name_;
  std::string hidden_;
  bool held_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};
