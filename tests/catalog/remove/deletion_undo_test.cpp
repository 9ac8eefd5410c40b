// Tests of Undo: files a deletion moved to the trash come back byte for byte with their
// times, never over a file that now stands at their path, batch by batch in reverse order,
// and their records back into their groups; a deletion for good is only reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/remove/deletion_undo.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "msg/status.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The trash lives in the scratch folder (XDG_DATA_HOME points there), deletions go to it.
class DeletionUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDeletesToTrash(true);
  }
  void TearDown() override { SetDeletesToTrash(false); }

  // Groups of files of equal contents, one group per text, each file with its own old time.
  void MakeGroups(const std::vector<std::pair<std::string, std::vector<std::string>>>& groups) {
    for (const auto& [contents, names] : groups) {
      if (list_.Count() > 0) list_.Append(FNodeT::MakeSeparator());
      for (const std::string& name : names) {
        const std::string path = dir_.Write(name, contents);
        const timespec times[2] = {{1000000000 + static_cast<time_t>(list_.Count()), 0},
                                   {900000000 + static_cast<time_t>(list_.Count()), 123456789}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        list_.Append(ScannedRecord(path));
      }
    }
    list_.SetTotalDupes(0);
    TidyGroups(list_);
  }

  // Deletes the files at the given 1-based positions as the duplicate list does: each is
  // noted, the deletion recorded while the records are in their slots, then they leave.
  void Delete(const std::vector<int>& positions) {
    DeletionRecorder recorder;
    for (int n : positions) {
      const DeletionOutcome outcome = DeleteDuplicate(list_, n, kMethodSignature);
      ASSERT_TRUE(outcome.Deleted()) << list_.GetNthName(n);
      recorder.Note(list_, n, outcome);
    }
    history_.Add(recorder.Finish(list_));
    for (int n : positions) list_.DelNode(n - 1);
    TidyGroups(list_);
  }

  // The list as names relative to the scratch folder, "|" for a separator.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (int i = 0; i < list_.Count(); ++i) {
      const FNodeT* node = list_.Nth(i);
      if (node == nullptr) names.push_back("<empty>");
      else if (node->IsSeparator()) names.push_back("|");
      else names.push_back(node->FullName.substr(dir_.Path("").size()));
    }
    return names;
  }

  struct Times {
    timespec atime, mtime;
  };
  Times TimesOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(dir_.Path(name).c_str(), &st), 0) << name;
    return {st.st_atim, st.st_mtim};
  }

  size_t InTrash(const std::string& folder) const {
    const fs::path path = dir_.Path("data/Trash/" + folder);
    if (!fs::exists(path)) return 0;
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(path), fs::directory_iterator()));
  }

  ScratchDir dir_;
  FSortListT list_;
  DeletionHistory history_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", dir_.Path("data")};
};

TEST_F(DeletionUndoTest, ATrashedBatchComesBackByteForByteWithItsTimesAndGroups) {
  MakeGroups({{"first bytes", {"a/one", "b/one", "c/one"}}, {"other bytes", {"a/two", "b/two"}}});
  const std::vector<std::string> before = Listed();
  const Times oneTimes = TimesOf("b/one");
  const Times twoTimes = TimesOf("b/two");
  // b/one from the first group, b/two from the second, which leaves the list with it.
  Delete({2, 6});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a/one", "c/one"}));
  EXPECT_FALSE(fs::exists(dir_.Path("b/one")));
  EXPECT_EQ(InTrash("files"), 2u);

  const UndoReport report = history_.UndoLast(list_);
  EXPECT_EQ(report.kind, UndoReport::Kind::Restored);
  EXPECT_EQ(report.restored, 2);
  EXPECT_TRUE(report.left.empty());
  EXPECT_EQ(TempDir::Read(dir_.Path("b/one")), "first bytes");
  EXPECT_EQ(TempDir::Read(dir_.Path("b/two")), "other bytes");
  for (const auto& [name, times] : {std::pair{"b/one", oneTimes}, std::pair{"b/two", twoTimes}}) {
    const Times now = TimesOf(name);
    EXPECT_EQ(now.mtime.tv_sec, times.mtime.tv_sec) << name;
    EXPECT_EQ(now.mtime.tv_nsec, times.mtime.tv_nsec) << name;
  }
  // Nothing of them is left in the trash, info files included.
  EXPECT_EQ(InTrash("files"), 0u);
  EXPECT_EQ(InTrash("info"), 0u);
  // Each record is back in its group, the group that had left the list with it.
  EXPECT_EQ(Listed(), before);
  EXPECT_EQ(list_.GetTotalDupes(), 3);
  EXPECT_EQ(history_.Count(), 0u);
}

TEST_F(DeletionUndoTest, AFileThatNowStandsAtThePathIsNeverReplacedAndTheTrashedOneIsNamed) {
  MakeGroups({{"first bytes", {"a/one", "b/one", "c/one"}}});
  Delete({1, 2});
  dir_.Write("a/one", "a new file");

  const UndoReport report = history_.UndoLast(list_);
  EXPECT_EQ(report.kind, UndoReport::Kind::Restored);
  EXPECT_EQ(report.restored, 1);
  ASSERT_EQ(report.left.size(), 1u);
  EXPECT_EQ(report.left[0].path, dir_.Path("a/one"));
  EXPECT_TRUE(report.left[0].nameTaken);
  EXPECT_EQ(TempDir::Read(dir_.Path("a/one")), "a new file");
  // It stays in the trash, where the report says, with its info file.
  EXPECT_EQ(TempDir::Read(report.left[0].trashPath), "first bytes");
  EXPECT_EQ(InTrash("info"), 1u);
  EXPECT_EQ(TempDir::Read(dir_.Path("b/one")), "first bytes");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"b/one", "c/one"}));
}

TEST_F(DeletionUndoTest, TwoBatchesAreUndoneLastFirst) {
  MakeGroups({{"first bytes", {"a/one", "b/one", "c/one", "d/one"}}});
  Delete({1});
  Delete({1});  // b/one, first now
  EXPECT_EQ(Listed(), (std::vector<std::string>{"c/one", "d/one"}));

  EXPECT_EQ(history_.UndoLast(list_).restored, 1);
  EXPECT_TRUE(fs::exists(dir_.Path("b/one")));
  EXPECT_FALSE(fs::exists(dir_.Path("a/one")));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"b/one", "c/one", "d/one"}));

  EXPECT_EQ(history_.UndoLast(list_).restored, 1);
  EXPECT_EQ(TempDir::Read(dir_.Path("a/one")), "first bytes");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a/one", "b/one", "c/one", "d/one"}));
  EXPECT_EQ(history_.UndoLast(list_).kind, UndoReport::Kind::Nothing);
}

TEST_F(DeletionUndoTest, AfterADeletionForGoodUndoChangesNothingAndSaysSo) {
  MakeGroups({{"first bytes", {"a/one", "b/one", "c/one", "d/one"}}});
  Delete({1});  // to the trash
  SetDeletesToTrash(false);
  Delete({1});  // b/one for good
  const std::vector<std::string> listed = Listed();

  const UndoReport report = history_.UndoLast(list_);
  EXPECT_EQ(report.kind, UndoReport::Kind::Permanent);
  EXPECT_EQ(report.restored, 0);
  EXPECT_TRUE(report.earlier);
  EXPECT_FALSE(fs::exists(dir_.Path("b/one")));
  EXPECT_FALSE(fs::exists(dir_.Path("a/one")));
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(InTrash("files"), 1u);

  // The deletion before it is still there to undo.
  EXPECT_EQ(history_.UndoLast(list_).restored, 1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a/one", "c/one", "d/one"}));
}

TEST_F(DeletionUndoTest, AGroupWhoseCopiesAreGoneForGoodDoesNotComeBackAlone) {
  MakeGroups({{"first bytes", {"a/one", "b/one"}}, {"other bytes", {"a/two", "b/two"}}});
  Delete({1});                     // a/one to the trash: its group leaves the list
  fs::remove(dir_.Path("b/one"));  // its last copy goes another way
  EXPECT_EQ(history_.UndoLast(list_).restored, 1);
  EXPECT_EQ(TempDir::Read(dir_.Path("a/one")), "first bytes");
  // A group of one file is no group: the list is as it was before the undo.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a/two", "b/two"}));
}

}  // namespace
