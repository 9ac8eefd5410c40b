// Directory entries: a streaming reader over one directory and a single-path lstat.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class EntryType { Regular, Directory, Symlink, Fifo, Socket, Device, Other };

struct DirEntry {
  std::string
      name;  // the entry's name within its directory (DirReader) or the path given (StatPath)
  EntryType type = EntryType::Other;
  uint64_t size = 0;
  uint32_t mode = 0;  // st_mode, permission bits and file type
  int64_t mtime = 0;  // last write, seconds since the epoch
  uint64_t dev = 0;
  uint64_t ino = 0;
};

EntryType EntryTypeFromMode(uint32_t mode);

// Reads one directory entry by entry, links not followed. "." and ".." are skipped.
// An entry that vanishes between readdir and fstatat (ENOENT) is skipped silently; any
// other fstatat failure is answered as an entry of type Other with its status in
// Status(), so the caller can report it and go on.
class DirReader {
 public:
  DirReader() = default;
  ~DirReader();
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Opens the directory the path names (a root the user chose may be a link to one);
  // false with Status() set.
  bool Open(const std::string& path);
  // Opens the subdirectory `name` of the directory `parent` is reading, relative to its
  // descriptor and never through a symbolic link: an entry swapped for a link after it
  // was listed is refused (status of ELOOP/ENOTDIR) instead of followed.
  bool OpenChild(const DirReader& parent, const std::string& name);
  // The same below any open directory descriptor (`name` may be ".." to go back up).
  bool OpenChild(int parentFd, const std::string& name);
  // Fills the next entry; false at the end or on a read error (Status() then non-zero).
  // The entry's name buffer is reused, so a caller passing the same DirEntry each time
  // makes no allocation per entry.
  bool Next(DirEntry& entry);
  // Reads the next entry's name (and the inode number the directory gives it) without
  // examining it, for a caller that examines entries later (ExamineEntry); false at the
  // end or on a read error (Status() then non-zero).
  bool NextName(DirEntry& entry);
  void Close();
  // Where reading stands (the place of the entry after the one answered last), and going
  // back there in a later reader of the same directory: file systems keep these places
  // valid across opens of a directory (network file systems depend on it).
  long Tell() const;
  void Seek(long position);
  // True when the directory open is the one with this device and inode.
  bool IsDirectory(uint64_t dev, uint64_t ino) const;
  bool IsOpen() const { return dir_ != nullptr; }
  // 0, or the status of the last failure (Open, a read error, or the entry just answered).
  int32_t Status() const { return status_; }
  // The directory's own descriptor while open (for fstatat-relative work), else -1.
  int Fd() const;

 private:
  // Closes what was open and clears the status; false (status set) when the fault seam
  // fails this open.
  bool BeginOpen(const std::string& path);

  DIR* dir_ = nullptr;
  int32_t status_ = 0;
};

// Examines the entry `entry.name` of the directory open at `dirFd` as DirReader::Next does
// (links not followed): false when it is gone since it was listed (ENOENT); one that cannot
// be examined is answered as type Other with its status in `status`, else `status` is 0.
bool ExamineEntry(int dirFd, DirEntry& entry, int32_t& status);

// fstatat of `name` below the directory open at `dirFd`, links not followed; entry.name is
// set to `name`. False with `status` set on failure.
bool StatAt(int dirFd, const std::string& name, DirEntry& entry, int32_t& status);

// lstat of one path; entry.name is set to the path. False with `status` set on failure.
bool StatPath(const std::string& path, DirEntry& entry, int32_t& status);
// stat of one path, following symbolic links to what they name (a file chosen by hand or
// named by a setting: a link to it stands for it). As StatPath otherwise.
bool StatTarget(const std::string& path, DirEntry& entry, int32_t& status);

// For tests: calls `hook` with the name each OpenChild is about to open, on the thread
// opening it, for the guard's lifetime (a directory can be changed between being listed
// and being opened). Installed while no directory is being opened.
class ScopedOpenChildHook {
 public:
  explicit ScopedOpenChildHook(std::function<void(const std::string& name)> hook);
  ~ScopedOpenChildHook();
  ScopedOpenChildHook(const ScopedOpenChildHook&) = delete;
  ScopedOpenChildHook& operator=(const ScopedOpenChildHook&) = delete;
};

// For tests: calls `hook` each time NextName (and so Next) is about to read an entry, on
// the thread reading, for the guard's lifetime. Installed while no directory is read.
class ScopedReadEntryHook {
 public:
  explicit ScopedReadEntryHook(std::function<void()> hook);
  ~ScopedReadEntryHook();
  ScopedReadEntryHook(const ScopedReadEntryHook&) = delete;
  ScopedReadEntryHook& operator=(const ScopedReadEntryHook&) = delete;
};

}  // namespace platform
