// The mount table, pseudo file systems, drive letters and the drive of a path.
#include "platform/mounts.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

// A desktop's table, shortened: pseudo file systems, a stacked mount, a network share,
// a bind-mounted mount point with a blank in its name.
constexpr const char* kTable =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "udev /dev devtmpfs rw,nosuid,relatime,size=8042420k 0 0\n"
    "devpts /dev/pts devpts rw,nosuid,noexec,relatime 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime,size=1614860k,mode=755 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
    "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/nvme0n1p1 /boot/efi vfat rw,relatime,fmask=0077,dmask=0077 0 0\n"
    "/dev/loop3 /snap/core/123 squashfs ro,nodev,relatime 0 0\n"
    "tmpfs /tmp tmpfs rw,nosuid,nodev 0 0\n"
    "/dev/sda1 /media/ann/USB\\040Stick vfat rw,nosuid,nodev 0 0\n"
    "nas:/export/photos /mnt/photos nfs4 rw,relatime,vers=4.2 0 0\n"
    "//server/share /mnt/share cifs rw,relatime 0 0\n"
    "/dev/sdb1 /media/ann/USB\\040Stick ext4 rw 0 0\n"
    "overlay /var/lib/docker/overlay2/abc/merged overlay rw,relatime 0 0\n"
    "broken line\n"
    "\n"
    "/dev/sdc1 /data xfs rw 0 0";  // no final newline

TEST(Mounts, ParsesFieldsAndDecodesEscapes) {
  const auto mounts = ParseMounts(kTable);
  // The 18 lines give 16 entries: "broken line" has too few fields and the blank line has none,
  // while the last line counts despite its missing newline. The indexes below are positions among
  // the entries kept, so a wrong count must stop the test here.
  ASSERT_EQ(mounts.size(), 16u);
  EXPECT_EQ(mounts[5].device, "/dev/nvme0n1p2");
  EXPECT_EQ(mounts[5].mountPoint, "/");
  EXPECT_EQ(mounts[5].fsType, "ext4");
  EXPECT_EQ(mounts[10].mountPoint, "/media/ann/USB Stick");
  EXPECT_EQ(mounts.back().mountPoint, "/data");

  // In the text itself these are \134 (backslash), \011 (tab) and \012 (newline). Decoding has to
  // follow the splitting into lines and fields, or the decoded tab and newline would cut the mount
  // point apart. The second line has just four fields and is still accepted.
  const auto tricky = ParseMounts("a\\134b /mnt/x\\011y\\012z ext4 rw 0 0\n/dev/x /m\\9 ext4 rw\n");
  ASSERT_EQ(tricky.size(), 2u);
  EXPECT_EQ(tricky[0].device, "a\\b");
  EXPECT_EQ(tricky[0].mountPoint, "/mnt/x\ty\nz");
  EXPECT_EQ(tricky[1].mountPoint, "/m\\9");  // not an octal escape: kept as it stands
}

TEST(Mounts, ClassifiesFileSystems) {
  for (const char* pseudo : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "debugfs",
                             "tracefs", "securityfs", "bpf", "mqueue", "autofs", "binfmt_misc"})
    EXPECT_TRUE(IsPseudoFileSystem(pseudo)) << pseudo;
  // An unknown or empty type counts as holding data. tmpfs, squashfs and overlay are in this list
  // and in the next one: they are not pseudo systems, yet they are memory file systems, and the
  // drive letters below leave out both kinds.
  for (const char* data :
       {"ext4", "xfs", "btrfs", "vfat", "nfs4", "tmpfs", "squashfs", "overlay", ""})
    EXPECT_FALSE(IsPseudoFileSystem(data)) << data;
  for (const char* memory : {"tmpfs", "ramfs", "squashfs", "overlay"})
    EXPECT_TRUE(IsMemoryFileSystem(memory)) << memory;
  EXPECT_FALSE(IsMemoryFileSystem("ext4"));

  const auto mounts = ParseMounts(kTable);
  // ParseMounts stores the classification in each entry, and the stored flag must agree with the
  // function that takes the type's name.
  for (const MountEntry& m : mounts) {
    SCOPED_TRACE(m.mountPoint);
    EXPECT_EQ(m.pseudo, IsPseudoFileSystem(m.fsType));
  }
}

TEST(Mounts, DriveLettersFollowTheTable) {
  const auto mounts = ParseMounts(kTable);
  // C is the root although it is the sixth entry, and A and B stay unused. The rest are handed out
  // from D in table order: /boot/efi takes D, the squashfs and /tmp are passed over, the stick
  // takes E, the two network shares F and G. The second mount on the stick's folder and the
  // overlay take none, so /data gets H. Case does not matter, and a character that is no letter
  // gives an empty root.
  const std::pair<char, const char*> cases[] = {
      {'A', ""},
      {'B', ""},
      {'C', "/"},
      {'c', "/"},
      {'D', "/boot/efi"},
      {'E', "/media/ann/USB Stick"},  // mounted over again later: still one letter
      {'F', "/mnt/photos"},
      {'G', "/mnt/share"},
      {'H', "/data"},
      {'I', ""},
      {'Z', ""},
      {'1', ""},
  };
  for (const auto& [letter, root] : cases) EXPECT_EQ(DriveRoot(letter, mounts), root) << letter;
  // Without a readable table, C: is still the root.
  EXPECT_EQ(DriveRoot('C', {}), "/");
  // The fallback for a missing table covers C alone; other letters stay empty.
  EXPECT_EQ(DriveRoot('D', {}), "");
}

TEST(Mounts, DriveKeyIsTheLongestHoldingMountPoint) {
  const auto mounts = ParseMounts(kTable);
  // Unlike drive letters, keys also come from pseudo and memory mounts, hence /tmp and /dev/pts.
  // For /dev/pts/0 the mounts /, /dev and /dev/pts all hold the path, and the longest wins. A
  // match must end at a slash or at the path's end, which sends /boot/efix/y to the root.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/a.txt", "/"},
      {"/boot/efi/EFI/x.efi", "/boot/efi"},
      {"/boot/efi", "/boot/efi"},
      {"/boot/efix/y", "/"},  // a name that merely begins like a mount point
      {"/boot/vmlinuz", "/"},
      {"/media/ann/USB Stick/photo.jpg", "/media/ann/USB Stick"},
      {"/tmp/scratch", "/tmp"},
      {"/dev/pts/0", "/dev/pts"},
      {"/", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(DriveKeyOf(path, mounts), key) << path;
  EXPECT_EQ(DriveKeyOf("/anything", {}), "/");
}

TEST(Mounts, DeviceOfAPathIsThatOfTheMountSeenThere) {
  // The third field is the device as major:minor. Mount 31 names mount 30 as its parent and has
  // the same mount point, so it hides that one: a path on the stick belongs to 8:17, not 8:1. The
  // /@home field is the folder inside the file system and plays no part in matching paths.
  const auto table = ParseMountInfo(
      "22 1 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n"
      "30 22 8:1 / /media/ann/USB\\040Stick rw - vfat /dev/sda1 rw\n"
      "31 30 8:17 / /media/ann/USB\\040Stick rw - ext4 /dev/sdb1 rw\n"  // mounted over it
      "32 22 0:45 /@home /home rw - btrfs /dev/sdc1 rw\n");
  const std::pair<const char*, uint64_t> cases[] = {
      {"/etc/passwd", makedev(259, 2)},
      {"/", makedev(259, 2)},
      {"/media/ann/USB Stick/photo.jpg", makedev(8, 17)},
      {"/media/ann/USB Sticky", makedev(259, 2)},  // a name that merely begins like it
      {"/home", makedev(0, 45)},
      {"/home/ann", makedev(0, 45)},
  };
  for (const auto& [path, device] : cases) {
    uint64_t found = 0;
    EXPECT_TRUE(MountedDeviceOf(path, table, found)) << path;
    EXPECT_EQ(found, device) << path;
  }
  uint64_t found = 0;
  // With no mounts there is no device to report, so the call fails, whereas DriveKeyOf answers "/"
  // for an empty table.
  EXPECT_FALSE(MountedDeviceOf("/etc", {}, found));
}

TEST(Mounts, ThisSystemHasARootAndNoLetterForPseudoSystems) {
  // This test reads the machine's real table, so it checks rules that hold on any Linux system
  // with /proc mounted, not fixed letters.
  const auto mounts = ReadMounts();
  ASSERT_FALSE(mounts.empty());
  EXPECT_EQ(DriveRoot('C'), "/");
  EXPECT_EQ(DriveKeyOf("/proc/self/status"), "/proc");
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string root = DriveRoot(letter, mounts);
    // Letters are given without gaps, so the first empty root ends the list.
    if (root.empty()) break;
    // The same mount point can appear several times when mounts are stacked, so the search goes on
    // after a match.
    for (const MountEntry& m : mounts)
      if (m.mountPoint == root) {
        EXPECT_FALSE(m.pseudo) << root;
      }
  }
}

}  // namespace
}  // namespace platform
