// Tests of a deletion that proves itself: parked under a hidden name, the survivor checked
// again, then unlinked or put back; long names and paths; the same file reached twice.
#include "catalog/remove/deletion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/walk/pending_deletion.h"
#include "msg/status.h"
#include "platform/errno_status.h"
#include "platform/file.h"
#include "platform/file_folder.h"
#include "platform/mount_namespace.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, to see that no hidden name was left behind.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int64_t MtimeNs(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1'000'000'000ll + st.st_mtim.tv_nsec;
}

// What the seam does to the surviving copy while the doomed file is parked.
std::string survivorPath;
std::string parkedSeen;
std::string watchedFolder;  // when set, its entries are noted while parked
std::vector<std::string> seenWhileParked;
void RemoveSurvivor(const std::string& parked) {
  parkedSeen = parked;
  if (!watchedFolder.empty()) seenWhileParked = Entries(watchedFolder);
  fs::remove(survivorPath);
}
void ChangeSurvivor(const std::string& parked) {
  parkedSeen = parked;
  std::ofstream(survivorPath, std::ios::binary | std::ios::trunc) << "CHANGED!";
}

void RedrawSurvivor(const std::string& parked) {
  parkedSeen = parked;
  std::ofstream(survivorPath, std::ios::binary | std::ios::trunc) << IconGif('\x07');
}

class DeletionProofTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    parkedSeen.clear();
    watchedFolder.clear();
    seenWhileParked.clear();
  }
  void TearDown() override { SetParkedHook(nullptr); }

  // A group of the given files followed by a separator, as grouping leaves it.
  void Group(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) list_.Append(ScannedRecord(p));
    list_.Append(FNodeT::MakeSeparator());
  }

  ScratchDir dir_;
  FSortListT list_;
};

TEST_F(DeletionProofTest, ADuplicateIsDeletedAndNoHiddenNameStays) {
  const std::string doomed = dir_.Write("a/file.txt", "same bytes");
  Group({doomed, dir_.Write("b/file.txt", "same bytes")});
  SetParkedHook([](const std::string& parked) { parkedSeen = parked; });
  const DeletionOutcome outcome = DeleteDuplicate(list_, 1, kMethodSignature);
  EXPECT_TRUE(outcome.Deleted());
  EXPECT_FALSE(fs::exists(doomed));
  EXPECT_TRUE(Entries(dir_.Path("a")).empty());
  // It went through the hidden name in its own folder.
  EXPECT_EQ(fs::path(parkedSeen).filename(), PendingDeletionName("file.txt"));
  EXPECT_EQ(TempDir::Read(dir_.Path("b/file.txt")), "same bytes");
}

TEST_F(DeletionProofTest, ASurvivorLostWhileParkedPutsTheFileBack) {
  const struct {
    const char* what;
    void (*seam)(const std::string&);
    KeepReason reason;
  } cases[] = {
      {"survivor removed", RemoveSurvivor, KeepReason::NoOtherCopy},
      {"survivor changed", ChangeSurvivor, KeepReason::NoMatch},
  };
  for (const auto& c : cases) {
    FSortListT list;
    const std::string doomed = dir_.Write("a/keep.txt", "the bytes");
    survivorPath = dir_.Write("b/keep.txt", "the bytes");
    list.Append(ScannedRecord(doomed));
    list.Append(ScannedRecord(survivorPath));
    const int64_t mtime = MtimeNs(doomed);
    SetParkedHook(c.seam);
    const DeletionOutcome outcome = DeleteDuplicate(list, 1, kMethodSignature);
    EXPECT_FALSE(parkedSeen.empty()) << c.what;  // the seam ran: the file was parked
    EXPECT_EQ(outcome.kept, c.reason) << c.what;
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_EQ(TempDir::Read(doomed), "the bytes") << c.what;
    EXPECT_EQ(MtimeNs(doomed), mtime) << c.what;  // its times as they were
    EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{"keep.txt"}) << c.what;
    parkedSeen.clear();
  }
}

// The byte-identical copy of a picture becomes another picture of its colours while the
// picture is parked: it is put back, and goes only when the user's word accepts colours.
TEST_F(DeletionProofTest, APictureWhoseCopyWasRedrawnWhileParkedIsPutBack) {
  const std::string doomed = dir_.Write("a/icon.gif", IconGif('\x01'));
  survivorPath = dir_.Write("b/icon.gif", IconGif('\x01'));
  Group({doomed, survivorPath});
  SetParkedHook(RedrawSurvivor);
  EXPECT_EQ(DeleteDuplicate(list_, 1, kMethodSignature).kept, KeepReason::OnlyColours);
  EXPECT_FALSE(parkedSeen.empty());
  EXPECT_EQ(TempDir::Read(doomed), IconGif('\x01'));
  EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{"icon.gif"});
  EXPECT_TRUE(DeleteDuplicate(list_, 1, kMethodSignature, PictureMatch::SameColours).Deleted());
  EXPECT_TRUE(Entries(dir_.Path("a")).empty());
}

TEST_F(DeletionProofTest, AFirstCheckThatFailsParksNothing) {
  const std::string doomed = dir_.Write("a/x", "lonely");
  Group({doomed, dir_.Write("b/x", "lonely")});
  fs::remove(dir_.Path("b/x"));
  SetParkedHook([](const std::string& parked) { parkedSeen = parked; });
  EXPECT_EQ(DeleteDuplicate(list_, 1, kMethodSignature).kept, KeepReason::NoOtherCopy);
  EXPECT_TRUE(parkedSeen.empty());
  EXPECT_EQ(TempDir::Read(doomed), "lonely");
}

TEST_F(DeletionProofTest, ANameTooLongForTheHiddenFormIsParkedInAFolderOfItsOwn) {
  const std::string name(NAME_MAX, 'n');
  const std::string doomed = dir_.Write("a/" + name, "long name");
  survivorPath = dir_.Write("b/" + name, "long name");
  Group({doomed, survivorPath});

  watchedFolder = dir_.Path("a");
  SetParkedHook(RemoveSurvivor);
  EXPECT_EQ(DeleteDuplicate(list_, 1, kMethodSignature).kept, KeepReason::NoOtherCopy);
  ASSERT_EQ(seenWhileParked.size(), 1u);
  EXPECT_TRUE(seenWhileParked[0].starts_with(kPendingFolderPrefix)) << seenWhileParked[0];
  EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{name});

  dir_.Write("b/" + name, "long name");
  list_.Nth(1)->DelFlag = false;
  SetParkedHook(nullptr);
  EXPECT_TRUE(DeleteDuplicate(list_, 1, kMethodSignature).Deleted());
  EXPECT_TRUE(Entries(dir_.Path("a")).empty());
}

TEST_F(DeletionProofTest, ATakenHiddenNameFallsBackToTheFolderForm) {
  const std::string doomed = dir_.Write("a/f", "abc");
  dir_.Write("a/" + PendingDeletionName("f"), "someone's leftover");
  Group({doomed, dir_.Write("b/f", "abc")});
  EXPECT_TRUE(DeleteDuplicate(list_, 1, kMethodSignature).Deleted());
  EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{PendingDeletionName("f")});
  EXPECT_EQ(TempDir::Read(dir_.Path("a/" + PendingDeletionName("f"))), "someone's leftover");
}

// A folder chain whose path is longer than PATH_MAX, made through descriptors.
std::string MakeDeepFolder(const std::string& root) {
  const std::string component(200, 'd');
  std::string path = root;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  while (path.size() <= PATH_MAX + 200) {
    EXPECT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
    const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/" + component;
  }
  const int file = ::openat(fd, "deep.bin", O_WRONLY | O_CREAT, 0644);
  EXPECT_EQ(::write(file, "deep copy", 9), 9);
  ::close(file);
  ::close(fd);
  return path;
}

// lstat of a path of any length, through its folder's descriptor.
bool StatDeep(const std::string& path, struct stat& st) {
  platform::UniqueFd folder;
  std::string leaf;
  int32_t status = 0;
  return platform::OpenFolderOf(path, folder, leaf, status) &&
         ::fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

TEST_F(DeletionProofTest, AFileBeyondPathMaxIsDeletedThroughDescriptors) {
  const std::string deepFolder = MakeDeepFolder(dir_.Root());
  const std::string doomed = deepFolder + "/deep.bin";
  ASSERT_GT(doomed.size(), static_cast<size_t>(PATH_MAX));
  struct stat st;
  ASSERT_TRUE(StatDeep(doomed, st));
  list_.Append(
      FNodeT::Make(deepFolder, "deep.bin", 9, StampFromUnix(st.st_mtime), false, false, -1, 0));
  list_.Append(ScannedRecord(dir_.Write("short.bin", "deep copy")));
  list_.Append(FNodeT::MakeSeparator());

  survivorPath = dir_.Path("short.bin");
  SetParkedHook(RemoveSurvivor);
  EXPECT_EQ(DeleteDuplicate(list_, 1, kMethodSignature).kept, KeepReason::NoOtherCopy);
  EXPECT_TRUE(StatDeep(doomed, st));
  dir_.Write("short.bin", "deep copy");
  SetParkedHook(nullptr);
  EXPECT_TRUE(DeleteDuplicate(list_, 1, kMethodSignature).Deleted());
  EXPECT_FALSE(StatDeep(doomed, st));
  EXPECT_EQ(TempDir::Read(dir_.Path("short.bin")), "deep copy");
}

// An interrupted deletion: the process ends while the file is parked. The hidden name
// stays, and putting it back restores the file.
TEST_F(DeletionProofTest, AnInterruptedDeletionLeavesTheHiddenNameToRestore) {
  const std::string doomed = dir_.Write("a/kept", "precious");
  Group({doomed, dir_.Write("b/kept", "precious")});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetParkedHook([](const std::string&) { ::_exit(0); });
    DeleteDuplicate(list_, 1, kMethodSignature);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Entries(dir_.Path("a")), std::vector<std::string>{PendingDeletionName("kept")});

  const int folder = ::open(dir_.Path("a").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(RestorePendingDeletion(folder, PendingDeletionName("kept")).outcome,
            RestoreOutcome::Restored);
  ::close(folder);
  EXPECT_EQ(TempDir::Read(doomed), "precious");
}

// The same file reached twice through mounts. Runs in a child process with a mount
// namespace of its own (as root, or as a user through a user namespace), so its mounts
// vanish with it. The child's exit code: 0 the file kept, 1 it was deleted, 2 a copy was
// lost, 77 no mount possible.
using mount_namespace::InChild;
using mount_namespace::kCannotMount;

TEST_F(DeletionProofTest, TheSameFileThroughABindMountIsNeverDeleted) {
  const std::string original = dir_.Write("real/only.txt", "the only copy");
  dir_.MakeDir("bound");
  const std::string realDir = dir_.Path("real");
  const std::string boundDir = dir_.Path("bound");
  const int result = InChild([&] {
    if (::mount(realDir.c_str(), boundDir.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return kCannotMount;
    FSortListT list;
    list.Append(ScannedRecord(boundDir + "/only.txt"));
    list.Append(ScannedRecord(realDir + "/only.txt"));
    const bool gone = DeleteDuplicate(list, 1, kMethodSignature).Deleted() ||
                      DeleteDuplicate(list, 2, kMethodSignature).Deleted();
    return gone ? 1 : 0;
  });
  if (result == kCannotMount)
    GTEST_SKIP() << "no bind mount possible here (needs root or user namespaces)";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TempDir::Read(original), "the only copy");
}

TEST_F(DeletionProofTest, TheSameFileThroughAnOverlayIsNeverDeleted) {
  const std::string lower = dir_.MakeDir("lower");
  dir_.Write("lower/only.txt", "the only copy");
  const std::string upper = dir_.MakeDir("upper");
  const std::string work = dir_.MakeDir("work");
  const std::string merged = dir_.MakeDir("merged");
  const int result = InChild([&] {
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) return kCannotMount;
    // The lower file (other device number, same bytes) offered as the surplus copy.
    FSortListT list;
    list.Append(ScannedRecord(lower + "/only.txt"));
    list.Append(ScannedRecord(merged + "/only.txt"));
    if (DeleteDuplicate(list, 1, kMethodSignature).Deleted()) return 1;
    if (TempDir::Read(lower + "/only.txt") != "the only copy") return 2;
    // The merged view's file offered instead: whatever becomes of the view, the lower
    // layer keeps the data.
    DeleteDuplicate(list, 2, kMethodSignature);
    return TempDir::Read(lower + "/only.txt") == "the only copy" ? 0 : 2;
  });
  if (result == kCannotMount)
    GTEST_SKIP() << "no overlay mount possible here (needs root or user namespaces)";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TempDir::Read(lower + "/only.txt"), "the only copy");
}

}  // namespace

namespace {

int32_t Status(int err) { return platform::StatusFromErrno(err); }

// The unlink of the parked file fails, and so does its rename back (the parking rename
// goes through): the failure and the hidden name the file stays under are both told,
// for the hidden file form and for the folder form.
TEST_F(DeletionProofTest, AFileNeitherUnlinkedNorPutBackSaysWhereItStays) {
  for (const bool taken : {false, true}) {
    ScratchDir dir;
    const std::string doomed = dir.Write("a/file.txt", "same bytes");
    if (taken) dir.Write("a/" + PendingDeletionName("file.txt"), "leftover");
    FSortListT list;
    list.Append(ScannedRecord(doomed));
    list.Append(ScannedRecord(dir.Write("b/file.txt", "same bytes")));
    platform::IoFaults faults;
    faults.removeErrno = EPERM;
    faults.renameErrno = EIO;
    faults.renamesBeforeFault = taken ? 2 : 1;  // the folder form's rename goes into its folder
    DeletionOutcome outcome;
    {
      const platform::ScopedIoFaults installed(faults);
      outcome = DeleteDuplicate(list, 1, kMethodSignature);
    }
    EXPECT_EQ(outcome.status, Status(EPERM)) << taken;
    EXPECT_EQ(outcome.unparkStatus, Status(EIO)) << taken;
    EXPECT_FALSE(fs::exists(doomed)) << taken;
    ASSERT_TRUE(outcome.hiddenPath.starts_with(dir.Path("a") + "/")) << outcome.hiddenPath;
    EXPECT_EQ(TempDir::Read(outcome.hiddenPath), "same bytes") << taken;
    const std::string inFolder = outcome.hiddenPath.substr(dir.Path("a").size() + 1);
    if (taken) {
      EXPECT_TRUE(inFolder.starts_with(kPendingFolderPrefix)) << inFolder;
      EXPECT_TRUE(inFolder.ends_with("/file.txt")) << inFolder;
    } else {
      EXPECT_EQ(inFolder, PendingDeletionName("file.txt"));
    }
  }
}

// The check keeps the file (its survivor went while it was parked), and the rename back
// fails: a kept file, no failure of the deletion, and the hidden name it stays under.
TEST_F(DeletionProofTest, AKeptFileThatCannotGoBackUnderItsNameSaysWhereItStays) {
  const std::string doomed = dir_.Write("a/keep.txt", "the bytes");
  survivorPath = dir_.Write("b/keep.txt", "the bytes");
  Group({doomed, survivorPath});
  SetParkedHook(RemoveSurvivor);
  platform::IoFaults faults;
  faults.renameErrno = EIO;
  faults.renamesBeforeFault = 1;
  DeletionOutcome outcome;
  {
    const platform::ScopedIoFaults installed(faults);
    outcome = DeleteDuplicate(list_, 1, kMethodSignature);
  }
  EXPECT_EQ(outcome.kept, KeepReason::NoOtherCopy);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.unparkStatus, Status(EIO));
  EXPECT_EQ(outcome.hiddenPath, dir_.Path("a/" + PendingDeletionName("keep.txt")));
  EXPECT_EQ(TempDir::Read(outcome.hiddenPath), "the bytes");
}

// The times the same-file probe moved cannot be put back: a kept file says so, and keeps
// the moved time (nothing else changes it back); put back, nothing is said.
TEST_F(DeletionProofTest, TimesTheCheckCouldNotPutBackAreReported) {
  for (const bool fault : {false, true}) {
    ScratchDir dir;
    FSortListT list;
    const std::string doomed = dir.Write("a/keep.txt", "the bytes");
    survivorPath = dir.Write("b/keep.txt", "the bytes");
    list.Append(ScannedRecord(doomed));
    list.Append(ScannedRecord(survivorPath));
    const int64_t mtime = MtimeNs(doomed);
    SetParkedHook(ChangeSurvivor);
    platform::IoFaults faults;
    if (fault) faults.restoreTimesErrno = EPERM;
    DeletionOutcome outcome;
    {
      const platform::ScopedIoFaults installed(faults);
      outcome = DeleteDuplicate(list, 1, kMethodSignature);
    }
    EXPECT_EQ(outcome.kept, KeepReason::NoMatch) << fault;
    EXPECT_EQ(outcome.timesStatus, fault ? Status(EPERM) : 0) << fault;
    EXPECT_EQ(MtimeNs(doomed) != mtime, fault) << fault;
    EXPECT_EQ(TempDir::Read(doomed), "the bytes") << fault;
  }
}

}  // namespace
