// Reading the archive attribute of a file on a FAT file system.
#include "platform/fat_attributes.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_status.h"
#include "platform/file_folder.h"

namespace platform {
namespace {

// The file type is checked only after opening, so O_NONBLOCK is needed to keep a FIFO without a
// writer from hanging the open.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the file without following a link; a path beyond PATH_MAX through its folder.
int OpenForAttributes(const std::string& path, int32_t& status) {
  int fd = -1;
  // PATH_MAX counts the terminating null, so a path of exactly that many characters already takes
  // the other branch.
  if (path.size() < PATH_MAX) {
    fd = ::open(path.c_str(), kReadFlags);
  } else {
    UniqueFd folder;
    std::string leaf;
    if (!OpenFolderOf(path, folder, leaf, status)) return -1;
    fd = ::openat(folder.Get(), leaf.c_str(), kReadFlags);
  }
  if (fd < 0) status = StatusFromErrno(errno);
  return fd;
}

}  // namespace

ArchiveBit ReadArchiveBit(const std::string& path, int32_t& status) {
  status = 0;
  const UniqueFd file(OpenForAttributes(path, status));
  if (!file.Valid()) return ArchiveBit::NotKept;
  struct stat st;
  struct statfs fs;
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::fstatfs(file.Get(), &fs) != 0)
    return ArchiveBit::NotKept;
  // Must come before the ioctl: a file system that does not know the request would fail it, and
  // the file would be answered as Set.
  if (fs.f_type != MSDOS_SUPER_MAGIC) return ArchiveBit::NotKept;
  __u32 attributes = 0;
  if (::ioctl(file.Get(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
    status = StatusFromErrno(errno);
    return ArchiveBit::Set;
  }
  // With ATTR_ARCH being 0x20, attributes of 0x21 give Set and 0x01 gives Clear.
  return (attributes & ATTR_ARCH) != 0 ? ArchiveBit::Set : ArchiveBit::Clear;
}

}  // namespace platform
