// Paths of any length opened through directory descriptors, component by component, never
// through a symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Every function here answers false with `status` set on failure, and errno then still
// holds the error of the call that failed.

// Owns one descriptor and closes it when it goes (or is reset); closing leaves errno as
// it was.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens the subdirectory `name` (one component, no '/') of the directory `parent` holds,
// never through a symbolic link: O_DIRECTORY | O_NOFOLLOW, so an entry swapped for a link
// answers ELOOP or ENOTDIR instead of being followed. False with `status` set.
bool OpenSubdirectory(int parent, const std::string& name, UniqueFd& dir, int32_t& status);

// Opens the directory `path` names, whatever its length (far beyond PATH_MAX). Every
// component is opened through the descriptor of the one before it with O_NOFOLLOW, so no
// symbolic link anywhere in the path is followed (ELOOP/ENOTDIR status instead). The first
// `followedPrefix` bytes are the exception: that leading part (a root the user chose, which
// may go through links; it must end at a component boundary and be shorter than PATH_MAX)
// is looked up in one open as the system does. A relative path starts at the current
// directory; empty components and "." are passed over. False with `status` set.
bool OpenDirectoryPath(std::string_view path, UniqueFd& dir, int32_t& status,
                       size_t followedPrefix = 0);

// The same below an open directory: `path` is taken relative to `base` (an absolute one
// from the root), every component refusing links.
bool OpenDirectoryBelow(int base, std::string_view path, UniqueFd& dir, int32_t& status);

// Opens the directory that holds `path`'s last component, the same way as
// OpenDirectoryPath, and gives that component in `leaf` (trailing '/' ignored), ready for
// openat, unlinkat, renameat or fstatat on (parent, leaf). A path with no last component
// ("", "/") answers false with the status of ENOENT.
bool OpenParentDirectory(std::string_view path, UniqueFd& parent, std::string& leaf,
                         int32_t& status, size_t followedPrefix = 0);

}  // namespace platform
