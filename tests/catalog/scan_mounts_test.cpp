// Tests of the scan across mounts: an overlay's view and the file below it are one file,
// and a drive's search stays on the drive's own file system.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <set>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/records/fsort_list.h"
#include "catalog/remove/deletion.h"
#include "catalog/walk/overlay_fixture.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/status.h"
#include "platform/mounts.h"

namespace {

class ScanMountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  void TearDown() override { SetDefaults(Settings); }
};

// The paths of a list's records, group by group.
std::vector<std::set<std::string>> Groups(const FSortListT& list) {
  std::vector<std::set<std::string>> groups(1);
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      groups.emplace_back();
    } else {
      groups.back().insert(node->FullName);
    }
  }
  if (groups.back().empty()) groups.pop_back();
  return groups;
}

// The duplicate list of a search of the given roots, in order.
void Search(FSortListT& list, const std::vector<std::string>& roots) {
  TMaskList masks = TMaskList::ForScan();
  TScanRun run(list, masks, false);
  for (const std::string& root : roots) Scan(run, root);
  SortAndPruneUnique(list, 0, kMethodSignature);
}

// The search of a folder and of an overlay mounted on it, as a user who owns none of the
// files: each file is catalogued once, under the name met first, so the only group is
// the real pair of copies; deleting every listed file deletes one of the pair (from the
// view, a deletion only hides the lower file) and leaves every other file.
TEST_F(ScanMountsTest, AnOverlaysViewAndTheFileBelowItAreOneFile) {
  if (!mount_namespace::CanDropToAnotherUser())
    GTEST_SKIP() << "needs root to hand the search to another user";
  for (const bool viewFirst : {false, true}) {
    SCOPED_TRACE(viewFirst ? "the view searched first" : "the folder searched first");
    SharedFolderWithOverlay tree({{"only.txt", "the only copy"},
                                  {"pair1.txt", "two copies"},
                                  {"pair2.txt", "two copies"},
                                  {"sub/deep.txt", "deep and alone"}});
    const std::string shared = tree.Shared();
    const std::string view = tree.View();
    const int result = tree.RunAsUser([&] {
      FSortListT list;
      const std::string first = viewFirst ? view : shared;
      const std::string second = viewFirst ? shared : view;
      Search(list, {first, second});
      const std::vector<std::set<std::string>> groups = Groups(list);
      bool held = Holds(groups == std::vector<std::set<std::string>>{{first + "/pair1.txt",
                                                                      first + "/pair2.txt"}},
                        "one group, the real pair, under the root searched first");
      // Every listed file marked and deleted, as F4 does.
      for (int n = 1; n <= list.Count(); ++n) {
        FNodeT* node = list.Nth(n - 1);
        if (node == nullptr || node->IsSeparator()) continue;
        if (DeleteDuplicate(list, n, kMethodSignature).Deleted()) node->DelFlag = true;
      }
      const std::string pairs = SharedFolderWithOverlay::Read(first + "/pair1.txt") +
                                SharedFolderWithOverlay::Read(first + "/pair2.txt");
      held = Holds(pairs == "two copies<missing>" || pairs == "<missing>two copies",
                   "one copy of the pair deleted, one left: " + pairs) &&
             held;
      for (const char* alone : {"only.txt", "sub/deep.txt"}) {
        held = Holds(SharedFolderWithOverlay::Read(shared + "/" + alone) != "<missing>",
                     std::string(alone) + " kept") &&
               held;
        held = Holds(SharedFolderWithOverlay::Read(view + "/" + alone) != "<missing>",
                     std::string(alone) + " still in the view") &&
               held;
      }
      return held;
    });
    if (result == mount_namespace::kCannotMount) GTEST_SKIP() << "no overlay can be mounted here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SharedFolderWithOverlay::Read(shared + "/only.txt"), "the only copy");
    EXPECT_EQ(SharedFolderWithOverlay::Read(shared + "/sub/deep.txt"), "deep and alone");
  }
}

// An overlay mounted over its own lower folder hides that folder: the names its lower
// layer is found by lead back to the views, which are still catalogued.
TEST_F(ScanMountsTest, AnOverlayOverItsOwnLowerFolderIsSearched) {
  ScratchDir dir;
  dir.Write("data/a.txt", "first");
  dir.Write("data/sub/b.txt", "second");
  const std::string data = dir.Path("data");
  const std::string upper = dir.MakeDir("upper");
  const std::string work = dir.MakeDir("work");
  const int result = mount_namespace::InChild([&] {
    const std::string options = "lowerdir=" + data + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", data.c_str(), "overlay", 0, options.c_str()) != 0)
      return mount_namespace::kCannotMount;
    FSortListT list;
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(list, masks, false);
    Scan(run, data);
    std::set<std::string> found;
    for (int i = 0; i < list.Count(); ++i) found.insert(list.Nth(i)->FullName);
    return Holds(found == std::set<std::string>{data + "/a.txt", data + "/sub/b.txt"},
                 "both views catalogued")
               ? 0
               : 1;
  });
  if (result == mount_namespace::kCannotMount) GTEST_SKIP() << "no overlay can be mounted here";
  EXPECT_EQ(result, 0);
}

// A drive (a folder mounted on itself: a mount of a disk file system) with a file system
// in memory mounted on a folder below its root: the drive's search leaves that one out
// and walks the drive's own folders.
TEST_F(ScanMountsTest, ADriveSearchStaysOnTheDrivesFileSystem) {
  ScratchDir dir;
  const std::string drive = dir.MakeDir("drive");
  dir.Write("drive/top.txt", "on the drive");
  dir.Write("drive/folder/deep.txt", "deeper on the drive");
  const std::string inner = dir.MakeDir("drive/mounted");
  const int result = mount_namespace::InChild([&] {
    if (::mount(drive.c_str(), drive.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount("tmpfs", inner.c_str(), "tmpfs", 0, "size=1m") != 0)
      return mount_namespace::kCannotMount;
    dir.Write("drive/mounted/other.txt", "on another file system");
    // By its letter where the drive gets one (its folder is on a disk), else as the
    // letter's search would walk it.
    FSortListT list;
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(list, masks, false);
    int letter = -1;
    for (char c = 'D'; c <= 'Z'; ++c)
      if (platform::DriveRoot(c) == drive) letter = c - 'A';
    if (letter >= 0) {
      Settings.DriveSelected[letter] = 1;
      ScanRoots(run, Settings);
    } else {
      ScanDrive(run, drive);
    }
    std::set<std::string> found;
    for (int i = 0; i < list.Count(); ++i) found.insert(list.Nth(i)->FullName);
    return Holds(found == std::set<std::string>{drive + "/top.txt", drive + "/folder/deep.txt"},
                 "only the drive's own files catalogued")
               ? 0
               : 1;
  });
  if (result == mount_namespace::kCannotMount)
    GTEST_SKIP() << "no mount namespace or mount possible here";
  EXPECT_EQ(result, 0);
}

}  // namespace
