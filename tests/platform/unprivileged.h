// Runs a check as a user whom file permissions bind: in place for an ordinary user, in a
// child process that has given up root otherwise (root reads and enters everything).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace unprivileged {

// The user and group root's child becomes ("nobody" on Debian).
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

// Answers the check's answer; false also when the child could not drop root. Files the
// check needs must be reachable by kUser (directories 0755 or so).
inline bool Run(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(kGroup, kGroup, kGroup) == 0 &&
                         ::setresuid(kUser, kUser, kUser) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace unprivileged
