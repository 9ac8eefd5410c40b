// Files over descriptors, atomic replacement, and the fault seam for tests.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/errno_status.h"
#include "platform/file_folder.h"
#include "platform/io_faults_internal.h"
#include "platform/path_at.h"
#include "platform/paths.h"

namespace platform {
namespace {

const IoFaults* faults = nullptr;
int64_t faultBytesWritten = 0;
std::atomic<int> faultStatsPassed{0};
int renamesSeen = 0;  // renames looked at since the faults were installed

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::ReadData:
      return O_RDONLY | O_NOFOLLOW | O_NOATIME | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    case OpenMode::Read: return O_RDONLY | O_CLOEXEC;
    case OpenMode::CreateTruncate: return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    case OpenMode::ReadWrite: return O_RDWR | O_CLOEXEC;
    case OpenMode::CreateNew: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    case OpenMode::OwnRead: return O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    case OpenMode::OwnAppend:
      return O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    case OpenMode::OwnRewrite: return O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  }
  return O_RDONLY | O_CLOEXEC;
}

// Puts a descriptor back into blocking mode; false when it was in blocking mode already
// (an EAGAIN then is a real failure) or the change failed.
bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) == 0) return false;
  return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// open(2) of a path of any length: one the system takes whole is opened as it stands; a
// longer one through the descriptor of its folder, its first PATH_MAX bytes resolved as the
// system resolves any path and every component beyond them refusing links (errno set).
int OpenDescriptor(const std::string& path, int flags, uint32_t permissions) {
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags, permissions);
  UniqueFd parent;
  std::string leaf;
  int32_t status = 0;
  if (!OpenFolderOf(path, parent, leaf, status)) return -1;
  return ::openat(parent.Get(), leaf.c_str(), flags, permissions);
}

}  // namespace

namespace internal {

namespace {

bool Struck(const std::string& path) {
  return faults->onlyName.empty() || JustFileName(path) == faults->onlyName;
}

}  // namespace

int OpenFault(const std::string& path) { return faults && Struck(path) ? faults->openErrno : 0; }
bool NamedForFaults(const std::string& path) {
  return faults && !faults->onlyName.empty() && JustFileName(path) == faults->onlyName;
}
int ReadFault(bool named) {
  return faults && (faults->onlyName.empty() || named) ? faults->readErrno : 0;
}
int RenameFault() {
  if (!faults) return 0;
  return renamesSeen++ < faults->renamesBeforeFault ? 0 : faults->renameErrno;
}
void NoteOpenToRead(const std::string& path) {
  if (faults && faults->onOpenToRead) faults->onOpenToRead(path);
}
void CountRead(int64_t bytes) {
  if (faults && faults->bytesRead != nullptr)
    faults->bytesRead->fetch_add(bytes, std::memory_order_relaxed);
}
int RemoveFault() { return faults ? faults->removeErrno : 0; }
int DirOpenFault(const std::string& path) {
  return faults && Struck(path) ? faults->dirOpenErrno : 0;
}
int EntryStatFault(const std::string& path) {
  if (!faults || faults->statErrno == 0 || !Struck(path)) return 0;
  return faultStatsPassed.fetch_add(1) < faults->statFaultAfter ? 0 : faults->statErrno;
}
int64_t PretendedUid() { return faults ? faults->effectiveUid : -1; }
bool CreateOwnFileFault() { return faults && faults->failCreateOwnFile; }
int RestoreTimesFault() { return faults ? faults->restoreTimesErrno : 0; }

size_t WriteAllowance(size_t count, int& failErrno) {
  failErrno = 0;
  if (!faults || faults->writeFailAfterBytes < 0) return count;
  const int64_t room = faults->writeFailAfterBytes - faultBytesWritten;
  if (room >= static_cast<int64_t>(count)) {
    faultBytesWritten += static_cast<int64_t>(count);
    return count;
  }
  failErrno = faults->writeErrno;
  const size_t allowed = room > 0 ? static_cast<size_t>(room) : 0;
  faultBytesWritten += static_cast<int64_t>(allowed);
  return allowed;
}

}  // namespace internal

ScopedIoFaults::ScopedIoFaults(const IoFaults& installed) {
  faults = &installed;
  faultBytesWritten = 0;
  faultStatsPassed = 0;
  renamesSeen = 0;
}

ScopedIoFaults::~ScopedIoFaults() { faults = nullptr; }

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(std::exchange(other.status_, 0)),
      namedForFaults_(std::exchange(other.namedForFaults_, false)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    status_ = std::exchange(other.status_, 0);
    namedForFaults_ = std::exchange(other.namedForFaults_, false);
  }
  return *this;
}

bool File::Fail(int err) {
  status_ = StatusFromErrno(err);
  return false;
}

bool File::Open(const std::string& path, OpenMode mode, uint32_t permissions) {
  if (fd_ >= 0) Close();
  status_ = 0;
  namedForFaults_ = internal::NamedForFaults(path);
  if (mode == OpenMode::ReadData) internal::NoteOpenToRead(path);
  if (const int err = internal::OpenFault(path)) return Fail(err);

  const bool own =
      mode == OpenMode::OwnRead || mode == OpenMode::OwnAppend || mode == OpenMode::OwnRewrite;
  if (own) {
    // Something other than a plain file in the place of one of our own files (a FIFO, a
    // device, a directory) is not even opened: opening a device can have effects of its own.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(EACCES);
  }
  // A log is appended to only where the own-file rule lets a link lead: the very name
  // found is opened without following a link that may have been put there since.
  OwnPath target;
  const std::string* opened = &path;
  bool mustStayTheUsers = false;
  uint32_t user = 0;
  if (mode == OpenMode::OwnAppend) {
    int32_t status = 0;
    switch (ResolveOwnPath(path, target, status)) {
      case OwnPathResult::Ok: break;
      case OwnPathResult::Foreign: return Fail(EACCES);
      case OwnPathResult::Failed: status_ = status; return false;
    }
    opened = &target.path;
    mustStayTheUsers = target.throughLink;
    user = target.user;
  }
  int flags = OpenFlags(mode);
  int fd = OpenDescriptor(*opened, flags, permissions);
  if (fd < 0 && errno == EPERM && (flags & O_NOATIME)) {
    // O_NOATIME is only allowed on files the caller owns.
    flags &= ~O_NOATIME;
    fd = OpenDescriptor(*opened, flags, permissions);
  }
  // ENXIO: a FIFO without a reader; ELOOP: a link put in place of a log since it was
  // looked at.
  if (fd < 0) {
    const bool refused = own && (errno == ENXIO || (errno == ELOOP && mode == OpenMode::OwnAppend));
    return Fail(refused ? EACCES : errno);
  }

  if (mode == OpenMode::ReadData || own) {
    // Opened non-blocking so a FIFO or a device cannot hang us; only plain files pass (the
    // check above may have raced with a swap). The flag stays: reads of a plain file never
    // wait for a writer, and signing many small files would pay two more system calls each
    // to clear it (Read clears it should a file system ever answer EAGAIN).
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return Fail(err);
    }
    if (!S_ISREG(st.st_mode) || (mustStayTheUsers && st.st_uid != user)) {
      ::close(fd);
      return Fail(own ? EACCES : EINVAL);
    }
  }
  fd_ = fd;
  return true;
}

int64_t File::Read(void* buffer, size_t count) {
  if (fd_ < 0) {
    Fail(EBADF);
    return -1;
  }
  if (const int err = internal::ReadFault(namedForFaults_)) {
    Fail(err);
    return -1;
  }
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && ClearNonBlocking(fd_)) continue;
      Fail(errno);
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  status_ = 0;
  internal::CountRead(static_cast<int64_t>(done));
  return static_cast<int64_t>(done);
}

bool File::Write(const void* data, size_t count) {
  if (fd_ < 0) return Fail(EBADF);
  int injected = 0;
  const size_t allowed = internal::WriteAllowance(count, injected);
  const char* in = static_cast<const char*>(data);
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd_, in + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (injected) return Fail(injected);
  status_ = 0;
  return true;
}

bool File::Seek(int64_t offset) {
  if (fd_ < 0) return Fail(EBADF);
  if (::lseek(fd_, offset, SEEK_SET) < 0) return Fail(errno);
  status_ = 0;
  return true;
}

bool File::Truncate(int64_t size) {
  if (fd_ < 0) return Fail(EBADF);
  if (::ftruncate(fd_, size) != 0) return Fail(errno);
  status_ = 0;
  return true;
}

int64_t File::Size() {
  if (fd_ < 0) {
    Fail(EBADF);
    return -1;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    Fail(errno);
    return -1;
  }
  status_ = 0;
  return st.st_size;
}

bool File::Stat(DirEntry& entry) {
  if (fd_ < 0) return Fail(EBADF);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Fail(errno);
  internal::FillFromStat(st, entry);
  status_ = 0;
  return true;
}

bool File::Close() {
  if (fd_ < 0) return Fail(EBADF);
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close is interrupted, so EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  status_ = 0;
  return true;
}

size_t DescriptorLimit(size_t fallback) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return fallback;
  return static_cast<size_t>(limit.rlim_cur);
}

bool RemoveFile(const std::string& path, int32_t& status) {
  int err = internal::RemoveFault();
  if (err == 0 && ::unlink(path.c_str()) != 0) err = errno;
  status = err ? StatusFromErrno(err) : 0;
  return err == 0;
}

bool MakeDirectories(const std::string& path, uint32_t mode, int32_t& status) {
  status = 0;
  std::string prefix;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    prefix = path.substr(0, end);
    start = end + 1;
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      status = StatusFromErrno(errno);
      return false;
    }
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    status = StatusFromErrno(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    status = StatusFromErrno(ENOTDIR);
    return false;
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to, int32_t& status) {
  int err = internal::RenameFault();
  if (err == 0 && ::rename(from.c_str(), to.c_str()) != 0) err = errno;
  status = err ? StatusFromErrno(err) : 0;
  return err == 0;
}

}  // namespace platform
