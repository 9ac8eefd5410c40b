// Rotating-disk detection over fake device trees, and first blocks on the real machine.
#include "platform/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/deep_tree.h"
#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

// A block device tree in the kernel's shape: devices under devices/..., each reached from
// dev/block/MAJ:MIN and class/block/NAME through links.
class FakeSysfs {
 public:
  explicit FakeSysfs(const TempDir& dir) : root_(dir / "sys") {
    // Parents come before their children because mkdir makes one level at a time; the empty entry
    // makes the root itself.
    for (const char* d : {"", "/dev", "/dev/block", "/class", "/class/block", "/devices"})
      ::mkdir((root_ + d).c_str(), 0755);
  }
  const std::string& Root() const { return root_; }

  // A whole disk; `rotational` empty leaves the flag out. Answers its directory.
  std::string Disk(const std::string& name, const std::string& majorMinor,
                   const std::string& rotational, const std::string& bus = "pci0000:00") {
    // The bus becomes part of the real path behind the links, so "pci0000:00/virtio1" puts vda
    // under /devices/pci0000:00/virtio1/block/vda.
    const std::string dir = MakeDirs("/devices/" + bus + "/block/" + name);
    if (!rotational.empty()) {
      ::mkdir((dir + "/queue").c_str(), 0755);
      Write(dir + "/queue/rotational", rotational + "\n");
    }
    Register(dir, name, majorMinor);
    return dir;
  }
  std::string Partition(const std::string& disk, const std::string& name,
                        const std::string& majorMinor) {
    // A partition lies inside its disk's directory and gets no queue of its own, so its flag can
    // only be found by going up to the disk.
    const std::string dir = disk + "/" + name;
    ::mkdir(dir.c_str(), 0755);
    Write(dir + "/partition", "1\n");
    Register(dir, name, majorMinor);
    return dir;
  }
  // A device-mapper or md device over `below`, its own flag saying `rotational`.
  std::string Stack(const std::string& name, const std::string& majorMinor,
                    const std::vector<std::string>& below, const std::string& rotational = "0") {
    // Registers like any disk, but under the virtual bus. The entries of `below` are directories
    // answered by Disk, Partition or Stack, so the lower devices have to be made first.
    const std::string dir = Disk(name, majorMinor, rotational, "virtual");
    ::mkdir((dir + "/slaves").c_str(), 0755);
    // Each link is named after the last part of its target: a directory ending in /block/sda/sda1
    // becomes slaves/sda1.
    for (const std::string& b : below)
      EXPECT_EQ(::symlink(b.c_str(), (dir + "/slaves/" + b.substr(b.rfind('/') + 1)).c_str()), 0);
    return dir;
  }

 private:
  // Makes each level of a path that starts with a slash and answers the full path. For
  // /devices/virtual, the first round finds the slash at 8 and makes /devices; the second finds
  // none, takes the length 16 and makes the rest; from is then 17 and the loop ends. Levels that
  // exist already make mkdir fail, which is ignored because devices share their upper directories.
  std::string MakeDirs(const std::string& relative) {
    std::string path = root_;
    size_t from = 1;
    while (from <= relative.size()) {
      size_t to = relative.find('/', from);
      if (to == std::string::npos) to = relative.size();
      path = root_ + relative.substr(0, to);
      ::mkdir(path.c_str(), 0755);
      from = to + 1;
    }
    return path;
  }
  // symlink does not replace an existing entry, so a number or name used twice in one tree fails
  // here.
  void Register(const std::string& dir, const std::string& name, const std::string& majorMinor) {
    EXPECT_EQ(::symlink(dir.c_str(), (root_ + "/dev/block/" + majorMinor).c_str()), 0);
    EXPECT_EQ(::symlink(dir.c_str(), (root_ + "/class/block/" + name).c_str()), 0);
  }
  // Returns nothing because ASSERT_GE is allowed only in void functions; on failure it leaves
  // Write alone, and the caller goes on.
  static void Write(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  std::string root_;
};

struct DeviceCase {
  unsigned major;
  unsigned minor;
  bool rotating;
  const char* what;
};

// Has to match the tree and mount table built in SetUp. A set flag does not count for the virtio,
// xvda and loop devices; a stacked device is judged by what lies below it and not by its own flag,
// and one rotating member is enough. Devices with major 0 are judged by the source of their mount.
constexpr DeviceCase kDevices[] = {
    {8, 0, true, "sda, a spinning disk"},
    {8, 1, true, "sda1, judged by its disk"},
    {8, 16, false, "sdb, a solid-state disk"},
    {8, 17, false, "sdb1, judged by its disk"},
    {259, 0, false, "nvme0n1"},
    {259, 1, false, "nvme1n1 without a flag"},
    {254, 0, false, "vda reporting rotational"},
    {254, 1, false, "vda1"},
    {202, 0, false, "xvda reporting rotational"},
    {7, 0, false, "loop0 reporting rotational"},
    {253, 0, true, "dm-0 over sda1, its own flag 0"},
    {253, 1, false, "dm-1 over vda, its own flag 1"},
    {253, 2, true, "dm-2 over dm-0"},
    {9, 0, true, "md0 over sdb and sda"},
    {9, 1, false, "md1 over sdb and nvme0n1"},
    {8, 32, false, "a device the tree does not hold"},
    {0, 45, true, "btrfs mounted from /dev/sda1"},
    {0, 46, false, "tmpfs"},
    {0, 47, false, "btrfs mounted from /dev/vda1"},
    {0, 48, false, "a major-0 device in no mount"},
};

// googletest builds a new fixture for each test, so a test may damage its tree without affecting
// the others.
class StorageTree : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeSysfs sys(temp_);
    const std::string sda = sys.Disk("sda", "8:0", "1");
    const std::string sda1 = sys.Partition(sda, "sda1", "8:1");
    const std::string sdb = sys.Disk("sdb", "8:16", "0");
    sys.Partition(sdb, "sdb1", "8:17");
    const std::string nvme = sys.Disk("nvme0n1", "259:0", "0");
    sys.Disk("nvme1n1", "259:1", "");
    const std::string vda = sys.Disk("vda", "254:0", "1", "pci0000:00/virtio1");
    sys.Partition(vda, "vda1", "254:1");
    sys.Disk("xvda", "202:0", "1", "vbd-51712");
    sys.Disk("loop0", "7:0", "1", "virtual");
    const std::string dm0 = sys.Stack("dm-0", "253:0", {sda1});
    sys.Stack("dm-1", "253:1", {vda}, "1");
    sys.Stack("dm-2", "253:2", {dm0});
    // The solid-state disk is listed first, and the answer still has to be that of the rotating
    // one.
    sys.Stack("md0", "9:0", {sdb, sda});
    sys.Stack("md1", "9:1", {sdb, nvme});
    // Copied because sys ends with SetUp while the tree itself stays in temp_.
    sysRoot_ = sys.Root();
    // The source that leads from a major-0 device to its disk stands after the lone dash: 0:45
    // leads to /dev/sda1. The last line has no such part and has to be left out of the table.
    mountinfo_ = temp_.Write(
        "mountinfo",
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 0:45 /@home /home rw,relatime shared:1 - btrfs /dev/sda1 rw,subvol=/@home\n"
        "41 28 0:46 / /tmp rw - tmpfs tmpfs rw\n"
        "42 28 0:47 / /data rw - btrfs /dev/vda1 rw\n"
        "43 28 0:49 / /odd rw\n");
  }

  TempDir temp_;
  std::string sysRoot_;
  std::string mountinfo_;
};

TEST_F(StorageTree, JudgesEachKindOfDevice) {
  const ScopedStorageRoots roots(sysRoot_, mountinfo_);
  for (const DeviceCase& c : kDevices) {
    EXPECT_EQ(IsRotatingStorage(makedev(c.major, c.minor)), c.rotating)
        << c.what << " (" << c.major << ":" << c.minor << ")";
  }
}

// Every device on one rotating disk (its partitions, what is stacked over them, a btrfs
// mounted from it) answers that disk's number; what does not rotate answers 0.
TEST_F(StorageTree, DevicesOfOneRotatingDiskShareItsNumber) {
  const ScopedStorageRoots roots(sysRoot_, mountinfo_);
  const uint32_t sda = RotatingDiskOf(makedev(8, 0));
  // 0 stands for not rotating, so without this check the comparisons below would also pass if all
  // the answers were 0.
  EXPECT_NE(sda, 0u);
  // A partition, dm-0 directly over it, dm-2 through dm-0, md0 with sda as its only rotating
  // member, and the btrfs mount.
  const std::pair<unsigned, unsigned> onSda[] = {{8, 1}, {253, 0}, {253, 2}, {9, 0}, {0, 45}};
  for (const auto& [major, minor] : onSda)
    EXPECT_EQ(RotatingDiskOf(makedev(major, minor)), sda) << major << ":" << minor;
  for (const DeviceCase& c : kDevices) {
    if (!c.rotating) {
      EXPECT_EQ(RotatingDiskOf(makedev(c.major, c.minor)), 0u) << c.what;
    }
  }
  // The table the storage is judged by is the one installed.
  const std::vector<MountInfoEntry> table = StorageMountTable();
  // Four of the five lines count, as the one for 0:49 is incomplete.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].mountPoint, "/home");
}

TEST_F(StorageTree, AnswersFromManyThreadsAgree) {
  const ScopedStorageRoots roots(sysRoot_, mountinfo_);
  std::vector<std::thread> threads;
  // Each thread writes only its own counter, so no lock is needed, and the vector has its full
  // size before the first thread starts.
  std::vector<int> wrong(8, 0);
  for (size_t t = 0; t < wrong.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&wrong, t] {
      for (const DeviceCase& c : kDevices)
        if (IsRotatingStorage(makedev(c.major, c.minor)) != c.rotating) ++wrong[t];
    });
  }
  // The counters may be read only after all threads have ended.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST_F(StorageTree, AnswersAreKeptUntilTheRootsChange) {
  {
    const ScopedStorageRoots roots(sysRoot_, mountinfo_);
    EXPECT_TRUE(IsRotatingStorage(makedev(8, 0)));
    // A device tree that vanishes later does not change what the run decided.
    ASSERT_EQ(::unlink((sysRoot_ + "/dev/block/8:0").c_str()), 0);
    // The link for 8:0 is gone, so this answer can only come from what was kept.
    EXPECT_TRUE(IsRotatingStorage(makedev(8, 0)));
  }
  // The paths are the same as before, yet installing them again has to drop the kept answers; 8:0
  // is then a device the tree does not hold, which counts as not rotating.
  const ScopedStorageRoots again(sysRoot_, mountinfo_);
  EXPECT_FALSE(IsRotatingStorage(makedev(8, 0)));
}

TEST(Storage, TheMachinesOwnDeviceAnswers) {
  struct stat st;
  ASSERT_EQ(::stat("/tmp", &st), 0);
  const bool rotating = IsRotatingStorage(st.st_dev);
  // What the real disk is cannot be known here, so the test only asks for the same answer twice
  // and prints it.
  EXPECT_EQ(IsRotatingStorage(st.st_dev), rotating);
  std::printf("/tmp (%u:%u) rotating: %d\n", major(st.st_dev), minor(st.st_dev), rotating);
}

TEST(Storage, FirstBlockOfAWrittenFileOrNoAnswer) {
  TempDir temp;
  const std::string path = temp.Write("data", std::string(64 * 1024, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fsync(fd);  // gives delayed allocation its place on the disk
  ::close(fd);
  uint64_t block = 0;
  // Either outcome is accepted, and the one found here is what the long path is measured against.
  const bool told = FirstPhysicalBlock(path, block);
  std::printf("first block: %s %llu\n", told ? "at" : "not told",
              static_cast<unsigned long long>(block));

  // The same file under a path beyond PATH_MAX answers the same.
  const int base = ::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(base, 0);
  // Each level adds 100 bytes, a slash and 99 letters. With a PATH_MAX of 4096 this gives 40 + 2 =
  // 42 levels, or 4200 bytes, already too long before the file name.
  const int levels = PATH_MAX / 100 + 2;
  const std::string name(99, 'd');
  const int deep = deep_tree::MakeChain(base, name, levels);
  ASSERT_GE(deep, 0);
  // A hard link is the same file, so it has to have the same first block. It is made relative to
  // the open directory because the full path is too long for a system call.
  EXPECT_EQ(::linkat(AT_FDCWD, path.c_str(), deep, "data", 0), 0);
  ::close(deep);
  std::string longPath = temp.Path();
  for (int i = 0; i < levels; ++i) longPath += "/" + name;
  longPath += "/data";
  ASSERT_GT(longPath.size(), static_cast<size_t>(PATH_MAX));
  uint64_t deepBlock = 0;
  EXPECT_EQ(FirstPhysicalBlock(longPath, deepBlock), told);
  if (told) {
    EXPECT_EQ(deepBlock, block);
  }
  // Needs base, which is therefore closed only afterwards.
  EXPECT_TRUE(deep_tree::RemoveTree(base, name));
  ::close(base);
}

TEST(Storage, NoFirstBlockForWhatIsNoRegularFileWithData) {
  TempDir temp;
  const std::string file = temp.Write("data", "some bytes");
  // The target is a regular file with data, so a refusal shows that the link itself is judged.
  ASSERT_EQ(::symlink(file.c_str(), (temp / "link").c_str()), 0);
  // An ordinary open of a FIFO for reading waits for a writer, and none ever comes here, so the
  // call must not get stuck in one.
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  temp.Write("empty", "");
  for (const char* name : {"link", "fifo", "empty", "missing", "."}) {
    // A recognizable start value shows that a refusal leaves the caller's variable alone.
    uint64_t block = 7;
    EXPECT_FALSE(FirstPhysicalBlock(temp / name, block)) << name;
    EXPECT_EQ(block, 7u) << name;
  }
}

}  // namespace
}  // namespace platform
