// Tests of the deletion's proof where it cannot be made: a survivor that cannot be
// examined, a name taken while the file was parked, and copies on file systems that may
// show another's files, deleted by a user who may not move the file's time.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/walk/overlay_fixture.h"
#include "catalog/walk/pending_deletion.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What the seam does while the doomed file is parked.
platform::IoFaults parkedFaults;
std::unique_ptr<platform::ScopedIoFaults> installedFaults;
std::string survivorPath;
std::string newcomerPath;
bool hookRan = false;

void FailSurvivorStats(const std::string&) {
  hookRan = true;
  installedFaults = std::make_unique<platform::ScopedIoFaults>(parkedFaults);
}
void RemoveSurvivorAndTakeTheName(const std::string&) {
  hookRan = true;
  fs::remove(survivorPath);
  std::ofstream(newcomerPath, std::ios::binary) << "a newcomer";
}

class DeletionSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    hookRan = false;
  }
  void TearDown() override {
    SetParkedHook(nullptr);
    installedFaults.reset();
  }
  ScratchDir dir_;
};

// The survivor cannot be examined once the file is parked: at the first look for other
// copies, or only at the look made while the file's time is moved. Either way the file
// is kept and put back, whatever the group's method.
TEST_F(DeletionSafetyTest, ASurvivorThatCannotBeExaminedWhileParkedKeepsTheFile) {
  for (const int method : {kMethodFileName, kMethodSignature}) {
    for (const int passes : {0, 1}) {
      SCOPED_TRACE("method " + std::to_string(method) + ", stats passing " +
                   std::to_string(passes));
      const std::string doomed = dir_.Write("a/file.txt", "same bytes");
      const std::string survivor = dir_.Write("b/file.txt", "same bytes");
      FSortListT list;
      list.Append(ScannedRecord(doomed));
      list.Append(ScannedRecord(survivor));
      list.Append(FNodeT::MakeSeparator());
      parkedFaults = platform::IoFaults{};
      parkedFaults.statErrno = EIO;
      parkedFaults.statFaultAfter = passes;
      parkedFaults.onlyName = "file.txt";  // the parked file has its hidden name
      SetParkedHook(FailSurvivorStats);
      const DeletionOutcome outcome = DeleteDuplicate(list, 1, method);
      installedFaults.reset();
      EXPECT_TRUE(hookRan);
      EXPECT_EQ(outcome.kept, KeepReason::NoOtherCopy);
      EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{"file.txt"});
      EXPECT_EQ(SharedFolderWithOverlay::Read(doomed), "same bytes");
      EXPECT_EQ(SharedFolderWithOverlay::Read(survivor), "same bytes");
      hookRan = false;
    }
  }
}

// A file made under the doomed file's name while it was parked stays as it is; the
// parked file stays under its hidden name, for the next search to put back.
TEST_F(DeletionSafetyTest, AFilePutBackNeverReplacesOneMadeUnderItsName) {
  for (const std::string& name : {std::string("taken.txt"), std::string(NAME_MAX, 't')}) {
    SCOPED_TRACE(name.size());
    const std::string folder = dir_.MakeDir("a" + std::to_string(name.size()));
    newcomerPath = folder + "/" + name;
    std::ofstream(newcomerPath, std::ios::binary) << "the original";
    survivorPath = dir_.Write("b/" + name, "the original");
    FSortListT list;
    list.Append(ScannedRecord(newcomerPath));
    list.Append(ScannedRecord(survivorPath));
    list.Append(FNodeT::MakeSeparator());
    SetParkedHook(RemoveSurvivorAndTakeTheName);
    const DeletionOutcome outcome = DeleteDuplicate(list, 1, kMethodSignature);
    EXPECT_TRUE(hookRan);
    EXPECT_FALSE(outcome.Deleted());
    EXPECT_EQ(SharedFolderWithOverlay::Read(newcomerPath), "a newcomer");
    // The original is still there, parked: the name beside it is a hidden one.
    const std::vector<std::string> entries = Entries(folder);
    ASSERT_EQ(entries.size(), 2u);
    const std::string hidden = entries[0] == name ? entries[1] : entries[0];
    ASSERT_TRUE(IsPendingDeletionName(hidden)) << hidden;
    const std::string parked = fs::is_directory(folder + "/" + hidden)
                                   ? folder + "/" + hidden + "/" + name
                                   : folder + "/" + hidden;
    EXPECT_EQ(SharedFolderWithOverlay::Read(parked), "the original");
    hookRan = false;
  }
}

// The group an earlier scan made of a file and the overlay's view of it, deleted by a
// user who owns neither: the time probe cannot be made, and neither copy proves itself
// another file, so both are kept and the data stays.
TEST_F(DeletionSafetyTest, AnOverlaysViewAndItsLowerFileAreKeptWithoutAProof) {
  if (!mount_namespace::CanDropToAnotherUser())
    GTEST_SKIP() << "needs root to hand the deletion to another user";
  SharedFolderWithOverlay tree({{"only.txt", "the only copy"}});
  const std::string lower = tree.Shared() + "/only.txt";
  const std::string view = tree.View() + "/only.txt";
  for (const int doomedFirst : {1, 2}) {
    SCOPED_TRACE(doomedFirst == 1 ? "the lower file first" : "the view first");
    const int result = tree.RunAsUser([&] {
      FSortListT list;
      list.Append(ScannedRecord(lower));
      list.Append(ScannedRecord(view));
      list.Append(FNodeT::MakeSeparator());
      // Both marked, as the whole group: F4 goes down the list.
      bool held = true;
      for (const int n : {doomedFirst, 3 - doomedFirst}) {
        const DeletionOutcome outcome = DeleteDuplicate(list, n, kMethodSignature);
        held = Holds(!outcome.Deleted(), "file " + std::to_string(n) + " kept") && held;
        held = Holds(outcome.kept == KeepReason::Unproven,
                     "file " + std::to_string(n) + " kept as unproven, not " +
                         std::to_string(static_cast<int>(outcome.kept))) &&
               held;
      }
      held =
          Holds(SharedFolderWithOverlay::Read(lower) == "the only copy", "the lower file whole") &&
          held;
      return Holds(SharedFolderWithOverlay::Read(view) == "the only copy", "the view whole") &&
             held;
    });
    if (result == mount_namespace::kCannotMount) GTEST_SKIP() << "no overlay can be mounted here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SharedFolderWithOverlay::Read(lower), "the only copy");
  }
  EXPECT_EQ(KeepReasonMsg(KeepReason::Unproven), kMsgKeptUnproven);
}

// Without the time probe, copies on two file systems that keep only their own files are
// still told apart by their devices: the surplus copy goes.
TEST_F(DeletionSafetyTest, CopiesOnTwoSelfContainedFileSystemsNeedNoTimeProbe) {
  if (!mount_namespace::CanDropToAnotherUser())
    GTEST_SKIP() << "needs root to hand the deletion to another user";
  SharedFolderWithOverlay tree({{"copy.txt", "two copies"}});
  const std::string onDisk = tree.Shared() + "/copy.txt";
  const std::string memory = tree.Dir().MakeDir("memory");
  const int result = mount_namespace::InChild([&] {
    if (::mount("tmpfs", memory.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)
      return mount_namespace::kCannotMount;
    const std::string inMemory = memory + "/copy.txt";
    std::ofstream(inMemory, std::ios::binary) << "two copies";
    return unprivileged::Run([&] {
      FSortListT list;
      list.Append(ScannedRecord(onDisk));
      list.Append(ScannedRecord(inMemory));
      list.Append(FNodeT::MakeSeparator());
      const bool deleted =
          Holds(DeleteDuplicate(list, 1, kMethodSignature).Deleted(), "the disk's copy deleted");
      return Holds(SharedFolderWithOverlay::Read(inMemory) == "two copies",
                   "the other copy whole") &&
             deleted;
    })
               ? 0
               : 1;
  });
  if (result == mount_namespace::kCannotMount)
    GTEST_SKIP() << "no mount namespace or mount possible here";
  EXPECT_EQ(result, 0);
}

}  // namespace
