// Hidden names of links made to replace a copy, and removing those a run left behind.
#include "catalog/walk/pending_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errno_status.h"

bool IsPendingLinkName(std::string_view entryName) {
  return entryName.size() > kPendingLinkPrefix.size() &&
         entryName.substr(0, kPendingLinkPrefix.size()) == kPendingLinkPrefix;
}

std::string FreshPendingLinkName(int dirFd) {
  // A generator of its own: other users of random numbers are not disturbed.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    std::string name = std::string(kPendingLinkPrefix) + digits;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return name;
  }
}

LinkLeftover RemovePendingLink(int dirFd, const std::string& entryName, int32_t& status) {
  if (!IsPendingLinkName(entryName)) return LinkLeftover::NotPending;
  struct stat st;
  if (::fstatat(dirFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return LinkLeftover::NotPending;
    status = platform::StatusFromErrno(errno);
    return LinkLeftover::Failed;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return LinkLeftover::Kept;
  if (::unlinkat(dirFd, entryName.c_str(), 0) != 0) {
    status = platform::StatusFromErrno(errno);
    return LinkLeftover::Failed;
  }
  return LinkLeftover::Removed;
}
