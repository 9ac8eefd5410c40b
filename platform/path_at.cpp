// Paths of any length opened through directory descriptors, component by component.
#include "platform/path_at.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/errno_status.h"

namespace platform {
namespace {

// Intermediate components only need to be searched, not read: an O_PATH descriptor serves
// as the base of the next openat and passes directories the user may enter but not list.
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Fail(int err, int32_t& status) {
  errno = err;
  status = StatusFromErrno(err);
  return false;
}

// Opens a copy of `base` for walking from it ("." relative to it).
int OpenStart(int base, std::string_view path) {
  if (!path.empty() && path.front() == '/') return ::open("/", kPassFlags);
  return ::openat(base, ".", kPassFlags);
}

// Walks `path` below `start` (which it takes over), each component through the one
// before; the last is opened with `lastFlags` (with no component at all, `start` itself
// is opened again with them).
bool WalkComponents(UniqueFd start, std::string_view path, int lastFlags, UniqueFd& dir,
                    int32_t& status) {
  std::vector<std::string_view> names;
  for (size_t pos = 0; pos <= path.size();) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(pos, slash - pos);
    if (!name.empty() && name != ".") names.push_back(name);
    pos = slash + 1;
  }
  UniqueFd current = std::move(start);
  if (names.empty()) names.push_back(".");
  std::string name;
  for (size_t i = 0; i < names.size(); ++i) {
    name.assign(names[i]);
    const int flags = i + 1 == names.size() ? lastFlags : kPassFlags;
    const int fd = ::openat(current.Get(), name.c_str(), flags);
    if (fd < 0) return Fail(errno, status);
    current.Reset(fd);
  }
  dir = std::move(current);
  status = 0;
  return true;
}

// The descriptor a path's walk starts from: its followed prefix opened in one lookup, the
// root, or the current directory; `rest` is what is left to walk.
bool OpenPrefix(std::string_view path, size_t followedPrefix, UniqueFd& start,
                std::string_view& rest, int32_t& status) {
  if (followedPrefix > path.size()) return Fail(EINVAL, status);
  if (followedPrefix > 0) {
    const bool atBoundary = path[followedPrefix - 1] == '/' || followedPrefix == path.size() ||
                            path[followedPrefix] == '/';
    if (!atBoundary) return Fail(EINVAL, status);
    if (followedPrefix >= PATH_MAX) return Fail(ENAMETOOLONG, status);
    const std::string prefix(path.substr(0, followedPrefix));
    const int fd = ::open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(errno, status);
    start.Reset(fd);
    rest = path.substr(followedPrefix);
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return true;
  }
  const int fd = OpenStart(AT_FDCWD, path);
  if (fd < 0) return Fail(errno, status);
  start.Reset(fd);
  rest = path;
  return true;
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) {
    // Closing on the way out of a failure keeps the failure's errno for the caller.
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool OpenSubdirectory(int parent, const std::string& name, UniqueFd& dir, int32_t& status) {
  const int fd = ::openat(parent, name.c_str(), kListFlags);
  if (fd < 0) return Fail(errno, status);
  dir.Reset(fd);
  status = 0;
  return true;
}

bool OpenDirectoryPath(std::string_view path, UniqueFd& dir, int32_t& status,
                       size_t followedPrefix) {
  UniqueFd start;
  std::string_view rest;
  if (!OpenPrefix(path, followedPrefix, start, rest, status)) return false;
  return WalkComponents(std::move(start), rest, kListFlags, dir, status);
}

bool OpenDirectoryBelow(int base, std::string_view path, UniqueFd& dir, int32_t& status) {
  const int fd = OpenStart(base, path);
  if (fd < 0) return Fail(errno, status);
  return WalkComponents(UniqueFd(fd), path, kListFlags, dir, status);
}

bool OpenParentDirectory(std::string_view path, UniqueFd& parent, std::string& leaf,
                         int32_t& status, size_t followedPrefix) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const size_t leafStart = slash == std::string_view::npos || slash >= end ? 0 : slash + 1;
  if (end == leafStart) return Fail(ENOENT, status);
  leaf.assign(path.substr(leafStart, end - leafStart));
  // The directory part keeps its leading '/' so an absolute path stays absolute.
  std::string_view directory = path.substr(0, leafStart);
  if (directory.empty() && slash == 0) directory = "/";
  if (followedPrefix > directory.size()) followedPrefix = directory.size();

  UniqueFd start;
  std::string_view rest;
  if (!OpenPrefix(directory, followedPrefix, start, rest, status)) return false;
  // A folder the user may enter and change but not list still serves for unlinkat and
  // renameat: then the descriptor is an O_PATH one.
  UniqueFd opened;
  if (WalkComponents(std::move(start), rest, kListFlags, opened, status)) {
    parent = std::move(opened);
    return true;
  }
  if (status != StatusFromErrno(EACCES)) return false;
  if (!OpenPrefix(directory, followedPrefix, start, rest, status)) return false;
  if (!WalkComponents(std::move(start), rest, kPassFlags, opened, status)) return false;
  parent = std::move(opened);
  return true;
}

}  // namespace platform
