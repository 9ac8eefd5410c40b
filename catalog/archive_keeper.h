// The archive as it was before the archiver rewrites it, kept under a hidden name beside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kKeptArchivePrefix = ".gemellix-keep.";

// Holds an archive's old contents while a member deletion proves itself: a hard link to
// the file under a hidden name in its own folder, or a copy where the file system takes no
// link. Either it is put back under the archive's name, or the hidden name goes when the
// keeper does.
class ArchiveKeeper {
 public:
  ArchiveKeeper() = default;
  // Removes the hidden name, if it still names the kept file.
  ~ArchiveKeeper();
  ArchiveKeeper(const ArchiveKeeper&) = delete;
  ArchiveKeeper& operator=(const ArchiveKeeper&) = delete;

  // Keeps entry `name` of the folder open at `folderFd` (which must outlive the keeper).
  // False, with `status`, when neither a link nor a copy could be made.
  bool Keep(int folderFd, const std::string& name, int32_t& status);
  // Renames the kept file back over the archive's name. False, with `status`, when the
  // rename fails: the hidden name then stays for good (HiddenName says which it is).
  bool PutBack(int32_t& status);
  // A descriptor of the kept file, read only; -1 when it cannot be opened.
  int OpenKept() const;
  const std::string& HiddenName() const { return hidden_; }
  bool Copied() const { return copied_; }

 private:
  bool LinkOrCopy(const std::string& hidden, int32_t& status);

  int folderFd_ = -1;
  std::string name_;
  std::string hidden_;
  bool held_ = false;
  bool copied_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};
