// The old archive kept under a hidden name while a member deletion proves itself.
#include "catalog/archive/archive_keeper.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/errno_status.h"
#include "platform/path_at.h"

namespace {

constexpr int kNameTries = 100;
constexpr size_t kCopyChunk = size_t{1} << 16;

// The hidden name of try `attempt`: the archive's own name after the prefix while it fits
// and is free, then numbered names of this process.
std::string HiddenNameFor(const std::string& name, int attempt) {
  std::string hidden = std::string(kKeptArchivePrefix) + name;
  if (attempt == 0 && hidden.size() <= NAME_MAX) return hidden;
  return std::string(kKeptArchivePrefix) + std::to_string(::getpid()) + "." +
         std::to_string(attempt);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Copies entry `from` to the new entry `to` of the same folder with its mode and times.
// False with errno set; a half-made copy is removed.
bool CopyEntry(int folderFd, const std::string& from, const std::string& to) {
  platform::UniqueFd in(::openat(folderFd, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0) return false;
  const mode_t mode = st.st_mode & 07777;
  platform::UniqueFd out(::openat(
      folderFd, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0700));
  if (!out.Valid()) return false;
  // A clone shares the blocks where the file system can; otherwise the bytes are copied.
  const bool cloned = ::ioctl(out.Get(), FICLONE, in.Get()) == 0;
  bool copied = true;
  std::vector<char> buffer(cloned ? 0 : kCopyChunk);
  while (!cloned) {
    const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = false;
    if (got <= 0) break;
    if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(got))) {
      copied = false;
      break;
    }
  }
  // The owner too, where this process may give it (root putting back another's archive).
  if (copied && ::geteuid() == 0) (void)!::fchown(out.Get(), st.st_uid, st.st_gid);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  copied = copied && ::fchmod(out.Get(), mode) == 0 && ::futimens(out.Get(), times) == 0 &&
           ::fsync(out.Get()) == 0;
  if (!copied) {
    const int err = errno;
    ::unlinkat(folderFd, to.c_str(), 0);
    errno = err;
  }
  return copied;
}

}  // namespace

ArchiveKeeper::~ArchiveKeeper() {
  if (!held_) return;
  // Only the kept file goes: a name that now stands for another file is left alone.
  struct stat st;
  if (::fstatat(folderFd_, hidden_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
      st.st_ino == ino_)
    ::unlinkat(folderFd_, hidden_.c_str(), 0);
}

bool ArchiveKeeper::Keep(int folderFd, const std::string& name, int32_t& status) {
  folderFd_ = folderFd;
  name_ = name;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string hidden = HiddenNameFor(name, attempt);
    if (!CopyEntry(folderFd_, name_, hidden)) {
      if (errno == EEXIST) continue;
      status = platform::StatusFromErrno(errno);
      return false;
    }
    struct stat st;
    if (::fstatat(folderFd_, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      status = platform::StatusFromErrno(errno);
      return false;
    }
    hidden_ = hidden;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    held_ = true;
    return true;
  }
  status = platform::StatusFromErrno(EEXIST);
  return false;
}

bool ArchiveKeeper::PutBack(int32_t& status) {
  if (!held_) return false;
  if (::renameat(folderFd_, hidden_.c_str(), folderFd_, name_.c_str()) != 0) {
    status = platform::StatusFromErrno(errno);
    held_ = false;  // the only old copy stays under its hidden name
    return false;
  }
  return true;
}

int ArchiveKeeper::OpenKept() const {
  if (!held_) return -1;
  return ::openat(folderFd_, hidden_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}
