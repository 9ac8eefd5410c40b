// Tests of reading the archive attribute: file systems without one, and a real vfat image.
#include "platform/fat_attributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace platform {
namespace {

TEST(ReadArchiveBit, OtherFileSystemsKeepNone) {
  TempDir dir;
  const std::string file = dir.Write("plain", "x");
  ASSERT_EQ(symlink(file.c_str(), (dir / "link").c_str()), 0);
  const struct {
    std::string path;
    int32_t status;
  } cases[] = {
      {file, 0},
      {dir / "missing", 2},
      {dir / "link", 31},  // a link is never followed
      {dir.Path(), 0},     // a directory is no file
  };
  for (const auto& c : cases) {
    int32_t status = -1;
    EXPECT_EQ(ReadArchiveBit(c.path, status), ArchiveBit::NotKept) << c.path;
    EXPECT_EQ(status, c.status) << c.path;
  }
}

// Sets or clears a file's archive bit on FAT; false when that fails.
bool SetArchive(const std::string& path, bool set) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  __u32 attributes = 0;
  bool done = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
  attributes = set ? (attributes | ATTR_ARCH) : (attributes & ~ATTR_ARCH);
  done = done && ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
  ::close(fd);
  return done;
}

// A vfat image mounted in a mount namespace of a child process (root, mkfs.vfat and a
// kernel with vfat needed). The child's exit code: 0 as expected, 1 a wrong answer, 77 no
// vfat mount possible.
TEST(ReadArchiveBit, AVfatFileAnswersItsArchiveBit) {
  constexpr int kCannotMount = 77;
  TempDir dir;
  const std::string image = dir / "fat.img";
  const std::string mountPoint = dir / "mnt";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string log = dir / "mount.log";
    const std::string make = "{ truncate -s 2M '" + image + "' && mkfs.vfat '" + image +
                             "' && mount -o loop -t vfat '" + image + "' '" + mountPoint +
                             "'; } >'" + log + "' 2>&1";
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        std::system(make.c_str()) != 0)
      _exit(kCannotMount);
    const std::string file = mountPoint + "/FILE.TXT";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) _exit(1);
    close(fd);
    int32_t status = 0;
    bool right = SetArchive(file, true) && ReadArchiveBit(file, status) == ArchiveBit::Set;
    right = right && SetArchive(file, false) && ReadArchiveBit(file, status) == ArchiveBit::Clear;
    umount(mountPoint.c_str());
    _exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount)
    GTEST_SKIP() << "no vfat image can be mounted here (needs root, mkfs.vfat and vfat support)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
