// Tests of the duplicate list's deletions on the memory screen: the questions, the
// deletion of the highlighted file or the marked ones, the list and highlight after, the
// picture question.
#include "ui/screens/duplicate_list.h"

#include "duplicate_list_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/sign/signature.h"
#include "catalog/walk/pending_deletion.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/screen_port.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/errno_status.h"
#include "platform/file.h"
#include "ui/report_catcher.h"
#include "ui/scoped_ctype.h"
#include "ui/screens/progress_line.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/screen_port_impl.h"

namespace ui {
namespace {

using testing::DuplicateListTest;
using testing::kLetterA;
using testing::kLetterN;
using testing::kLetterO;
using testing::kLetterY;

// The deletion question lists its paths aligned on the left, whatever their lengths.
TEST_F(DuplicateListTest, TheDeletionQuestionAlignsItsPathsLeft) {
  catalogue_.Append(ScannedRecord(dir_.Write("a/x.dat", "same")));
  catalogue_.Append(ScannedRecord(dir_.Write("a/much/longer/folder/y.dat", "same")));
  Open();
  Run({key::Space, key::Down, key::Space, key::F(4), key::Esc});
  std::string screen = ScreenWith(GetMsg(kMsgQuestionMove));
  if (screen.empty()) screen = ScreenWith(GetMsg(kMsgQuestionDelete));
  ASSERT_FALSE(screen.empty());
  std::vector<size_t> starts;
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    for (const std::string& name : {Name(1), Name(2)}) {
      const size_t at = row.find(name);
      if (at != std::string::npos && row.find("║") != std::string::npos)
        starts.push_back(at - row.find("║"));
    }
  }
  ASSERT_EQ(starts.size(), 2u) << screen;
  EXPECT_EQ(starts[0], starts[1]) << screen;
}

TEST_F(DuplicateListTest, TwelveMarkedFilesListElevenNamesAndTheMoreText) {
  Groups({{"a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a"}});
  Open();
  Run({key::CtrlEnter, key::End, key::Space, key::F(4), key::Esc});
  ASSERT_EQ(list_->MarkedCount(), 12);
  const std::string box = ScreenWith(GetMsg(kMsgDeletePermanentlyTitle));
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find(GetMsg(kMsgMoreMarked)), std::string::npos);
  // The list behind the box is cut by it: whole names are the box's own lines.
  for (int n = 1; n <= 11; ++n) EXPECT_NE(box.find(Name(n)), std::string::npos) << n;
  EXPECT_EQ(box.find(Name(12)), std::string::npos);
  // Cancelled: every file is still there.
  for (int n = 1; n <= 13; ++n) EXPECT_TRUE(OnDisk(Name(n)));
}

TEST_F(DuplicateListTest, DeletingTheHighlightedFileMovesTheHighlightToTheNextFile) {
  Groups({{"abc", "abc", "abc"}, {"xy", "xy"}});
  const std::string second = Name(2);
  Open();
  Run({key::Down, key::F(4), key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgDeletePermanentlyTitle)));
  EXPECT_FALSE(OnDisk(second));
  ASSERT_EQ(list_->ItemCount(), 5);
  EXPECT_EQ(list_->Current(), 2);  // the file that followed it
  EXPECT_EQ(catalogue_.GetTotalDupes(), 2);
  // The surplus: one more copy of "abc" and one of "xy".
  EXPECT_EQ(list_->SurplusBytes(), 5);
  EXPECT_NE(RowOf(22).find(GetMsg(kMsgSurplusCopies) + "2" + GetMsg(kMsgFilesAnd) + "5" +
                           GetMsg(kMsgBytes)),
            std::string::npos)
      << RowOf(22);
  // Del deletes as F4 does; No keeps the file.
  Run({key::Del, kLetterN});
  EXPECT_EQ(list_->ItemCount(), 5);
}

// A single deletion leaves the list as tidying its groups would, whether the file's group
// stays, goes from the middle or the end of the list, or the list was not tidy before.
TEST_F(DuplicateListTest, ADeletionLeavesTheGroupsAsTidyingThemWould) {
  const std::vector<std::vector<std::string>> threeAndTwo = {{"abc", "abc", "abc"}, {"xy", "xy"}};
  const std::vector<std::vector<std::string>> threePairs = {
      {"abc", "abc"}, {"xy", "xy"}, {"pq", "pq"}};
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> groups;
    bool trailingSeparator;
    int item;
    std::vector<int> staying;  // the items left, in order
    int current;
  } cases[] = {
      {"a group that keeps two", threeAndTwo, false, 2, {1, 3, 4, 5, 6}, 2},
      {"a group in the middle goes", threePairs, false, 5, {1, 2, 3, 7, 8}, 4},
      {"the last group goes", threePairs, false, 8, {1, 2, 3, 4, 5}, 5},
      {"a separator at the end goes too", threeAndTwo, true, 2, {1, 3, 4, 5, 6}, 2},
  };
  for (const auto& c : cases) {
    list_.reset();
    catalogue_.ClearList();
    Groups(c.groups);
    if (c.trailingSeparator) catalogue_.Append(FNodeT::MakeSeparator());
    const auto names = [this] {
      std::vector<std::string> all;
      for (int n = 1; n <= catalogue_.Count(); ++n)
        all.push_back(catalogue_.Nth(n - 1)->IsSeparator() ? "<sep>" : Name(n));
      return all;
    };
    const std::vector<std::string> before = names();
    std::vector<std::string> expected;
    for (int n : c.staying) expected.push_back(before[static_cast<size_t>(n - 1)]);
    Open();
    list_->SetCurrent(c.item);
    Run({key::F(4), key::Enter});
    EXPECT_EQ(names(), expected) << c.what;
    EXPECT_EQ(list_->ItemCount(), static_cast<int>(expected.size())) << c.what;
    EXPECT_EQ(list_->Current(), c.current) << c.what;
    EXPECT_EQ(catalogue_.GetTotalDupes(), 2) << c.what;
    EXPECT_EQ(list_->SurplusBytes(), 5) << c.what;  // one copy of "abc" and one of the two letters
  }
}

// A group reduced to one file leaves the list with its separator, and the total follows.
TEST_F(DuplicateListTest, AGroupReducedToOneFileLeavesTheList) {
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  const std::string first = Name(1), second = Name(2), x1 = Name(4), x2 = Name(5);
  Open();
  Run({key::F(4), key::Enter});
  EXPECT_FALSE(OnDisk(first));
  EXPECT_TRUE(OnDisk(second));
  std::vector<std::string> names;
  for (int n = 1; n <= catalogue_.Count(); ++n) names.push_back(Name(n));
  EXPECT_EQ(names, (std::vector<std::string>{x1, x2}));
  EXPECT_EQ(list_->Current(), 1);
  EXPECT_EQ(list_->FirstVisible(), 1);
  EXPECT_EQ(catalogue_.GetTotalDupes(), 1);
  EXPECT_NE(RowOf(22).find(GetMsg(kMsgSurplusCopies) + "1" + GetMsg(kMsgFilesAnd) + "2" +
                           GetMsg(kMsgBytes)),
            std::string::npos)
      << RowOf(22);
}

// The highlight keeps its row on the screen; at the end of the list no blank rows show
// while lines lie above, and the next arrow key moves by one line.
TEST_F(DuplicateListTest, AfterADeletionTheHighlightKeepsItsRowAndTheViewStaysFull) {
  Groups({std::vector<std::string>(30, "same")});
  Open();
  const int rows = list_->Inner().Height();
  list_->SetCurrent(12);
  Run({key::F(4), key::Enter});
  EXPECT_EQ(list_->Current(), 12);
  EXPECT_EQ(list_->FirstVisible(), 1);

  Run({key::End, key::F(4), key::Enter});
  ASSERT_EQ(list_->ItemCount(), 28);
  EXPECT_EQ(list_->Current(), 28);
  EXPECT_EQ(list_->FirstVisible(), 28 - rows + 1);
  Run({key::Up});
  EXPECT_EQ(list_->Current(), 27);
  EXPECT_EQ(list_->FirstVisible(), 28 - rows + 1);
  EXPECT_NE(RowOf(3 + rows - 1).find(Name(28)), std::string::npos);
}

// Of two marked files the second is kept by the check (its only other copy changed): it
// stays in the list, unmarked, with that copy, and the totals are counted again.
TEST_F(DuplicateListTest, AFileTheCheckKeptInAMarkedDeletionStaysListed) {
  Groups({{"abc", "abc", "abc"}, {"xy", "xy"}});
  const std::string a1 = Name(1), a2 = Name(2), a3 = Name(3);
  Open();
  Run({key::Space, key::Down, key::Space});
  dir_.Write("g0/f3.dat", "abd");
  Run({key::F(4), key::Enter, key::Enter /* the report */});
  EXPECT_FALSE(OnDisk(a1));
  EXPECT_TRUE(OnDisk(a2));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgKeptNoMatch)));
  EXPECT_EQ(list_->MarkedCount(), 0);
  EXPECT_EQ(Name(1), a2);
  EXPECT_EQ(Name(2), a3);
  EXPECT_EQ(list_->ItemCount(), 5);
  EXPECT_EQ(catalogue_.GetTotalDupes(), 2);
}

// Every file of a group marked: the last is kept (and reported); the group, down to one
// file, leaves, and the emptied list says there are no duplicates left.
TEST_F(DuplicateListTest, AListEmptiedByDeletionsSaysNoDuplicatesAreLeft) {
  Groups({{"abc", "abc", "abc"}});
  const std::string a3 = Name(3);
  Open();
  Run({key::CtrlEnter, key::F(4), key::Enter, key::Enter /* the report */});
  EXPECT_TRUE(OnDisk(a3));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgKeptNoOtherCopy)));
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_NE(RowOf(3).find(GetMsg(kMsgNoDuplicates)), std::string::npos) << RowOf(3);
  EXPECT_NE(RowOf(22).find(GetMsg(kMsgSurplusCopies) + "0" + GetMsg(kMsgFilesAnd) + "0" +
                           GetMsg(kMsgBytes)),
            std::string::npos);
}

TEST_F(DuplicateListTest, ASingleDeletionOfAFileWhoseCopyChangedIsKept) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  dir_.Write("g0/f2.dat", "abd");
  Open();
  Run({key::F(4), key::Enter, key::Enter});
  EXPECT_TRUE(OnDisk(a1));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgKeptNoMatch)));
  EXPECT_EQ(list_->ItemCount(), 2);
}

// The other copy goes while the file is parked under its hidden name: it comes back under
// its own name, and the kept-files box names it with the reason.
std::string vanishingCopy;
TEST_F(DuplicateListTest, AFileWhoseCopyVanishesWhileParkedIsPutBackAndReported) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1);
  vanishingCopy = Name(2);
  SetParkedHook([](const std::string&) { std::filesystem::remove(vanishingCopy); });
  Open();
  Run({key::F(4), key::Enter, key::Enter});
  SetParkedHook(nullptr);
  EXPECT_TRUE(OnDisk(a1));
  // The name in full where it fits, else shortened in the middle.
  const std::string reason = GetMsg(kMsgKeptNoOtherCopy);
  const std::string shown = ShortenPath(a1, 80 - 8 - static_cast<int>(reason.size()));
  const std::string box = ScreenWith(GetMsg(kMsgFilesKept));
  EXPECT_NE(box.find(reason + shown), std::string::npos) << box;
  EXPECT_EQ(list_->ItemCount(), 2);
}

TEST_F(DuplicateListTest, AReadOnlyFileRefusedInAMarkedDeletionLeavesTheListOnly) {
  Groups({{"abc", "abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  chmod(a1.c_str(), 0444);
  catalogue_.Nth(0)->ReadOnlyAttr = true;
  Open();
  // The read-only question takes its default, No, as no screen questions are installed.
  Run({key::Space, key::Down, key::Space, key::F(4), key::Enter});
  EXPECT_TRUE(OnDisk(a1));
  EXPECT_FALSE(OnDisk(a2));
  // The refused file left the list with the deleted one; the third, alone, left too.
  EXPECT_EQ(list_->ItemCount(), 0);
  chmod(a1.c_str(), 0644);
}

TEST_F(DuplicateListTest, DeletingTheByteIdenticalCopyOfAnIconAsksNothingMore) {
  Icons();
  const std::string copy = Name(2);
  Open();
  Run({key::Down, key::F(4), key::Enter});
  EXPECT_FALSE(OnDisk(copy));
  EXPECT_EQ(ScreensWith(GetMsg(kMsgDifferentPictureTitle)), 0);
}

TEST_F(DuplicateListTest, AnotherPictureOfTheSameColoursAsksFirst) {
  Icons();
  const std::string b = Name(3);
  Open();
  list_->SetCurrent(3);
  // Enter takes the default, No: the picture stays, on the disk and in the list.
  Run({key::F(4), key::Enter, key::Enter});
  const std::string question = ScreenWith(GetMsg(kMsgDifferentPictureTitle));
  ASSERT_FALSE(question.empty());
  EXPECT_NE(question.find(GetMsg(kMsgSameColours)), std::string::npos);
  EXPECT_NE(question.find(b), std::string::npos);
  EXPECT_EQ(question.find(GetMsg(kMsgAllMeans)), std::string::npos);  // All is for marked deletions
  EXPECT_TRUE(OnDisk(b));
  EXPECT_EQ(list_->ItemCount(), 4);
  EXPECT_FALSE(AnyScreenShows(GetMsg(kMsgFilesKept)));  // the user's own No needs no report
  // Yes deletes it.
  Run({key::F(4), key::Enter, kLetterY});
  EXPECT_FALSE(OnDisk(b));
  EXPECT_EQ(list_->ItemCount(), 3);
}

TEST_F(DuplicateListTest, AMarkedDeletionOfTheIconsAsksOnceAndAllLeavesTheLast) {
  Icons();
  const std::string a = Name(1), copy = Name(2), b = Name(3), c = Name(4);
  Open();
  // a goes at once (its copy survives it); the copy asks, All answers for b too; c is the
  // last member of the group and is kept.
  Run({key::CtrlEnter, key::F(4), key::Enter, kLetterA, key::Enter /* the report */});
  EXPECT_EQ(ScreensWith(GetMsg(kMsgDifferentPictureTitle)), 1);
  const std::string question = ScreenWith(GetMsg(kMsgDifferentPictureTitle));
  EXPECT_NE(question.find(copy), std::string::npos);
  EXPECT_NE(question.find(GetMsg(kMsgAllMeans)), std::string::npos);
  for (const std::string& gone : {a, copy, b}) EXPECT_FALSE(OnDisk(gone)) << gone;
  EXPECT_TRUE(OnDisk(c));
  EXPECT_NE(ScreenWith(GetMsg(kMsgFilesKept)).find(GetMsg(kMsgKeptNoOtherCopy)), std::string::npos);
}

TEST_F(DuplicateListTest, AMarkedDeletionOfTheIconsAnsweredNoneKeepsEveryPicture) {
  Icons();
  const std::string a = Name(1), copy = Name(2), b = Name(3), c = Name(4);
  Open();
  Run({key::CtrlEnter, key::F(4), key::Enter, kLetterO});
  EXPECT_EQ(ScreensWith(GetMsg(kMsgDifferentPictureTitle)), 1);
  // Only a, whose bytes live on in its copy, went.
  EXPECT_FALSE(OnDisk(a));
  for (const std::string& kept : {copy, b, c}) EXPECT_TRUE(OnDisk(kept)) << kept;
  EXPECT_FALSE(AnyScreenShows(GetMsg(kMsgFilesKept)));
}

TEST_F(DuplicateListTest, AListEmptiedByAMarkedDeletionStillTakesKeys) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  Open();
  Run({key::CtrlEnter, key::F(4), key::Enter, key::Enter, key::Down, key::End, key::Space,
       key::F(2), key::F(4), key::PgDn});
  EXPECT_FALSE(OnDisk(a1));
  EXPECT_TRUE(OnDisk(a2));
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_EQ(list_->MarkedCount(), 0);
}

}  // namespace
}  // namespace ui
