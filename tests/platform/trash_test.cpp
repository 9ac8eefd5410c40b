// The trash of another file system: the folder at its top that a file goes to, and the
// info file's path relative to that top. Each case mounts a file system of its own (a
// tmpfs) in a child process with a private mount namespace, so nothing outlives it.
#include "platform/trash.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace platform {
namespace {

constexpr int kCannotMount = 77;

bool WriteProcFile(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  return static_cast<bool>(out.flush());
}

// As root a mount namespace of its own; as a user one inside a user namespace, in which
// the user is root (uid 0) as the trash code sees it.
bool EnterOwnMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return in ? text.str() : "<missing>";
}

// Runs `body` in a child with a private mount namespace and a tmpfs mounted at `top`.
// The child's findings come back as text: empty when all was as expected. Answers false
// when no file system could be mounted there.
bool OnOwnFileSystem(const std::string& top, const std::string& reportPath,
                     const std::function<std::string()>& body, std::string& findings) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (!EnterOwnMountNamespace() || ::mount("tmpfs", top.c_str(), "tmpfs", 0, "mode=0755") != 0)
      ::_exit(kCannotMount);
    const std::string found = body();
    std::ofstream(reportPath) << found;
    ::umount(top.c_str());
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kCannotMount) return false;
  findings = WEXITSTATUS(status) == 0 ? ReadWhole(reportPath) : "the child failed";
  return true;
}

// Moves `leaf` of folder `dirFd` into the trash's files folder under `name`.
TrashFolder::MoveFn MoveFrom(int dirFd, const std::string& leaf) {
  return [dirFd, leaf](int filesFd, const std::string& name, int32_t& status, bool& nameTaken) {
    if (::renameat2(dirFd, leaf.c_str(), filesFd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    nameTaken = errno == EEXIST;
    status = 5;
    return false;
  };
}

TEST(TrashFolderTest, AFileOnAnotherFileSystemGoesToTheTrashAtItsTop) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& top)> prepare;  // makes what the top holds
    const char* trash;                                    // where the file must go, below the top
  };
  const Case cases[] = {
      {"a shared .Trash with the sticky bit",
       [](const std::string& top) {
         return ::mkdir((top + "/.Trash").c_str(), 0777) == 0 &&
                ::chmod((top + "/.Trash").c_str(), 01777) == 0;
       },
       "/.Trash/0"},
      {"a shared .Trash without the sticky bit",
       [](const std::string& top) {
         return ::mkdir((top + "/.Trash").c_str(), 0777) == 0 &&
                ::chmod((top + "/.Trash").c_str(), 0777) == 0;
       },
       "/.Trash-0"},
      {"a .Trash that is a link to a sticky folder",
       [](const std::string& top) {
         return ::mkdir((top + "/elsewhere").c_str(), 0777) == 0 &&
                ::chmod((top + "/elsewhere").c_str(), 01777) == 0 &&
                ::symlink("elsewhere", (top + "/.Trash").c_str()) == 0;
       },
       "/.Trash-0"},
      {"no shared .Trash", [](const std::string&) { return true; }, "/.Trash-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string top = dir / "mnt";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0700), 0);
    ScopedEnv dataHome("XDG_DATA_HOME", dir / "home");  // on another file system than the file
    std::string findings;
    const bool mounted = OnOwnFileSystem(
        top, dir / "report",
        [&]() -> std::string {
          if (!c.prepare(top)) return "the top cannot be prepared";
          if (::mkdir((top + "/sub").c_str(), 0755) != 0) return "no sub folder";
          const std::string file = top + "/sub/my file.txt";
          std::ofstream(file) << "contents";
          const int folder = ::open((top + "/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (folder < 0) return "the folder does not open";
          TrashFolder trash;
          int32_t status = 0;
          std::string wrong;
          if (!trash.OpenFor(folder, file, status)) {
            wrong = "no trash, status " + std::to_string(status);
          } else if (!trash.Put(file, MoveFrom(folder, "my file.txt"), status)) {
            wrong = "not put, status " + std::to_string(status);
          }
          ::close(folder);
          if (!wrong.empty()) return wrong;
          const std::string location = top + c.trash;
          if (trash.Location() != location) wrong += "trash at " + trash.Location() + "\n";
          if (ReadWhole(location + "/files/my file.txt") != "contents")
            wrong += "the file is not in files/\n";
          if (ReadWhole(file) != "<missing>") wrong += "the file is still where it was\n";
          const std::string info = ReadWhole(location + "/info/my file.txt.trashinfo");
          if (info.find("\nPath=sub/my%20file.txt\n") == std::string::npos)
            wrong += "info file: " + info + "\n";
          struct stat st {};
          if (::lstat(location.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
              (st.st_mode & 07777) != 0700)
            wrong += "the trash folder is not the user's alone\n";
          if (std::string(c.trash) != "/.Trash/0" && ::lstat((top + "/.Trash/0").c_str(), &st) == 0)
            wrong += "a folder was made in a shared .Trash that may not be used\n";
          if (ReadWhole(dir / "home/Trash/info/my file.txt.trashinfo") != "<missing>")
            wrong += "the home trash was used\n";
          return wrong;
        },
        findings);
    if (!mounted)
      GTEST_SKIP() << "no file system can be mounted here (needs root or user namespaces)";
    EXPECT_EQ(findings, "");
  }
}

}  // namespace
}  // namespace platform
