// Tests of the folder view on the memory screen: its lines, marks that reach the file list, rules on folder groups, deleting folders.
#include "ui/screens/folder_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "ui/screens/duplicate_list.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

namespace fs = std::filesystem;

// Checks the folder view from end to end: trees written to a scratch directory are scanned,
// grouped and shown in a duplicate list, and F3 in that list opens the view. Queued keys drive
// both, and the outcome is read from the recorded screens, the marks in the list and the files on
// disk. Each test writes its trees before SearchAndOpen and queues its keys through Run. The rules
// on folder groups are tested apart, on hand-made lines with no screen.
class FolderViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    auto backend = std::make_unique<testing::SnoopingBackend>();
    // Taken before the move below, which hands the backend to the display and leaves the local
    // pointer empty.
    term_ = backend.get();
    InstallDisplay(std::move(backend));
    LastStatus = 0;
    SetDefaults(Settings);
    // Has to follow SetDefaults, which fills the whole record.
    Settings.ShowProgress = 0;
    TKeyBar::ForgetShiftState();
    SetSkippedFiles(&skipped_);
  }
  void TearDown() override {
    // The list goes first, while the display and the catalogue it was opened on still exist. The
    // global pointer to skipped_ is cleared next, since that member dies with the fixture.
    list_.reset();
    SetSkippedFiles(nullptr);
    IdleProc = [] {};
    RemoveDisplay();
  }

  // Writes 12 + 13 + 13 = 38 bytes in three files. Their contents all differ, so a file finds its
  // copy only in another tree, never in its own; two.h and three.h are even of equal size.
  void Tree(const std::string& top) {
    dir_.Write(top + "/one.h", "first header");
    dir_.Write(top + "/two.h", "second header");
    dir_.Write(top + "/sub/three.h", "third header!");
  }
  // The search as a run makes it, and the list over it.
  void SearchAndOpen() {
    TMaskList masks = TMaskList::ForScan();
    {
      TScanRun run(catalogue_, masks, false);
      Scan(run, dir_.Root());
    }
    // Fills folders_ while dropping the files without a copy, so it must come before
    // SetFolderCounts hands those counts to the list.
    SortAndPruneUnique(catalogue_, 0, kMethodSignature, &folders_);
    auto bar = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar, nullptr);
    BindDuplicateListKeys(*bar);
    list_ = std::make_unique<TDuplicateList>(catalogue_, std::move(bar), kMethodSignature);
    list_->SetFolderCounts(&folders_, {dir_.Root()});
    list_->Draw();
  }
  // Sends keys to the list, then leaves it (Esc, and Enter for Yes).
  void Run(std::initializer_list<uint16_t> keys) {
    // Everything is queued before Process starts reading. A test that opens the folder view must
    // also close it, with F3 or Esc; otherwise the Esc added below would be spent on the view
    // instead of the list.
    for (uint16_t k : keys) term_->PushKey(k);
    term_->PushKeys({key::Esc, key::Enter});
    list_->Process();
  }
  std::string ScreenWith(const std::string& text) const {
    // Gives the earliest recorded screen that holds the text, or an empty string, which tests use
    // to mean it was never shown.
    for (const std::string& s : term_->screens)
      if (s.find(text) != std::string::npos) return s;
    return {};
  }
  std::vector<std::string> MarkedNames() const {
    std::vector<std::string> names;
    // Lines count from 1. The names come out in list order, without the scratch directory and its
    // slash.
    for (int n = 1; n <= list_->ItemCount(); ++n)
      if (list_->IsMarked(n))
        names.push_back(catalogue_.GetNthName(n).substr(dir_.Root().size() + 1));
    return names;
  }

  ScratchDir dir_;
  SkippedFiles skipped_;
  FSortListT catalogue_;
  CataloguedFolders folders_;
  std::unique_ptr<TDuplicateList> list_;
  // Owned by the display, so it is valid only until RemoveDisplay.
  testing::SnoopingBackend* term_ = nullptr;
};

TEST_F(FolderViewTest, F3ShowsTwoCopiedTreesAsOneGroupOfTwoLinesAndComesBack) {
  Tree("left");
  Tree("right");
  SearchAndOpen();
  FlushScreen();
  EXPECT_NE(TheDisplay()->Buffer().RowText(24).find(GetMsg(kMsgFoldersLabel)), std::string::npos);
  // The first F3 opens the view and the second returns to the file list.
  Run({key::F(3), key::F(3)});
  const std::string view = ScreenWith(GetMsg(kMsgFolderViewTitle));
  ASSERT_FALSE(view.empty());
  const std::string counts = "3" + GetMsg(kMsgFolderFiles) + ", 38" + GetMsg(kMsgBytes);
  EXPECT_NE(view.find(dir_.Root() + "/left/"), std::string::npos) << view;
  EXPECT_NE(view.find(dir_.Root() + "/right/"), std::string::npos) << view;
  EXPECT_NE(view.find(counts), std::string::npos) << view;
  EXPECT_EQ(view.find("/sub/"), std::string::npos) << "the sub-folders are implied";
  EXPECT_NE(view.find(GetMsg(kMsgFilesKeyLabel)), std::string::npos);
  // Back in the file list, which is whole.
  EXPECT_NE(term_->screens.back().find(GetMsg(kMsgDuplicateFilesTitle)), std::string::npos);
  // Three groups of two files make 6 lines, and the 2 separators between them make 8.
  EXPECT_EQ(list_->ItemCount(), 8);
}

TEST_F(FolderViewTest, SpaceOnAFolderMarksEveryFileBelowItInTheFileList) {
  Tree("left");
  Tree("right");
  SearchAndOpen();
  Run({key::F(3), key::Down, key::Space, key::Esc});
  std::vector<std::string> marked = MarkedNames();
  // The list is ordered by groups of equal files, not by name, so the names are sorted before
  // comparing.
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<std::string>{"right/one.h", "right/sub/three.h", "right/two.h"}));
}

TEST_F(FolderViewTest, F4DeletesTheMarkedFolderThroughTheListAndRemovesItWhenEmptied) {
  Tree("left");
  Tree("right");
  SearchAndOpen();
  Run({key::F(3), key::Down, key::Space, key::F(4), key::Enter, key::F(3)});
  // The question has one of two titles, depending on whether files go to the trash or are deleted
  // for good; either is accepted here.
  std::string question = ScreenWith(GetMsg(kMsgMoveToTrashTitle));
  if (question.empty()) question = ScreenWith(GetMsg(kMsgDeletePermanentlyTitle));
  EXPECT_TRUE(question.find("right/one.h") != std::string::npos);
  // The folder itself must be gone, sub-folder included, not just its three files.
  EXPECT_FALSE(fs::exists(dir_.Path("right")));
  for (const char* file : {"left/one.h", "left/two.h", "left/sub/three.h"})
    EXPECT_TRUE(fs::exists(dir_.Path(file))) << file;
  // The view works itself out again: no copies are left, and neither are groups.
  EXPECT_FALSE(ScreenWith(GetMsg(kMsgNoFolderCopies)).empty());
  // Each of the three groups is down to its file in left, and a file without a copy has no place
  // in the list.
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_EQ(folders_.FilesIn(dir_.Path("right")), 0u);
}

TEST_F(FolderViewTest, AFolderThatStillHoldsSomethingStaysAndTheBoxSaysWhy) {
  Tree("left");
  Tree("right");
  // A link is no file the search takes in: it keeps its folder.
  ASSERT_EQ(symlink("one.h", dir_.Path("right/sub/link").c_str()), 0);
  SearchAndOpen();
  // The first Enter answers the deletion question, the second closes the box about kept folders,
  // and Esc leaves the view.
  Run({key::F(3), key::Down, key::Space, key::F(4), key::Enter, key::Enter /* the box */,
       key::Esc});
  const std::string box = ScreenWith(GetMsg(kMsgFoldersKeptTitle));
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find(GetMsg(kMsgFolderKeptHoldsFiles)), std::string::npos) << box;
  // The link points to one.h beside itself, which right/sub never held. A check that followed it
  // would find nothing, so the link's own status is asked for.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_.Path("right/sub/link"))));
  EXPECT_FALSE(fs::exists(dir_.Path("right/one.h")));
  EXPECT_TRUE(fs::exists(dir_.Path("left/one.h")));
}

TEST_F(FolderViewTest, F2OnAContainedFolderNamesWhatHoldsItAndTheFirstDifference) {
  Tree("old");
  Tree("photos");
  // Same bytes as two.h, so this file has copies although old has no file of that name. Only
  // unique.bin counts as having no copy at all, hence the 1 expected in the box.
  dir_.Write("photos/extra.h", "second header");  // a second copy of a file, only in photos
  dir_.Write("photos/unique.bin", "nobody else has these bytes at all");
  SearchAndOpen();
  Run({key::F(3), key::F(2), key::Enter, key::Esc});
  const std::string view = ScreenWith(GetMsg(kMsgFolderViewTitle));
  EXPECT_NE(view.find(GetMsg(kMsgWhollyInside)), std::string::npos) << view;
  const std::string box = ScreenWith(GetMsg(kMsgFolderInfoHolder));
  ASSERT_FALSE(box.empty());
  EXPECT_NE(box.find(GetMsg(kMsgFolderInfoOnlyThere)), std::string::npos) << box;
  EXPECT_NE(box.find("1" + GetMsg(kMsgFolderInfoNoCopyAtAll)), std::string::npos) << box;
}

// The rules on folder groups, on lines made by hand over a list of their files.
TEST(FolderRulesTest, EachRuleKeepsOneFolderOfEveryGroup) {
  FSortListT list;
  // Puts one file named f in the folder, dated by its day number; the newest and oldest rules have
  // only these dates to go by.
  auto add = [&](const std::string& dir, int32_t days) {
    list.Append(FNodeT::Make(dir, "f", 5, TimeStamp{days, 0}, false, false, 7, 0));
  };
  add("/b/long/name", 100);
  add("/a", 300);
  add("/c/ref", 200);
  FolderCopies copies;
  copies.groups.push_back({{{"/a", 1, 5}, {"/b/long/name", 1, 5}, {"/c/ref", 1, 5}}});
  copies.contained.push_back({{"/d", 1, 5}, {"/a", 1, 5}, 1});
  const std::vector<FolderLine> lines = FolderLines(copies);
  // Three lines for the group, a separator at index 3 and the contained folder /d at index 4.
  // These indexes start at 0, unlike the line numbers of the list.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].kind, FolderLine::Kind::Separator);
  // Index 0 is /a (day 300), 1 is /b/long/name (day 100) and 2 is /c/ref (day 200). Newest and
  // shortest therefore both keep 0, and oldest keeps 1. The reference /c/ keeps 2, while one that
  // matches no folder marks nothing, so the group is not marked whole. No rule touches the
  // separator or /d.
  const struct {
    MarkRule rule;
    std::string reference;
    std::vector<int> marked;
  } cases[] = {
      {MarkRule::KeepFirst, "", {1, 2}},       {MarkRule::KeepNewest, "", {1, 2}},
      {MarkRule::KeepOldest, "", {0, 2}},      {MarkRule::KeepShortest, "", {1, 2}},
      {MarkRule::KeepInFolder, "/c/", {0, 1}}, {MarkRule::KeepInFolder, "/nowhere", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderLinesMarkedByRule(lines, list, c.rule, c.reference), c.marked)
        << static_cast<int>(c.rule);
  }
}

}  // namespace
}  // namespace ui
