// Tests of a marked deletion's batch: the copy each group is checked against, the whole
// group where that copy proves nothing, and the progress and stop between files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"

namespace {

namespace fs = std::filesystem;

class DeletionBatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
  }
  void TearDown() override {
    SetParkedHook(nullptr);
    SetDefaults(Settings);
  }
  // Groups of real files with the given contents, a separator between groups.
  void Groups(const std::vector<std::vector<std::string>>& groups) { Groups(list_, groups); }
  void Groups(FSortListT& list, const std::vector<std::vector<std::string>>& groups) {
    for (size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) list.Append(FNodeT::MakeSeparator());
      for (const std::string& contents : groups[g])
        list.Append(ScannedRecord(dir_.Write("f" + std::to_string(++files_), contents)));
    }
  }
  // Deletes the items in order as the duplicate list does, each deleted one flagged.
  std::vector<DeletionOutcome> DeleteAll(const std::vector<int>& items) {
    const DeletionBatch batch(list_, items);
    std::vector<DeletionOutcome> outcomes;
    for (int n : items) {
      outcomes.push_back(
          DeleteDuplicate(list_, n, kMethodSignature, PictureMatch::SameBytes, batch.CopyFor(n)));
      if (outcomes.back().Deleted()) list_.Nth(n - 1)->DelFlag = true;
    }
    return outcomes;
  }

  ScratchDir dir_;
  FSortListT list_;
  int files_ = 0;
};

// Positions 1-4 one group, 6-7 another (5 the separator); copies are 0-based positions.
TEST_F(DeletionBatchTest, EachGroupIsCheckedAgainstTheFirstFileItKeeps) {
  Groups({{"a", "a", "a", "a"}, {"b", "b"}});
  const struct {
    std::vector<int> items;
    std::vector<int> copies;  // CopyFor of positions 1..7
  } cases[] = {
      {{1, 3}, {1, kWholeGroup, 1, 1, kWholeGroup, kWholeGroup, 5}},
      {{2, 3, 4, 6}, {kWholeGroup, 0, 0, 0, kWholeGroup, 6, kWholeGroup}},
      // A group marked whole is checked against its last file, which the deletion reaches last.
      {{1, 2, 3, 4, 6, 7}, {3, 3, 3, kWholeGroup, kWholeGroup, 6, kWholeGroup}},
  };
  for (const auto& c : cases) {
    const DeletionBatch batch(list_, c.items);
    std::vector<int> copies;
    for (int n = 1; n <= 7; ++n) copies.push_back(batch.CopyFor(n));
    EXPECT_EQ(copies, c.copies) << c.items.size();
    EXPECT_EQ(batch.Total(), static_cast<int>(c.items.size()));
  }
}

// The kept copy changed since the search: each file is proved by another copy still on
// disk, as a deletion without a batch would be, and the last one left is kept.
TEST_F(DeletionBatchTest, AKeptCopyThatProvesNothingFallsBackToTheWholeGroup) {
  Groups({{"same", "same", "same"}});
  const std::string kept = list_.GetNthName(1), b = list_.GetNthName(2), c = list_.GetNthName(3);
  std::ofstream(kept, std::ios::trunc) << "edited";
  const std::vector<DeletionOutcome> outcomes = DeleteAll({2, 3});
  EXPECT_TRUE(outcomes[0].Deleted());
  EXPECT_EQ(outcomes[1].kept, KeepReason::NoMatch);
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(c));
}

// The kept copy goes while a file is parked: the second check falls back to the group too,
// and with no other copy left the file is put back.
std::string keptCopy;
TEST_F(DeletionBatchTest, AKeptCopyLostWhileParkedFallsBackToTheWholeGroup) {
  for (const bool another : {true, false}) {
    FSortListT list;
    Groups(list, {another ? std::vector<std::string>{"x", "x", "x"}
                          : std::vector<std::string>{"x", "x"}});
    keptCopy = list.GetNthName(1);
    const std::string doomed = list.GetNthName(2);
    SetParkedHook([](const std::string&) { fs::remove(keptCopy); });
    const DeletionBatch batch(list, {2});
    ASSERT_EQ(batch.CopyFor(2), 0);
    const DeletionOutcome outcome =
        DeleteDuplicate(list, 2, kMethodSignature, PictureMatch::SameBytes, batch.CopyFor(2));
    EXPECT_EQ(outcome.Deleted(), another);
    EXPECT_EQ(outcome.kept, another ? KeepReason::None : KeepReason::NoOtherCopy);
    EXPECT_EQ(fs::exists(doomed), !another);
  }
}

TEST_F(DeletionBatchTest, EveryFileButTheKeptCopyGoesWhenAllIsWell) {
  Groups({{"one", "one", "one", "one"}, {"two", "two"}});
  std::vector<std::string> names;
  for (int n = 1; n <= 7; ++n) names.push_back(list_.GetNthName(n));
  for (const DeletionOutcome& outcome : DeleteAll({1, 2, 4, 7})) EXPECT_TRUE(outcome.Deleted());
  for (int n : {1, 2, 4, 7}) EXPECT_FALSE(fs::exists(names[static_cast<size_t>(n - 1)])) << n;
  for (int n : {3, 6}) EXPECT_TRUE(fs::exists(names[static_cast<size_t>(n - 1)])) << n;
}

// Before each file the busy window is ticked and the progress line names it with the
// count; when the busy window answers stop, the file is not begun.
TEST_F(DeletionBatchTest, EachFileTicksTheBusyWindowAndShowsItsCountUntilTheUserStops) {
  Groups({{"p", "p", "p", "p"}});
  Settings.ShowProgress = 1;
  FakeTicker ticker(3);
  const ScopedBusyWindow busy(ticker);
  FakeProgressLine line;
  DeletionBatch batch(list_, {2, 3, 4});
  EXPECT_TRUE(batch.Next(list_, 2));
  EXPECT_TRUE(batch.Next(list_, 3));
  EXPECT_FALSE(batch.Next(list_, 4));
  EXPECT_EQ(batch.Started(), 2);
  ASSERT_EQ(line.texts.size(), 2u);
  EXPECT_EQ(line.texts[1],
            GetMsg(kMsgDeletingFile) + "2" + GetMsg(kMsgDeletingOf) + "3: " + list_.GetNthName(3));
  EXPECT_EQ(line.kinds[1], ProgressKind::Deleting);
  // Without the progress line setting only the busy window hears of it.
  Settings.ShowProgress = 0;
  DeletionBatch quiet(list_, {2});
  EXPECT_TRUE(quiet.Next(list_, 2));
  EXPECT_EQ(line.texts.size(), 2u);
}

}  // namespace
