// Tests of deleting into the trash: the file lands in the home trash under its own name
// with an info file naming its path; where no trash folder can be used it is kept, never
// unlinked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "msg/status.h"
#include "platform/temp_dir.h"
#include "platform/trash.h"

namespace {

namespace fs = std::filesystem;

// The trash lives in the scratch folder: XDG_DATA_HOME points there for the test.
class TrashDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDeletesToTrash(true);
  }
  void TearDown() override { SetDeletesToTrash(false); }
  void Group(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) list_.Append(ScannedRecord(p));
    list_.Append(FNodeT::MakeSeparator());
  }

  ScratchDir dir_;
  FSortListT list_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.Path("data")};
};

TEST_F(TrashDeletionTest, ADeletedFileGoesToTheTrashWithItsInfoFile) {
  const std::string doomed = dir_.Write("a/my file.txt", "same bytes");
  const std::string twin = dir_.Write("a/sub/my file.txt", "same bytes");
  const std::string other = dir_.Write("b/my file.txt", "same bytes");
  Group({doomed, twin, other});
  ASSERT_TRUE(DeleteDuplicate(list_, 1, kMethodSignature).Deleted());
  ASSERT_TRUE(DeleteDuplicate(list_, 2, kMethodSignature).Deleted());
  EXPECT_FALSE(fs::exists(doomed));
  EXPECT_FALSE(fs::exists(twin));
  const std::string trash = dir_.Path("data/Trash");
  EXPECT_EQ(TempDir::Read(trash + "/files/my file.txt"), "same bytes");
  // The second file of the same name takes the next free name.
  EXPECT_EQ(TempDir::Read(trash + "/files/my file.2.txt"), "same bytes");
  const std::string info = TempDir::Read(trash + "/info/my file.txt.trashinfo");
  EXPECT_EQ(
      info.rfind("[Trash Info]\nPath=" + platform::EscapeTrashPath(doomed) + "\nDeletionDate=", 0),
      0u)
      << info;
  EXPECT_NE(
      TempDir::Read(trash + "/info/my file.2.txt.trashinfo").find(platform::EscapeTrashPath(twin)),
      std::string::npos);
  // Nothing is left under a hidden name in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path("a")), fs::directory_iterator()), 1);
  EXPECT_EQ(TempDir::Read(other), "same bytes");
}

TEST_F(TrashDeletionTest, WithoutAUsableTrashTheFileIsKeptNotUnlinked) {
  // The home trash cannot be made: a plain file stands where its folder would be.
  dir_.Write("data/Trash", "not a folder");
  const std::string doomed = dir_.Write("a/file.txt", "same bytes");
  Group({doomed, dir_.Write("b/file.txt", "same bytes")});
  const DeletionOutcome outcome = DeleteDuplicate(list_, 1, kMethodSignature);
  EXPECT_FALSE(outcome.Deleted());
  EXPECT_EQ(outcome.kept, KeepReason::NoTrash);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(TempDir::Read(doomed), "same bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path("a")), fs::directory_iterator()), 1);
}

// The trash's own answer comes with the file it could not take; the deletion itself did
// not fail.
TEST_F(TrashDeletionTest, AFileTheTrashRefusedCarriesTheTrashsReason) {
  dir_.Write("data/Trash", "not a folder");
  const std::string doomed = dir_.Write("a/file.txt", "same bytes");
  Group({doomed, dir_.Write("b/file.txt", "same bytes")});
  const DeletionOutcome outcome = DeleteDuplicate(list_, 1, kMethodSignature);
  ASSERT_EQ(outcome.kept, KeepReason::NoTrash);
  EXPECT_NE(outcome.keptStatus, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.unparkStatus, 0);
  EXPECT_TRUE(outcome.hiddenPath.empty());
}

TEST(TrashTextTest, PathsAreEscapedAndTheDateIsLocalTime) {
  EXPECT_EQ(platform::EscapeTrashPath("/home/me/a b%c/ü.txt"), "/home/me/a%20b%25c/%C3%BC.txt");
  EXPECT_EQ(platform::EscapeTrashPath("/x/A-Z_0.9~"), "/x/A-Z_0.9~");
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 18;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  EXPECT_EQ(platform::TrashInfoText("/a%20b", when),
            "[Trash Info]\nPath=/a%20b\nDeletionDate=2026-12-18T09:05:07\n");
}

}  // namespace
