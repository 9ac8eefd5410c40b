// Files over descriptors, atomic replacement, and a fault seam for tests.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/directory.h"

namespace platform {

enum class OpenMode {
  ReadData,        // a file's contents for comparing: regular files only, links not followed
  Read,            // plain read-only
  CreateTruncate,  // write, created or emptied
  Append,          // write at the end, created if missing
  ReadWrite,       // read and write an existing file
  CreateNew,       // write a file that must not exist yet (never through a link)
  OwnRead,         // the program's own data file: links followed, regular files only
  OwnAppend,       // the program's own log: created if missing, every write at the end
                   // (O_APPEND), regular files only, a link followed only under the
                   // rule of ResolveOwnPath
  OwnRewrite,      // write an existing own file where it lies: never through a link,
                   // regular files only
};

// An open file. Every operation answers success and leaves its reason in Status().
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // ReadData opens with O_NOFOLLOW and O_NOATIME (retried without O_NOATIME where the
  // caller does not own the file) and refuses anything but a regular file without ever
  // blocking on a FIFO or device (status 31). OwnRead, OwnAppend and OwnRewrite never block either
  // and refuse anything but a regular file as a file that cannot be opened (status 5);
  // a path that names something else is not even opened. OwnAppend refuses a link that
  // breaks the own-file rule (ResolveOwnPath) the same way. All modes use O_CLOEXEC. New
  // files get `permissions` & umask.
  bool Open(const std::string& path, OpenMode mode, uint32_t permissions = 0666);
  // Reads up to `count` bytes, retrying interrupted and short reads; fewer only at the end
  // of the file. -1 on error.
  int64_t Read(void* buffer, size_t count);
  // Writes all of it or fails.
  bool Write(const void* data, size_t count);
  bool Seek(int64_t offset);
  // Cuts or extends the file to `size` bytes.
  bool Truncate(int64_t size);
  int64_t Size();  // -1 on error
  bool Stat(DirEntry& entry);
  // Closes; false when the close reported an error (data may not have reached the disk).
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  int32_t Status() const { return status_; }
  int Fd() const { return fd_; }

 private:
  bool Fail(int err);
  int fd_ = -1;
  int32_t status_ = 0;
  bool namedForFaults_ = false;  // opened under the name the test faults strike
};

bool RemoveFile(const std::string& path, int32_t& status);
// The descriptors the process may hold at once (its soft limit), or `fallback` when the
// system does not say or sets none.
size_t DescriptorLimit(size_t fallback);
// Makes the directory and any missing parents with `mode` (less the umask); true when it
// exists as a directory afterwards.
bool MakeDirectories(const std::string& path, uint32_t mode, int32_t& status);
bool RenameFile(const std::string& from, const std::string& to, int32_t& status);
// How ReplaceOwnFile ended.
enum class ReplaceResult {
  Replaced,          // the new contents are in place
  RewrittenInPlace,  // the folder took no new file, so the old file was rewritten where it
                     // lies; status says why no new file could be made
  Refused,           // the old file is kept untouched: reached through a link that is not
                     // the user's, not a regular file, not writable by the user, or not
                     // accepted by the caller (status 5)
  NotCreated,        // no new file could be made and nothing was written (status why)
  WriteFailed,       // writing the new file failed; the old file is untouched (status why)
};

// Replaces one of the program's own files (settings, catalogue, compiled language file)
// with `contents`, safely against whatever is found at `path`:
// - a symbolic link is followed only when every link on the way and the file it ends at
//   belong to the user running the program; a link to nothing is refused;
// - an existing file that is not a regular file, that the user may not write (its write
//   bits count even for root), or that `acceptOld` (given the old file open for reading)
//   turns down, is refused and kept;
// - the new file is made under a name of its own beside the old one, created exclusively,
//   given the old file's mode and owner, flushed and renamed over it; no other file is
//   touched. When the owner cannot be kept, the old file is rewritten in place instead.
ReplaceResult ReplaceOwnFile(const std::string& path, std::string_view contents, int32_t& status,
                             const std::function<bool(File&)>& acceptOld = nullptr);

// How a path to one of the program's own files is followed when it is written: a symbolic
// link only when every link on the way and the file it ends at belong to the user running
// the program (ReplaceOwnFile and OwnAppend keep this rule).
enum class OwnPathResult {
  Ok,       // `path` of the answer names the file, or where it is to be made
  Foreign,  // a link on the way, or the file it leads to, is not the user's; a link to nothing
  Failed,   // the path could not be followed (status why)
};
struct OwnPath {
  std::string path;          // the last name on the way; no symbolic link when last looked at
  bool exists = false;       // a file (of any type) stands there
  bool throughLink = false;  // reached through a link: the file must stay the user's
  uint32_t user = 0;         // the user the rule judged for
};
OwnPathResult ResolveOwnPath(const std::string& path, OwnPath& found, int32_t& status);

// Faults injected for tests into File, RenameFile, RemoveFile, DirReader and StatPath (and
// the renames and unlinks of files parked for their deletion);
// zero means no fault.
struct IoFaults {
  int openErrno = 0;                 // every File::Open fails with this
  int readErrno = 0;                 // every Read fails with this
  int64_t writeFailAfterBytes = -1;  // writes fail once this many bytes were written (-1: never);
                                     // the bytes up to the limit are written first
  int writeErrno = ENOSPC;           // the error of such a failing write
  int renameErrno = 0;               // every rename fails with this, once renamesBeforeFault
  int renamesBeforeFault = 0;        // renames went through (renames of files being deleted
                                     // under their hidden names count too)
  int removeErrno = 0;               // every RemoveFile fails with this
  int dirOpenErrno = 0;              // every DirReader::Open / OpenChild fails with this
  int statErrno = 0;                 // every entry's fstatat and every StatPath fails with this
  int statFaultAfter = 0;            // ... once this many of the stats it strikes succeeded
  // When set, openErrno, dirOpenErrno and statErrno strike only files and directories of
  // this name (the last component of the path or the name opened), and readErrno only files
  // opened under it while the faults were installed.
  std::string onlyName;
  int64_t effectiveUid = -1;       // ReplaceOwnFile judges ownership and write bits as this
                                   // user (-1: the real effective user)
  bool failCreateOwnFile = false;  // ReplaceOwnFile cannot make its new file (EACCES)
  // When set, every byte File::Read hands out is counted here (from any thread).
  std::atomic<int64_t>* bytesRead = nullptr;
  // When set, called with the path each time File::Open opens a file to read its data
  // (OpenMode::ReadData), on the opening thread, before the file is opened: a test may
  // note which thread reads what, or hold a reading back.
  std::function<void(const std::string& path)> onOpenToRead;
  int restoreTimesErrno = 0;  // putting back the times that a deletion's same-file
                              // probe moved fails with this (the move itself does not)
};

// Installs faults for its lifetime (not nestable; one at a time). Bytes written are
// counted from installation on, across all files.
class ScopedIoFaults {
 public:
  explicit ScopedIoFaults(const IoFaults& faults);
  ~ScopedIoFaults();
  ScopedIoFaults(const ScopedIoFaults&) = delete;
  ScopedIoFaults& operator=(const ScopedIoFaults&) = delete;
};

}  // namespace platform
