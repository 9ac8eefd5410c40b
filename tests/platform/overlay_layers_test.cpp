// The mountinfo table, the layers an overlay names, the files its views stand on, and the
// file systems whose device numbers alone do not tell files apart.
#include "platform/overlay_layers.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "platform/mounts.h"

namespace platform {
namespace {

// A container host's table, shortened: optional fields of every count, a bind mount of a
// folder, an overlay with three lower layers (one with a blank, one with a ':' in its
// name), a read-only overlay without an upper layer, and a damaged line.
constexpr const char* kMountInfo =
    "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "40 22 252:1 /srv/data /mnt/data\\040bound rw,relatime shared:1 master:3 - ext4 /dev/vda1 rw\n"
    "74 22 0:44 / /var/merged rw,relatime - overlay overlay "
    "rw,lowerdir=/l/one:/l/t\\134:wo:/l/sp\\040ace,upperdir=/u/up\\054per,workdir=/u/work,uuid=on\n"
    "75 22 0:44 /sub /var/again rw,relatime - overlay overlay rw,lowerdir=/l/one,upperdir=/u/up\n"
    "79 22 0:46 / /ro rw,relatime - overlay overlay ro,lowerdir=/r/a:/r/b::/r/data\n"
    "80 22 zz / /bad rw - ext4 /dev/x rw\n"
    "81 22 0:47 / /short rw\n";

TEST(MountInfo, ParsesTheFieldsAroundTheSeparator) {
  const std::vector<MountInfoEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 6u);  // the last two lines are damaged
  EXPECT_EQ(mounts[0].device, makedev(252, 1));
  EXPECT_EQ(mounts[0].root, "/");
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_EQ(mounts[0].source, "/dev/vda1");
  EXPECT_EQ(mounts[0].superOptions, "rw,errors=remount-ro");
  EXPECT_EQ(mounts[2].root, "/srv/data");
  EXPECT_EQ(mounts[2].mountPoint, "/mnt/data bound");
  EXPECT_EQ(mounts[2].fsType, "ext4");
  EXPECT_EQ(mounts[3].device, makedev(0, 44));
  EXPECT_EQ(mounts[3].fsType, "overlay");
  EXPECT_EQ(mounts[4].root, "/sub");
}

TEST(MountInfo, ThisProcessHasARootMount) {
  const std::vector<MountInfoEntry> mounts = ReadMountInfo();
  ASSERT_FALSE(mounts.empty());
  bool root = false;
  for (const MountInfoEntry& m : mounts) root = root || m.mountPoint == "/";
  EXPECT_TRUE(root);
}

TEST(OverlayLayers, NamesTheUpperAndEachLowerInOrder) {
  const struct {
    const char* options;
    const char* upper;
    std::vector<std::string> lowers;
  } cases[] = {
      {"rw,lowerdir=/a:/b,upperdir=/u,workdir=/w", "/u", {"/a", "/b"}},
      // A ':' in a name as the kernel shows it, either way; a blank and a comma.
      {"lowerdir=/l/t\\134:wo:/l/x\\072y,upperdir=/u/up\\054per",
       "/u/up,per",
       {"/l/t:wo", "/l/x:y"}},
      {"lowerdir=/sp\\040ace", "", {"/sp ace"}},
      // Data-only layers after "::", and layers added one by one.
      {"ro,lowerdir=/r/a:/r/b::/r/data", "", {"/r/a", "/r/b", "/r/data"}},
      {"lowerdir+=/p/q:r,datadir+=/d,upperdir=/u", "/u", {"/p/q:r", "/d"}},
      // An overlay's own backslash escape of another character.
      {"lowerdir=/b\\134\\134s", "", {"/b\\s"}},
      {"rw,relatime", "", {}},
  };
  for (const auto& c : cases) {
    const OverlayLayers layers = ParseOverlayLayers(c.options);
    EXPECT_EQ(layers.upper, c.upper) << c.options;
    EXPECT_EQ(layers.lowers, c.lowers) << c.options;
  }
}

TEST(OverlayMounts, BackingPathsKeepThePathBelowTheOverlay) {
  const OverlayMounts overlays(ParseMountInfo(kMountInfo));
  ASSERT_FALSE(overlays.Empty());
  const uint64_t merged = makedev(0, 44);
  const struct {
    const char* directory;
    uint64_t device;
    const char* name;
    std::vector<std::string> paths;
  } cases[] = {
      {"/var/merged",
       merged,
       "f.txt",
       {"/u/up,per/f.txt", "/l/one/f.txt", "/l/t:wo/f.txt", "/l/sp ace/f.txt"}},
      {"/var/merged/a/b",
       merged,
       "g",
       {"/u/up,per/a/b/g", "/l/one/a/b/g", "/l/t:wo/a/b/g", "/l/sp ace/a/b/g"}},
      // The same overlay mounted again from a folder of it: the path below its root.
      {"/var/again/c", merged, "h", {"/u/up/sub/c/h", "/l/one/sub/c/h"}},
      {"/ro", makedev(0, 46), "x", {"/r/a/x", "/r/b/x", "/r/data/x"}},
      // A folder on no overlay, or one whose device is not the overlay's.
      {"/mnt/data bound", makedev(252, 1), "f.txt", {}},
      {"/var/merged/a", makedev(252, 1), "g", {}},
      {"/var/mergedx", merged, "g", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(overlays.BackingPaths(c.directory, c.device, c.name), c.paths) << c.directory;
  EXPECT_TRUE(
      OverlayMounts(ParseMountInfo("22 1 252:1 / / rw - ext4 /dev/vda1 rw\n"
                                   "74 22 0:44 / /m rw - overlay overlay rw,lowerdir=rel/dir\n"))
          .Empty());  // a relative layer cannot be found from here
}

TEST(FileSystems, OnlyKnownSelfContainedOnesAreTrustedApart) {
  struct statfs shm;
  if (::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC) {
    EXPECT_FALSE(FileSystemMayAlias("/dev/shm"));
  }
  EXPECT_TRUE(FileSystemMayAlias("/proc/self"));            // not known here as holding files
  EXPECT_TRUE(FileSystemMayAlias("/no/such/path/at/all"));  // cannot be asked
}

}  // namespace
}  // namespace platform
