// Runs a check in a child process with a mount namespace of its own, so the mounts it
// makes vanish with it; root there may then hand the check to an ordinary user.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace mount_namespace {

// The child's exit code when no namespace or mount could be made: the test is skipped.
constexpr int kCannotMount = 77;

// Enters a mount namespace of its own whose mounts do not reach the parent's: as root,
// or through a user namespace (mapping the user to root in it) otherwise.
inline bool Enter() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The exit code of `body` run in a child in its own mount namespace: kCannotMount when
// none could be made, -1 when the child did not end normally.
inline int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return kCannotMount;
  if (child == 0) ::_exit(Enter() ? body() : kCannotMount);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// True when this process is really root (not only root of a user namespace it made):
// only then can the check be handed to an ordinary user of the machine.
inline bool CanDropToAnotherUser() { return ::getuid() == 0; }

}  // namespace mount_namespace
