// Files over descriptors, atomic replacement, and a fault seam for tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/directory.h"

namespace platform {

enum class OpenMode {
  ReadData,        // a file's contents for comparing: regular files only, links not followed
  Read,            // plain read-only
  CreateTruncate,  // write, created or emptied
  Append,          // write at the end, created if missing
  ReadWrite,       // read and write an existing file
  CreateNew,       // write a file that must not exist yet (never through a link)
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
  // blocking on a FIFO or device. All modes use O_CLOEXEC. New files get mode 0666 & umask.
  bool Open(const std::string& path, OpenMode mode);
  // Reads up to `count` bytes, retrying interrupted and short reads; fewer only at the end
  // of the file. -1 on error.
  int64_t Read(void* buffer, size_t count);
  // Writes all of it or fails.
  bool Write(const void* data, size_t count);
  bool Seek(int64_t offset);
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
};

bool RemoveFile(const std::string& path, int32_t& status);
// stat of the file a path names, links followed (StatPath looks at a link itself); entry.name
// is set to the path. False with `status` set.
bool StatFile(const std::string& path, DirEntry& entry, int32_t& status);
// Makes the directory and any missing parents with `mode` (less the umask); true when it
// exists as a directory afterwards.
bool MakeDirectories(const std::string& path, uint32_t mode, int32_t& status);
bool RenameFile(const std::string& from, const std::string& to, int32_t& status);
// Writes `contents` to path + ".tmp" beside the file, flushes it to disk and renames it
// over the file; on any failure the old file is left untouched and the temporary removed.
bool WriteFileAtomically(const std::string& path, const std::string& contents, int32_t& status);

// Faults injected for tests into File, RenameFile, RemoveFile, DirReader and StatPath;
// zero means no fault.
struct IoFaults {
  int openErrno = 0;                 // every File::Open fails with this
  int readErrno = 0;                 // every Read fails with this
  int64_t writeFailAfterBytes = -1;  // writes fail once this many bytes were written (-1: never);
                                     // the bytes up to the limit are written first
  int writeErrno = ENOSPC;           // the error of such a failing write
  int renameErrno = 0;               // every rename fails with this
  int removeErrno = 0;               // every RemoveFile fails with this
  int dirOpenErrno = 0;              // every DirReader::Open / OpenChild fails with this
  int statErrno = 0;                 // every entry's fstatat and every StatPath fails with this
  // When set, openErrno and dirOpenErrno strike only files and directories of this name
  // (the last component of the path or the name opened).
  std::string onlyName;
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
