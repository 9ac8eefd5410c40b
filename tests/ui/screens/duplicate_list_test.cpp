// Tests of the duplicate list on the memory screen: lines, highlight, marks, blocks, the
// deletion boxes and flows, the highlight after a deletion, the information box.
#include "ui/screens/duplicate_list.h"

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

constexpr uint16_t kLetterN = 0x316E;  // the No button's hot letter
constexpr uint16_t kLetterY = 0x1579;
constexpr uint16_t kLetterA = 0x1E61;  // All in the picture question
constexpr uint16_t kLetterO = 0x186F;  // None

using ui::testing::SnoopingBackend;

class DuplicateListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }

  void SetUp() override {
    auto backend = std::make_unique<SnoopingBackend>();
    term_ = backend.get();
    InstallDisplay(std::move(backend));
    LastStatus = 0;
    SetDefaults(Settings);
    TKeyBar::ForgetShiftState();
  }
  void TearDown() override {
    list_.reset();
    IdleProc = [] {};
    RemoveDisplay();
  }

  // Groups of files written with the given contents; one separator between groups.
  void Groups(const std::vector<std::vector<std::string>>& groups) {
    int file = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) catalogue_.Append(FNodeT::MakeSeparator());
      for (const std::string& contents : groups[g]) {
        const std::string name = "g" + std::to_string(g) + "/f" + std::to_string(++file) + ".dat";
        catalogue_.Append(ScannedRecord(dir_.Write(name, contents)));
      }
    }
  }
  void Open() {
    auto bar = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar, nullptr);
    BindDuplicateListKeys(*bar);
    list_ = std::make_unique<TDuplicateList>(catalogue_, std::move(bar), kMethodSignature);
    list_->Draw();
  }
  // Sends keys, then leaves the list (Esc, and Enter for Yes).
  void Run(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) term_->PushKey(k);
    term_->PushKeys({key::Esc, key::Enter});
    list_->Process();
  }
  bool AnyScreenShows(const std::string& text) const { return !ScreenWith(text).empty(); }
  // The first screen seen while a key was read that shows the text; empty when none did.
  std::string ScreenWith(const std::string& text) const {
    for (const std::string& s : term_->screens)
      if (s.find(text) != std::string::npos) return s;
    return {};
  }
  // How many screens seen while a key was read show the text.
  int ScreensWith(const std::string& text) const {
    return static_cast<int>(
        std::count_if(term_->screens.begin(), term_->screens.end(),
                      [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  // One group of icons that share their colours: a, its byte-identical copy, b and c.
  void Icons() {
    for (const auto& [name, shade] : {std::pair{"icons/a.gif", '\x01'},
                                      {"copy/a.gif", '\x01'},
                                      {"icons/b.gif", '\x02'},
                                      {"icons/c.gif", '\x03'}})
      catalogue_.Append(ScannedRecord(dir_.Write(name, IconGif(shade))));
  }
  std::string Name(int n) const { return catalogue_.GetNthName(n); }
  bool OnDisk(const std::string& path) const { return std::filesystem::exists(path); }
  std::string RowOf(int row) const { return TheDisplay()->Buffer().RowText(row); }

  ScratchDir dir_;
  FSortListT catalogue_;
  std::unique_ptr<TDuplicateList> list_;
  SnoopingBackend* term_ = nullptr;
};

TEST_F(DuplicateListTest, ShowsHeadersMarkersSeparatorsAndEmptyFiles) {
  Groups({{"abc", "abc"}, {"", ""}});
  catalogue_.SetTotalDupes(2);
  Open();
  FlushScreen();
  const ScreenBuffer& b = TheDisplay()->Buffer();
  EXPECT_NE(b.RowText(2).find(GetMsg(kMsgDuplicateFilesTitle)), std::string::npos);
  EXPECT_NE(b.RowText(22).find(GetMsg(kMsgSurplusCopies) + "2" + GetMsg(kMsgFilesAnd) + "3" +
                               GetMsg(kMsgBytes)),
            std::string::npos)
      << b.RowText(22);
  EXPECT_NE(b.RowText(22).find(GetMsg(kMsgDuplicateListFooter)), std::string::npos);
  EXPECT_NE(b.RowText(3).find("│ " + Name(1)), std::string::npos);
  // The separator runs to the last column of the line, a rule to its end.
  EXPECT_NE(b.RowText(5).find("│ " + std::string(77, '-') + "░"), std::string::npos)
      << b.RowText(5);
  EXPECT_EQ(b.RowText(5).find('/'), std::string::npos) << b.RowText(5);
  const ColorSet& colors = MenuColors();
  EXPECT_EQ(b.At(3, 3).attr, PickAttr(colors[Role::SelItem]));  // the highlight
  EXPECT_EQ(b.At(3, 4).attr, PickAttr(colors[Role::Text]));
  EXPECT_EQ(b.At(3, 5).attr, PickAttr(colors[Role::ProItem]));
  EXPECT_EQ(b.At(3, 6).attr, PickAttr(colors[Role::AltItem]));  // an empty file
  // The key bar's labels.
  EXPECT_NE(b.RowText(24).find("Help"), std::string::npos);
  EXPECT_NE(b.RowText(24).find("Delete"), std::string::npos);
  EXPECT_NE(b.RowText(24).find("Info"), std::string::npos);
  EXPECT_NE(b.RowText(24).find("View"), std::string::npos);
  EXPECT_NE(b.RowText(24).find(GetMsg(kMsgRulesLabel)), std::string::npos);
}

TEST_F(DuplicateListTest, TheHighlightNeverStopsOnASeparator) {
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  Open();
  Run({key::Down});
  EXPECT_EQ(list_->Current(), 2);
  Run({key::Down});
  EXPECT_EQ(list_->Current(), 4);  // over the separator at 3
  Run({key::Up});
  EXPECT_EQ(list_->Current(), 2);
  Run({key::End});
  EXPECT_EQ(list_->Current(), 5);
  Run({key::CtrlPgUp});
  EXPECT_EQ(list_->Current(), 1);
  // A click on the separator leaves the highlight where it was.
  term_->PushMouse(key::MouseLeft, 10, 5);
  Run({});
  EXPECT_EQ(list_->Current(), 1);
  term_->PushMouse(key::MouseLeft, 10, 6);
  Run({});
  EXPECT_EQ(list_->Current(), 4);
}

TEST_F(DuplicateListTest, MarkingKeysAndCtrlEnter) {
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  Open();
  Run({key::Space});
  EXPECT_TRUE(list_->IsMarked(1));
  EXPECT_EQ(list_->ItemText(1).substr(0, 3), "√");
  Run({key::Plus, key::Down, key::Ins, key::Ins});
  EXPECT_FALSE(list_->IsMarked(1));
  EXPECT_TRUE(list_->IsMarked(2));
  Run({key::Minus});
  EXPECT_EQ(list_->MarkedCount(), 0);
  // Ctrl+Enter with nothing marked marks every file line, but no separator.
  Run({key::CtrlEnter});
  EXPECT_EQ(list_->MarkedCount(), 4);
  EXPECT_FALSE(list_->IsMarked(3));
  Run({key::CtrlEnter});
  EXPECT_EQ(list_->MarkedCount(), 0);
  Run({key::CtrlEnter, key::CtrlK, 0x2368 /* h */});
  EXPECT_EQ(list_->MarkedCount(), 0);
}

// The bytes the marked files would free follow every command that marks or unmarks.
TEST_F(DuplicateListTest, TheMarkedBytesFollowEveryMarkingCommand) {
  Groups({{"abcd", "abcd"}, {"xy", "xy"}});
  Open();
  const struct {
    std::vector<uint16_t> keys;
    int64_t bytes;
  } cases[] = {
      {{key::Space}, 4},
      {{key::Down, key::Ins}, 8},
      {{key::Minus}, 4},
      {{key::Up, key::Space}, 0},
      {{key::CtrlEnter}, 12},
      {{key::CtrlEnter}, 0},
      {{key::Home, key::F(7), key::End, key::F(8)}, 12},
      {{key::CtrlK, 0x2368 /* h */}, 0},
  };
  for (const auto& c : cases) {
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run({});
    EXPECT_EQ(list_->MarkedBytes(), c.bytes) << "first key " << std::hex << c.keys[0];
  }
}

// The frame's figure never counts the copy a marked deletion keeps of a group marked whole.
TEST_F(DuplicateListTest, WouldFreeCountsAtMostAllButOneCopyOfEachGroup) {
  Groups({{"abcd", "abcd", "abcd"}, {"xy", "xy"}});
  Open();
  const struct {
    std::vector<uint16_t> keys;
    int marked;
    int64_t wouldFree;
  } cases[] = {
      {{key::Space}, 1, 4},
      {{key::Down, key::Space}, 2, 8},
      {{key::Down, key::Space}, 3, 8},  // the first group marked whole: one copy stays
      {{key::CtrlEnter}, 0, 0},
      {{key::CtrlEnter}, 5, 8 + 2},
  };
  for (const auto& c : cases) {
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run({});
    EXPECT_EQ(list_->WouldFreeBytes(), c.wouldFree) << c.marked;
    list_->Draw();
    const std::string footer = GetMsg(kMsgMarked) + std::to_string(c.marked) +
                               GetMsg(kMsgFilesAnd) + std::to_string(c.wouldFree) +
                               GetMsg(kMsgBytes);
    if (c.marked > 0) {
      EXPECT_NE(RowOf(22).find(footer), std::string::npos) << RowOf(22);
    }
  }
}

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

// PgDn and PgUp move by a whole page, as in every pick list; the last page ends with the
// list.
TEST_F(DuplicateListTest, PageKeysMoveByAWholePage) {
  Groups({std::vector<std::string>(40, "same")});
  Open();
  const int rows = list_->Inner().Height();
  ASSERT_LE(2 * rows + 1, 40);
  Run({key::PgDn});
  EXPECT_EQ(list_->Current(), 1 + rows);
  EXPECT_EQ(list_->FirstVisible(), 1 + rows);
  Run({key::PgDn});
  EXPECT_EQ(list_->Current(), 1 + 2 * rows);
  EXPECT_EQ(list_->FirstVisible(), 40 - rows + 1);
  Run({key::PgUp});
  EXPECT_EQ(list_->Current(), 1 + rows);
  EXPECT_EQ(list_->FirstVisible(), 40 - 2 * rows + 1);
}

TEST_F(DuplicateListTest, BlocksNeedAStartAtOrAboveTheHighlight) {
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  Open();
  Run({key::F(8)});  // no start remembered
  EXPECT_EQ(list_->MarkedCount(), 0);
  Run({key::End, key::F(7), key::Home, key::F(8)});  // start below the highlight
  EXPECT_EQ(list_->MarkedCount(), 0);
  Run({key::F(8)});  // the start was forgotten
  EXPECT_EQ(list_->MarkedCount(), 0);
  Run({key::Down, key::F(7), key::Down, key::F(8)});  // 2 to 4, over the separator
  EXPECT_TRUE(list_->IsMarked(2));
  EXPECT_FALSE(list_->IsMarked(3));
  EXPECT_TRUE(list_->IsMarked(4));
  EXPECT_FALSE(list_->IsMarked(1));
  EXPECT_FALSE(list_->IsMarked(5));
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

TEST_F(DuplicateListTest, LongPathsAreShortenedInTheMiddleEverywhere) {
  const std::string deep = dir_.MakeDir(std::string(60, 'd') + "/" + std::string(30, 'e'));
  catalogue_.Append(
      ScannedRecord(dir_.Write(deep.substr(dir_.Root().size() + 1) + "/long.bin", "1234")));
  catalogue_.Append(ScannedRecord(dir_.Write("short.bin", "1234")));
  const std::string name = Name(1);
  ASSERT_GT(name.size(), 72u);
  const std::string shown = ShortenedName(name, 80);
  EXPECT_EQ(shown, dir_.Root() + "/…/" + std::string(30, 'e') + "/long.bin");
  Open();
  // The list line, the deletion question and the information box.
  EXPECT_NE(RowOf(3).find(ShortenPath(name, 77)), std::string::npos) << RowOf(3);
  EXPECT_NE(RowOf(3).find("/long.bin"), std::string::npos) << RowOf(3);
  Run({key::F(4), kLetterN});
  EXPECT_TRUE(AnyScreenShows(shown));
  Run({key::F(2), key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgInfoTitle)));
  EXPECT_TRUE(AnyScreenShows(shown));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgInfoSize) + "4"));
  char sig[9];
  std::snprintf(sig, sizeof sig, "%08X", static_cast<uint32_t>(catalogue_.Nth(0)->Crc));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgInfoSignature) + sig));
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

TEST_F(DuplicateListTest, TheInformationBoxOfAGifSaysWhetherItsBytesAreItsGroups) {
  Icons();
  catalogue_.Append(FNodeT::MakeSeparator());
  Groups({{"abc", "abc"}});
  Open();
  const struct {
    int n;
    int32_t verdict;  // -1: no such line
  } cases[] = {{1, 441}, {3, 442}, {6, -1}};
  for (const auto& c : cases) {
    term_->screens.clear();
    list_->SetCurrent(c.n);
    Run({key::F(2), key::Enter});
    const std::string box = ScreenWith(GetMsg(kMsgInfoTitle));
    ASSERT_FALSE(box.empty()) << c.n;
    if (c.verdict == -1) {
      EXPECT_EQ(box.find(GetMsg(kMsgContents)), std::string::npos) << c.n;
    } else {
      EXPECT_NE(box.find(GetMsg(kMsgContents) + GetMsg(c.verdict)), std::string::npos) << c.n;
    }
  }
  // With its copy alone left, a is byte-identical to every other file of its group.
  catalogue_.Nth(2)->DelFlag = true;
  catalogue_.Nth(3)->DelFlag = true;
  term_->screens.clear();
  list_->SetCurrent(1);
  Run({key::F(2), key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgContents) + GetMsg(kMsgIdenticalToAll)));
}

TEST_F(DuplicateListTest, TheInformationBoxHelpButtonHasAHotLetter) {
  Groups({{"abc", "abc"}});
  ASSERT_TRUE(StartHelp(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.HLP", -1, -1, -1, -1, -1, -1));
  Open();
  Run({key::F(2), 0x2368 /* h */, key::Esc, key::Esc, key::Enter});
  StopHelp();
  EXPECT_TRUE(AnyScreenShows("Questions and notices"));
}

TEST_F(DuplicateListTest, LeavingAsksFirst) {
  Groups({{"abc", "abc"}});
  Open();
  // Esc, then No: the list goes on; Space marks; Esc and Yes leave.
  term_->PushKeys({key::Esc, kLetterN, key::Space});
  Run({});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgLeaveQuestion)));
  EXPECT_TRUE(list_->IsMarked(1));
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

using testing::ReportCatcher;

TEST_F(DuplicateListTest, ViewingLendsTheTerminalToTheViewer) {
  Groups({{"abc", "abc"}});
  ReportCatcher catcher;
  Open();
  // Without a settings object there is no viewer: the screen still steps aside and comes
  // back, and the failure to start one is reported.
  Run({key::F(10)});
  EXPECT_EQ(term_->Suspends(), 1);
  EXPECT_EQ(term_->Resumes(), 1);
  EXPECT_EQ(catcher.reports, std::vector<std::string>{GetMsg(kMsgProgramNotStarted)});
}

TEST_F(DuplicateListTest, AnArchiveMemberIsNotViewed) {
  catalogue_.Append(
      FNodeT::Make("/x", "a.zip>>inner.txt", 5, TimeStamp{150000, 0}, false, false, 7, 3));
  catalogue_.Nth(0)->Member = true;
  catalogue_.Append(FNodeT::Make("/y", "inner.txt", 5, TimeStamp{150000, 0}, false, false, 7, 0));
  ReportCatcher catcher;
  Open();
  Run({key::F(10)});
  EXPECT_EQ(term_->Suspends(), 0);
  EXPECT_EQ(catcher.reports, std::vector<std::string>{GetMsg(kMsgNoMemberView)});
}

TEST_F(DuplicateListTest, ANewTerminalSizeMovesTheBarAndTheList) {
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  Open();
  term_->SimulateResize(100, 30);
  Run({key::Down});
  const ScreenBuffer& b = TheDisplay()->Buffer();
  ASSERT_EQ(b.Width(), 100);
  EXPECT_EQ(b.RowText(28).substr(0, 3), "┌");
  EXPECT_NE(b.RowText(28).find("F10"), std::string::npos);
  EXPECT_NE(b.RowText(29).find("Delete"), std::string::npos);
  EXPECT_NE(b.RowText(27).find(GetMsg(kMsgDuplicateListFooter)),
            std::string::npos);  // the list's bottom frame
  EXPECT_NE(b.RowText(3).find(Name(1)), std::string::npos);
  EXPECT_EQ(list_->Inner().x2, 99);
  EXPECT_NE(b.RowText(5).find("│ " + std::string(97, '-') + "░"), std::string::npos)
      << b.RowText(5);
  EXPECT_EQ(list_->Current(), 2);
  // Back to 80 x 25: what the larger list covered is not put back over the bar.
  term_->SimulateResize(80, 25);
  Run({});
  EXPECT_EQ(b.RowText(23).substr(0, 5), "┌F1");
  EXPECT_NE(b.RowText(24).find("Delete"), std::string::npos);
  EXPECT_NE(b.RowText(22).find(GetMsg(kMsgDuplicateListFooter)), std::string::npos);
}

TEST(ShortenPathTest, KeepsTheFileNameAndWholeFoldersFromBothEnds) {
  const struct {
    std::string path;
    int cells;
    std::string shown;
  } cases[] = {
      {"/home/me/photos/IMG_0042.JPG", 40, "/home/me/photos/IMG_0042.JPG"},
      {"/home/me/pictures/2026/holiday/photos/IMG_0042.JPG", 32, "/home/me/…/photos/IMG_0042.JPG"},
      {"/home/me/pictures/2026/holiday/photos/IMG_0042.JPG", 22, "/home/…/IMG_0042.JPG"},
      {"/home/me/pictures/2026/holiday/photos/IMG_0042.JPG", 16, "/…/IMG_0042.JPG"},
      // A name that cannot fit keeps its end, with the extension.
      {"/home/me/a_very_long_file_name.txt", 12, "…le_name.txt"},
      {"/a.zip>>inner/dir/member.txt", 20, "/…/dir/member.txt"},
      {"/x/y", 1, "…"},
  };
  for (const auto& c : cases) {
    const std::string shown = ShortenPath(c.path, c.cells);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.cells;
    EXPECT_LE(TextWidth(shown), c.cells) << c.path;
  }
}

TEST_F(DuplicateListTest, WideNamesTakeTwoCellsAPieceAndTheFrameStaysStraight) {
  testing::ScopedCtype utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  catalogue_.Append(ScannedRecord(dir_.Write("a/日本語.txt", "same")));
  catalogue_.Append(ScannedRecord(dir_.Write("b/日本語.txt", "same")));
  Open();
  list_->Draw();
  FlushScreen();
  const ScreenBuffer& shown = term_->Shown();
  const int nameCol = 3 + TextWidth(dir_.Root() + "/a/");  // after the frame and the mark
  EXPECT_EQ(shown.At(nameCol, 3).ch, U'日');
  EXPECT_EQ(shown.At(nameCol + 1, 3).span, 0);
  EXPECT_EQ(shown.At(nameCol + 6, 3).ch, U'.');
  for (int row = 3; row <= 4; ++row) {
    EXPECT_EQ(shown.At(1, row).ch, Cp437ToUnicode(179)) << row;  // the frame
    EXPECT_EQ(shown.At(80, row).span, 1) << row;                 // the scroll bar
  }
  // A long wide name in the information box keeps its tail whole, within the room.
  const std::string longName = "/" + std::string(10, 'x') + "/" + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "語";
    return s;
  }();
  const std::string cut = ShortenedName(longName, 80);
  const std::string ellipsis = "\u2026";
  ASSERT_EQ(cut.substr(0, ellipsis.size()), ellipsis);
  EXPECT_EQ(TextWidth(cut), 1 + 70);  // 71 cells hold 35 wide characters, not half of one
  const std::string tail = cut.substr(ellipsis.size());
  EXPECT_EQ(longName.substr(longName.size() - tail.size()), tail);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A clock whose time moves a tenth of a second at every look, so that long work lasts
// long enough for the busy window to show and step; the watchdog's Esc as in the screen
// fixture.
class SteppingClock : public testing::WatchdogClock {
 public:
  platform::LocalTime Now() override {
    Advance(100);
    return WatchdogClock::Now();
  }
};

// Forty copies, all but the first marked: the deletion's busy window shows with the
// progress line, and the Esc read at its first step stops it between two files. The files
// not reached stay on disk, untouched, and listed; the list is tidy and its counts right.
TEST_F(DuplicateListTest, AMarkedDeletionShowsItsBusyWindowAndEscStopsItBetweenFiles) {
  Groups({std::vector<std::string>(40, "same bytes")});
  std::vector<std::string> names;
  for (int n = 1; n <= 40; ++n) names.push_back(Name(n));
  SteppingClock clock;
  const platform::ScopedClock scopedClock(clock);
  InstallScreenServices();
  ScreenProgressLine progress;
  SetProgressLine(&progress);
  Open();
  list_->MarkByRule(MarkRule::KeepFirst);
  ASSERT_EQ(list_->MarkedCount(), 39);
  Run({key::F(4), key::Enter, key::Esc});
  SetProgressLine(nullptr);
  RemoveScreenServices();

  // The files deleted are the first ones marked, up to the stop; the rest are as they were.
  size_t gone = 0;
  while (gone + 1 < names.size() && !OnDisk(names[gone + 1])) ++gone;
  ASSERT_GT(gone, 0u);
  ASSERT_LT(gone, 39u);
  for (size_t i = gone + 1; i < names.size(); ++i) {
    EXPECT_TRUE(OnDisk(names[i])) << names[i];
    EXPECT_EQ(std::filesystem::file_size(names[i]), 10u);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path("g0")),
                          std::filesystem::directory_iterator()),
            static_cast<long>(40 - gone));
  // The screen of the stop: the busy window over the list, the progress line naming the
  // file that was deleted last.
  const std::string stop = ScreenWith(GetMsg(kMsgDeletingTitle));
  ASSERT_FALSE(stop.empty());
  const std::string count =
      GetMsg(kMsgDeletingFile) + std::to_string(gone) + GetMsg(kMsgDeletingOf) + "39: ";
  EXPECT_NE(stop.find(count + names[gone].substr(0, 20)), std::string::npos) << stop;
  // The list: the kept copy and every file not reached, one group, nothing marked.
  ASSERT_EQ(list_->ItemCount(), static_cast<int>(40 - gone));
  EXPECT_EQ(Name(1), names[0]);
  for (int n = 2; n <= list_->ItemCount(); ++n) EXPECT_EQ(Name(n), names[gone + n - 1]) << n;
  EXPECT_EQ(list_->MarkedCount(), 0);
  EXPECT_EQ(catalogue_.GetTotalDupes(), static_cast<int>(39 - gone));
  EXPECT_EQ(list_->SurplusBytes(), static_cast<int64_t>(10 * (39 - gone)));
}

// What went wrong on a kept file's way is said under its line in the kept-files box and
// in the activity log: the trash's own reason, times the check left moved, and the hidden
// name of a file that could not go back under its own.
std::string changedCopy;
TEST_F(DuplicateListTest, TheKeptFilesBoxAndTheLogSayWhatWentWrongWithEachFile) {
  const auto status = [](int err) { return platform::StatusFromErrno(err); };
  const struct {
    const char* what;
    bool toTrash;
    platform::IoFaults faults;
    bool changeCopy;
    // Below the file's own line, in this order: each label and its text (on the label's
    // line where it fits, else on the next); the trash's reason is any status text.
    std::vector<std::pair<std::string, std::string>> lines;
    int32_t firstMsg;
  } cases[] = {
      {"no trash", true, {}, false, {{GetMsg(kMsgTrashRefused), ""}}, 463},
      {"times",
       false,
       [&] {
         platform::IoFaults f;
         f.restoreTimesErrno = EPERM;
         return f;
       }(),
       true,
       {{GetMsg(kMsgTimesLeftMoved), ErrorText(status(EPERM))}},
       404},
      {"hidden",
       false,
       [&] {
         platform::IoFaults f;
         f.removeErrno = EPERM;
         f.renameErrno = EIO;
         f.renamesBeforeFault = 1;
         return f;
       }(),
       false,
       {{GetMsg(kMsgNotPutBack), ErrorText(status(EIO))}, {GetMsg(kMsgHiddenName), ""}},
       478},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    catalogue_.TakeAll();
    catalogue_.Append(ScannedRecord(dir.Write("a/f.dat", "abc")));
    changedCopy = dir.Write("b/f.dat", "abc");
    catalogue_.Append(ScannedRecord(changedCopy));
    const std::string name = Name(1);
    setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
    dir.Write("data/Trash", "not a folder");
    SetDeletesToTrash(c.toTrash);
    if (c.changeCopy)
      SetParkedHook([](const std::string&) { std::ofstream(changedCopy) << "abd"; });
    int32_t logStatus = 0;
    ASSERT_TRUE(CreateActivityLog(dir.Path("activity.log"), logStatus));
    SetLogLevel(1);
    term_->screens.clear();
    Open();
    {
      const platform::ScopedIoFaults faults(c.faults);
      Run({key::F(4), key::Enter, key::Enter /* the report */});
    }
    CloseActivityLog();
    SetParkedHook(nullptr);
    SetDeletesToTrash(false);
    unsetenv("XDG_DATA_HOME");

    // As the box shows a path: shortened in the middle to what fits beside its label.
    const auto shown = [](const std::string& label, const std::string& path) {
      return label + ShortenPath(path, 80 - 8 - static_cast<int>(label.size()));
    };
    const std::string box = ScreenWith(GetMsg(kMsgFilesKept));
    const size_t first = box.find(shown(GetMsg(c.firstMsg), name));
    ASSERT_NE(first, std::string::npos) << c.what << "\n" << box;
    std::ifstream in(dir.Path("activity.log"));
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(log.find(GetMsg(c.firstMsg) + name), std::string::npos) << c.what << "\n" << log;
    size_t at = first;
    for (const auto& [label, text] : c.lines) {
      at = box.find(label, box.find('\n', at));
      ASSERT_NE(at, std::string::npos) << c.what << ": " << label << "\n" << box;
      at += label.size();
      if (!text.empty()) {
        const size_t found = box.find(text, at);
        EXPECT_LT(found, box.find('\n', box.find('\n', at) + 1)) << c.what << ": " << text << "\n"
                                                                 << box;
        EXPECT_NE(log.find(label + text), std::string::npos) << c.what << ": " << text << "\n"
                                                             << log;
      } else {
        EXPECT_NE(log.find(label), std::string::npos) << c.what << ": " << label << "\n" << log;
      }
    }
    if (std::string(c.what) == "no trash") {
      // The trash's reason is a status text, not nothing.
      const size_t logged = log.find(GetMsg(kMsgTrashRefused));
      ASSERT_NE(logged, std::string::npos) << log;
      EXPECT_NE(log[logged + GetMsg(kMsgTrashRefused).size()], '\n') << log;
      EXPECT_NE(box[at], ' ') << box;
    }
    if (std::string(c.what) == "hidden") {
      const std::string hidden = dir.Path("a/" + PendingDeletionName("f.dat"));
      EXPECT_TRUE(OnDisk(hidden));
      EXPECT_NE(box.find(shown(GetMsg(kMsgHiddenName), hidden)), std::string::npos) << box;
      EXPECT_NE(log.find(GetMsg(kMsgHiddenName) + hidden), std::string::npos) << log;
    }
    list_.reset();
  }
}

// The question and its title say what will happen, for one file and for marked ones.
TEST_F(DuplicateListTest, TheDeletionQuestionSaysWhetherFilesGoToTheTrashOrForGood) {
  const struct {
    bool toTrash;
    bool marked;
    std::string contents;
    std::string title;
    std::string question;
  } cases[] = {
      {true, false, "abc", "Move to Trash", "Move this file (3 bytes) to the trash?"},
      {true, true, "abc", "Move to Trash", "Move 2 files (6 bytes) to the trash?"},
      {false, false, "abc", "Delete Permanently", "Delete this file (3 bytes) permanently?"},
      {false, true, std::string(6000, 'x'), "Delete Permanently",
       "Delete 2 files (11.7 KB) permanently?"},
  };
  for (const auto& c : cases) {
    catalogue_.TakeAll();
    Groups({{c.contents, c.contents, c.contents}});
    SetDeletesToTrash(c.toTrash);
    term_->screens.clear();
    Open();
    if (c.marked) list_->MarkByRule(MarkRule::KeepFirst);
    Run({key::F(4), kLetterN});
    SetDeletesToTrash(false);
    const std::string box = ScreenWith(c.question);
    ASSERT_FALSE(box.empty()) << c.question << "\n" << term_->screens.back();
    EXPECT_NE(box.find(c.title), std::string::npos) << box;
    EXPECT_EQ(list_->ItemCount(), 3);  // No deleted nothing
    list_.reset();
  }
}

// Deleted to the trash, F9 brings the files back into their groups; a deletion for good is
// only reported, and so is an Undo with nothing to undo.
TEST_F(DuplicateListTest, UndoBringsTheTrashedFilesBackAndSaysWhenItCannot) {
  setenv("XDG_DATA_HOME", dir_.Path("data").c_str(), 1);
  Groups({{"abc", "abc"}, {"xy", "xy"}});
  const std::vector<std::string> names = {Name(1), Name(2), Name(3), Name(4), Name(5)};
  Open();
  FlushScreen();
  EXPECT_NE(RowOf(24).find(GetMsg(kMsgUndoLabel)), std::string::npos) << RowOf(24);
  Run({key::F(9), key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgNothingToUndo)));

  SetDeletesToTrash(true);
  list_->MarkByRule(MarkRule::KeepFirst);
  Run({key::F(4), key::Enter});
  EXPECT_FALSE(OnDisk(names[1]));
  EXPECT_FALSE(OnDisk(names[4]));
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_EQ(list_->Summary(), " 2 files moved to the trash, 5 bytes freed ");
  EXPECT_NE(RowOf(22).find(list_->Summary()), std::string::npos) << RowOf(22);

  Run({key::F(9)});
  EXPECT_TRUE(OnDisk(names[1]));
  EXPECT_TRUE(OnDisk(names[4]));
  ASSERT_EQ(list_->ItemCount(), 5);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(Name(n), names[static_cast<size_t>(n - 1)]) << n;
  EXPECT_EQ(catalogue_.GetTotalDupes(), 2);
  EXPECT_NE(RowOf(22).find("2 files restored from the trash"), std::string::npos) << RowOf(22);

  SetDeletesToTrash(false);
  list_->MarkByRule(MarkRule::KeepFirst);
  Run({key::F(4), key::Enter});
  EXPECT_EQ(list_->Summary(), " 2 files deleted, 5 bytes freed ");
  term_->screens.clear();
  Run({key::F(9), key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgUndoPermanent)));
  EXPECT_FALSE(OnDisk(names[1]));
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_EQ(list_->UndoableDeletions(), 0u);
  unsetenv("XDG_DATA_HOME");
}

// A file the trash could not take: the kept-files box, under the summary, says how to
// delete such files for good.
TEST_F(DuplicateListTest, AFileNoTrashTakesIsKeptAndTheBoxSaysHowToDeleteForGood) {
  setenv("XDG_DATA_HOME", dir_.Path("data").c_str(), 1);
  dir_.Write("data/Trash", "not a folder");
  Groups({{"abc", "abc"}});
  SetDeletesToTrash(true);
  Open();
  Run({key::F(4), key::Enter, key::Enter /* the report */});
  SetDeletesToTrash(false);
  unsetenv("XDG_DATA_HOME");
  const std::string box = ScreenWith(GetMsg(kMsgFilesKept));
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find("0 files moved to the trash, 0 bytes freed, 1 kept"), std::string::npos)
      << box;
  EXPECT_NE(box.find(GetMsg(kMsgForGoodSetting)), std::string::npos) << box;
  EXPECT_NE(box.find(GetMsg(kMsgForGoodSwitch)), std::string::npos) << box;
  EXPECT_TRUE(OnDisk(Name(1)));
}

}  // namespace
}  // namespace ui
