// Trees far deeper than PATH_MAX, made and removed through descriptors for tests.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace deep_tree {

// Makes `levels` directories, each called `name`, one inside the other below the
// directory `base` holds, and answers a descriptor of the deepest (or -1). Only one
// descriptor is open at a time.
inline int MakeChain(int base, const std::string& name, int levels) {
  int current = ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < levels && current >= 0; ++i) {
    int next = -1;
    if (::mkdirat(current, name.c_str(), 0755) == 0 || errno == EEXIST) {
      next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    ::close(current);
    current = next;
  }
  return current;
}

// Writes a file below a directory descriptor; true when all of it was written.
inline bool WriteAt(int dir, const std::string& name, std::string_view contents) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
  return ::close(fd) == 0 && written;
}

// Removes `name` below `base` with everything in it, however deep, holding two
// descriptors at most: it goes down to an empty directory, removes it from its parent
// (reached through ".."), and goes on from there. True when all of it went.
inline bool RemoveTree(int base, const std::string& name) {
  struct stat st;
  if (::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(base, name.c_str(), 0) == 0;
  std::vector<std::string> path{name};  // names from `base` down to the current directory
  int current = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (current >= 0) {
    DIR* dir = ::fdopendir(::dup(current));
    if (dir == nullptr) break;
    std::string subdirectory;
    while (const dirent* d = ::readdir(dir)) {
      const std::string entry = d->d_name;
      if (entry == "." || entry == "..") continue;
      if (::fstatat(current, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (subdirectory.empty()) subdirectory = entry;
      } else {
        ::unlinkat(current, entry.c_str(), 0);
      }
    }
    ::closedir(dir);
    if (!subdirectory.empty()) {
      const int next =
          ::openat(current, subdirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(current);
      current = next;
      path.push_back(subdirectory);
      continue;
    }
    // Empty now: remove it from its parent and go on there.
    const int parent = path.size() == 1
                           ? ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    current = -1;
    if (parent < 0) return false;
    const bool removed = ::unlinkat(parent, path.back().c_str(), AT_REMOVEDIR) == 0;
    path.pop_back();
    if (!removed || path.empty()) {
      ::close(parent);
      return removed;
    }
    current = parent;
  }
  if (current >= 0) ::close(current);
  return false;
}

}  // namespace deep_tree
