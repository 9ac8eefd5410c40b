// Directory entries: a streaming reader over one directory and a single-path lstat.
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/errno_status.h"
#include "platform/io_faults_internal.h"

namespace platform {
namespace internal {

// Leaves `entry.name` alone, so callers that go by a name set it themselves.
void FillFromStat(const struct stat& st, DirEntry& entry) {
  entry.type = EntryTypeFromMode(st.st_mode);
  // `st_size` is signed; a negative value cast straight to uint64_t would turn into an enormous
  // size.
  entry.size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
  entry.mode = st.st_mode;
  entry.mtime = st.st_mtim.tv_sec;
  entry.dev = st.st_dev;
  entry.ino = st.st_ino;
}

}  // namespace internal

using internal::FillFromStat;

namespace {
// Each hook has one process-wide slot without locking, and null means no hook. A guard's
// destructor empties the slot instead of restoring an earlier hook, so guards of one kind must not
// overlap.
std::unique_ptr<std::function<void(const std::string&)>> openChildHook;
std::unique_ptr<std::function<void()>> readEntryHook;
}  // namespace

ScopedOpenChildHook::ScopedOpenChildHook(std::function<void(const std::string& name)> hook) {
  openChildHook = std::make_unique<std::function<void(const std::string&)>>(std::move(hook));
}

ScopedOpenChildHook::~ScopedOpenChildHook() { openChildHook.reset(); }

ScopedReadEntryHook::ScopedReadEntryHook(std::function<void()> hook) {
  readEntryHook = std::make_unique<std::function<void()>>(std::move(hook));
}

ScopedReadEntryHook::~ScopedReadEntryHook() { readEntryHook.reset(); }

EntryType EntryTypeFromMode(uint32_t mode) {
  // The mask drops the permission bits: 0100644 becomes 0100000, which is S_IFREG.
  switch (mode & S_IFMT) {
    case S_IFREG: return EntryType::Regular;
    case S_IFDIR: return EntryType::Directory;
    case S_IFLNK: return EntryType::Symlink;
    case S_IFIFO: return EntryType::Fifo;
    case S_IFSOCK: return EntryType::Socket;
    case S_IFCHR:
    case S_IFBLK: return EntryType::Device;
    default: return EntryType::Other;
  }
}

DirReader::~DirReader() { Close(); }

void DirReader::Close() {
  // closedir also closes the descriptor beneath. Nulling `dir_` makes a second Close, such as the
  // destructor's, do nothing.
  if (dir_) closedir(dir_);
  dir_ = nullptr;
}

int DirReader::Fd() const { return dir_ ? dirfd(dir_) : -1; }

bool DirReader::BeginOpen(const std::string& path) {
  Close();
  status_ = 0;
  if (const int err = internal::DirOpenFault(path)) {
    status_ = StatusFromErrno(err);
    return false;
  }
  return true;
}

bool DirReader::Open(const std::string& path) {
  if (!BeginOpen(path)) return false;
  dir_ = opendir(path.c_str());
  if (!dir_) {
    status_ = StatusFromErrno(errno);
    return false;
  }
  return true;
}

bool DirReader::OpenChild(const DirReader& parent, const std::string& name) {
  return OpenChild(parent.Fd(), name);
}

bool DirReader::OpenChild(int parentFd, const std::string& name) {
  // BeginOpen closes this reader's own directory first, so `parentFd` must not be the descriptor
  // this reader holds.
  if (!BeginOpen(name)) return false;
  // Rejected before openat because some negative values have a meaning there: AT_FDCWD would
  // resolve the name against the working directory. A closed parent arrives here as -1 and gives
  // status 6.
  if (parentFd < 0) {
    status_ = StatusFromErrno(EBADF);
    return false;
  }
  if (openChildHook != nullptr) (*openChildHook)(name);
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    status_ = StatusFromErrno(errno);
    return false;
  }
  // On success the stream owns `fd`; on failure it is still ours to close, after errno has been
  // read, since close may change it.
  dir_ = fdopendir(fd);
  if (!dir_) {
    status_ = StatusFromErrno(errno);
    close(fd);
    return false;
  }
  return true;
}

long DirReader::Tell() const { return dir_ ? telldir(dir_) : 0; }

void DirReader::Seek(long position) {
  if (dir_) seekdir(dir_, position);
}

bool DirReader::IsDirectory(uint64_t dev, uint64_t ino) const {
  struct stat st;
  // Inode numbers are unique only within one file system, so the device must match too.
  return dir_ && fstat(dirfd(dir_), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev &&
         st.st_ino == ino;
}

bool DirReader::Next(DirEntry& entry) {
  while (NextName(entry)) {
    int32_t status = 0;
    if (!ExamineEntry(dirfd(dir_), entry, status)) continue;  // removed since it was listed
    status_ = status;
    return true;
  }
  return false;
}

bool DirReader::NextName(DirEntry& entry) {
  if (!dir_) {
    status_ = StatusFromErrno(EBADF);
    return false;
  }
  // Runs once per call, outside the loop, so skipped dot entries do not trigger it again.
  if (readEntryHook) (*readEntryHook)();
  for (;;) {
    // readdir returns null both at the end and on error, and only errno tells them apart; a stale
    // value would make a normal end look like a failure.
    errno = 0;
    const dirent* d = readdir(dir_);
    if (!d) {
      status_ = errno ? StatusFromErrno(errno) : 0;
      return false;
    }
    const char* name = d->d_name;
    // Only the exact names "." and ".." are skipped; ".git" and "..a" fail these tests and are
    // kept.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    entry.name.assign(name);
    // Only name and inode are set here; the other fields keep whatever a reused entry held until
    // ExamineEntry fills them.
    entry.ino = d->d_ino;
    status_ = 0;
    return true;
  }
}

bool ExamineEntry(int dirFd, DirEntry& entry, int32_t& status) {
  struct stat st;
  int err = internal::EntryStatFault(entry.name);
  if (err == 0 && fstatat(dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) err = errno;
  if (err == ENOENT) return false;  // removed since it was listed: it is simply gone
  if (err != 0) {
    // Answered so the caller can report it; type Other is never catalogued or entered.
    entry.type = EntryType::Other;
    // Cleared so that a reused entry does not show the previous file's values; `ino` stays as the
    // directory listing gave it.
    entry.size = 0;
    entry.mode = 0;
    entry.mtime = 0;
    entry.dev = 0;
    status = StatusFromErrno(err);
    return true;
  }
  FillFromStat(st, entry);
  status = 0;
  return true;
}

namespace {

template <typename StatFn>
bool StatWith(StatFn statFn, const std::string& path, DirEntry& entry, int32_t& status) {
  struct stat st;
  int err = internal::EntryStatFault(path);
  if (err == 0 && statFn(path.c_str(), &st) != 0) err = errno;
  // Unlike ExamineEntry, a missing file is a failure here (ENOENT gives status 2), and `entry` is
  // left untouched.
  if (err != 0) {
    status = StatusFromErrno(err);
    return false;
  }
  entry.name = path;
  FillFromStat(st, entry);
  status = 0;
  return true;
}

}  // namespace

bool StatPath(const std::string& path, DirEntry& entry, int32_t& status) {
  return StatWith(::lstat, path, entry, status);
}

bool StatTarget(const std::string& path, DirEntry& entry, int32_t& status) {
  return StatWith(::stat, path, entry, status);
}

bool StatAt(int dirFd, const std::string& name, DirEntry& entry, int32_t& status) {
  // The lambda binds `dirFd` so that fstatat fits the two-argument shape StatWith calls.
  return StatWith(
      [dirFd](const char* entryName, struct stat* st) {
        return ::fstatat(dirFd, entryName, st, AT_SYMLINK_NOFOLLOW);
      },
      name, entry, status);
}

}  // namespace platform
