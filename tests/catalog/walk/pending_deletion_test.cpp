// Tests of the hidden names of deletions under way and of putting their files back.
#include "catalog/walk/pending_deletion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "catalog/seams/scan_fixture.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Tests write and read by path through dir, while the code under test gets dirFd and a bare name;
// both lead to the same scratch folder.
class PendingDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running but TearDown still runs, so dirFd
    // starts at -1 to show that there is nothing to close.
    ASSERT_FALSE(dir.Root().empty());
    dirFd = ::open(dir.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
  }
  void TearDown() override {
    if (dirFd >= 0) ::close(dirFd);
  }
  bool Exists(const std::string& name) const {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present. With ec, an
    // error answers false instead of throwing.
    return fs::exists(fs::symlink_status(dir.Path(name), ec));
  }

  ScratchDir dir;
  int dirFd = -1;
};

TEST(PendingDeletionNames, HiddenNameGivesBackTheOriginal) {
  // The last name already begins like a hidden one, so the round trip holds only if OriginalNameOf
  // takes off a single prefix.
  for (const std::string name : {"a.txt", ".profile", "with blank", "x", ".gemellix-del.y"}) {
    const std::string hidden = PendingDeletionName(name);
    EXPECT_TRUE(IsPendingDeletionName(hidden)) << name;
    EXPECT_EQ(hidden.front(), '.') << name;
    EXPECT_EQ(OriginalNameOf(hidden), name);
  }
}

TEST(PendingDeletionNames, NamesNearTheLimit) {
  // A name that fills the room left by the prefix gives a hidden name of exactly NAME_MAX
  // characters. One character more gives an empty string, the sign that this form cannot hold the
  // name.
  const size_t room = NAME_MAX - kPendingFilePrefix.size();
  EXPECT_EQ(PendingDeletionName(std::string(room, 'n')).size(), static_cast<size_t>(NAME_MAX));
  EXPECT_EQ(PendingDeletionName(std::string(room + 1, 'n')), "");
  EXPECT_EQ(PendingDeletionName(""), "");
}

TEST(PendingDeletionNames, OrdinaryNamesAreNotPending) {
  // Near misses: both prefixes with nothing after them, a prefix without its last dot, one without
  // its first dot, and one cut short.
  for (const std::string name : {"a.txt", ".gemellix-del.", ".gemellix-deldir.", ".gemellix-del",
                                 "gemellix-del.a", ".gemellix-deldi"}) {
    EXPECT_FALSE(IsPendingDeletionName(name)) << name;
    EXPECT_EQ(OriginalNameOf(name), "") << name;
  }
  // The folder form is pending too, but its name tells nothing of the file, so there is no
  // original name to give back.
  EXPECT_TRUE(IsPendingDeletionName(".gemellix-deldir.0badcafe"));
  EXPECT_EQ(OriginalNameOf(".gemellix-deldir.0badcafe"), "");
}

TEST_F(PendingDeletionTest, FileFormIsRenamedBack) {
  dir.Write(PendingDeletionName("keep.txt"), "payload");
  const RestoreResult result = RestorePendingDeletion(dirFd, PendingDeletionName("keep.txt"));
  EXPECT_EQ(result.outcome, RestoreOutcome::Restored);
  EXPECT_EQ(result.originalName, "keep.txt");
  EXPECT_EQ(TempDir::Read(dir.Path("keep.txt")), "payload");
  EXPECT_FALSE(Exists(PendingDeletionName("keep.txt")));
}

TEST_F(PendingDeletionTest, TakenNameIsNeverReplaced) {
  dir.Write("keep.txt", "newer file");
  dir.Write(PendingDeletionName("keep.txt"), "parked");
  const RestoreResult result = RestorePendingDeletion(dirFd, PendingDeletionName("keep.txt"));
  EXPECT_EQ(result.outcome, RestoreOutcome::NameTaken);
  EXPECT_EQ(result.originalName, "keep.txt");
  // Both contents are read, since an outcome of NameTaken alone would not show that neither file
  // was overwritten or moved.
  EXPECT_EQ(TempDir::Read(dir.Path("keep.txt")), "newer file");
  EXPECT_EQ(TempDir::Read(dir.Path(PendingDeletionName("keep.txt"))), "parked");
}

TEST_F(PendingDeletionTest, OtherNamesAreLeftAlone) {
  dir.Write("plain.txt", "x");
  EXPECT_EQ(RestorePendingDeletion(dirFd, "plain.txt").outcome, RestoreOutcome::NotPending);
  EXPECT_TRUE(Exists("plain.txt"));
}

TEST_F(PendingDeletionTest, FolderFormGivesBackItsFileAndGoes) {
  // A name of NAME_MAX characters leaves no room for a prefix, so the file keeps its own name
  // inside a hidden folder. The result's originalName must therefore come from the entry in the
  // folder.
  const std::string longName(NAME_MAX, 'L');
  dir.Write(".gemellix-deldir.00000001/" + longName, "long");
  const RestoreResult result = RestorePendingDeletion(dirFd, ".gemellix-deldir.00000001");
  EXPECT_EQ(result.outcome, RestoreOutcome::Restored);
  EXPECT_EQ(result.originalName, longName);
  EXPECT_EQ(TempDir::Read(dir.Path(longName)), "long");
  EXPECT_FALSE(Exists(".gemellix-deldir.00000001"));
}

TEST_F(PendingDeletionTest, EmptyFolderFormIsCleared) {
  dir.MakeDir(".gemellix-deldir.00000002");
  // With no file inside there is nothing to rename back; the folder is removed, and the outcome
  // differs from Restored.
  EXPECT_EQ(RestorePendingDeletion(dirFd, ".gemellix-deldir.00000002").outcome,
            RestoreOutcome::Cleared);
  EXPECT_FALSE(Exists(".gemellix-deldir.00000002"));
}

TEST_F(PendingDeletionTest, FolderFormWithTakenNameStays) {
  dir.Write("a.txt", "newer");
  dir.Write(".gemellix-deldir.00000003/a.txt", "parked");
  EXPECT_EQ(RestorePendingDeletion(dirFd, ".gemellix-deldir.00000003").outcome,
            RestoreOutcome::NameTaken);
  EXPECT_EQ(TempDir::Read(dir.Path(".gemellix-deldir.00000003/a.txt")), "parked");
  EXPECT_EQ(TempDir::Read(dir.Path("a.txt")), "newer");
}

TEST_F(PendingDeletionTest, LinkInFolderFormPlaceIsNotFollowed) {
  const std::string elsewhere = dir.MakeDir("elsewhere");
  dir.Write("elsewhere/victim", "not ours");
  // The link bears a folder form's name but leads to a folder holding one file. Were it followed,
  // victim would be moved up into the scratch root, which is why its absence there is checked as
  // well as its presence in elsewhere.
  fs::create_symlink(elsewhere, dir.Path(".gemellix-deldir.00000004"));
  const RestoreResult result = RestorePendingDeletion(dirFd, ".gemellix-deldir.00000004");
  EXPECT_EQ(result.outcome, RestoreOutcome::Failed);
  EXPECT_NE(result.status, 0);
  EXPECT_FALSE(Exists("victim"));
  EXPECT_TRUE(Exists("elsewhere/victim"));
}

}  // namespace
