// Tests of the marking rules: which files each rule marks in a list of three groups, and
// the F5 menu in the duplicate list with its counts at the bottom of the frame.
#include "ui/screens/mark_rules.h"
#include "msg/msg_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/status.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/rule_menu.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/key_decoder.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

using ui::testing::SnoopingBackend;

using ui::testing::WatchdogClock;

struct FixtureFile {
  std::string path;  // empty: a separator
  int64_t size;
  int32_t secs;  // last write, seconds into the day
};

// Three groups: in the first two the newest, oldest and shortest copies differ, one copy
// of each lies in /data/ref; the third has no copy there.
const std::vector<FixtureFile> kFiles = {
    {"/data/ref/g1/first.dat", 4, 200},
    {"/data/other/g1/the_newest_copy.dat", 4, 300},
    {"/data/o/s.dat", 4, 100},
    {"", 0, 0},
    {"/data/other/g2/the_oldest_copy.dat", 8, 100},
    {"/data/ref/g2/n.dat", 8, 300},
    {"/data/o/g2.dat", 8, 200},
    {"", 0, 0},
    {"/data/other/g3/z1.dat", 2, 100},
    {"/data/o/z2.dat", 2, 200},
};

void Fill(FSortListT& list) {
  for (const FixtureFile& f : kFiles) {
    if (f.path.empty()) {
      list.Append(FNodeT::MakeSeparator());
      continue;
    }
    const size_t slash = f.path.rfind('/');
    list.Append(FNodeT::Make(f.path.substr(0, slash), f.path.substr(slash + 1), f.size,
                             TimeStamp{150000, f.secs}, false, false, 7, 0));
  }
  list.SetTotalDupes(5);
}

TEST(MarkRulesTest, EachRuleKeepsOneCopyPerGroup) {
  FSortListT list;
  Fill(list);
  const struct {
    MarkRule rule;
    std::string folder;
    std::vector<int> marked;
  } cases[] = {
      {MarkRule::KeepFirst, "", {2, 3, 6, 7, 10}},
      {MarkRule::KeepNewest, "", {1, 3, 5, 7, 9}},
      {MarkRule::KeepOldest, "", {1, 2, 6, 7, 10}},
      {MarkRule::KeepShortest, "", {1, 2, 5, 6, 9}},
      // The third group has no copy in the folder: none of it is marked.
      {MarkRule::KeepInFolder, "/data/ref", {2, 3, 5, 7}},
      {MarkRule::KeepInFolder, "/data/ref/", {2, 3, 5, 7}},
      // A folder whose name only begins like another's holds none of its files.
      {MarkRule::KeepInFolder, "/data/re", {}},
      {MarkRule::KeepInFolder, "/data", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ItemsMarkedByRule(list, c.rule, c.folder), c.marked)
        << static_cast<int>(c.rule) << " " << c.folder;
  }
}

TEST(MarkRulesTest, InsideFolder) {
  EXPECT_TRUE(InsideFolder("/a/b/c.txt", "/a"));
  EXPECT_TRUE(InsideFolder("/a/b/c.txt", "/a/b//"));
  EXPECT_TRUE(InsideFolder("/a/x.zip>>m.txt", "/a"));
  EXPECT_TRUE(InsideFolder("/a/b.txt", "/"));
  EXPECT_FALSE(InsideFolder("/ab/c.txt", "/a"));
  EXPECT_FALSE(InsideFolder("/a", "/a"));
  EXPECT_FALSE(InsideFolder("/a/b.txt", ""));
}

class RuleMenuTest : public ::testing::Test {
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
    Fill(catalogue_);
    auto bar = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar, nullptr);
    BindDuplicateListKeys(*bar);
    list_ = std::make_unique<TDuplicateList>(catalogue_, std::move(bar), 2);
    list_->Draw();
  }
  void TearDown() override {
    list_.reset();
    IdleProc = [] {};
    RemoveDisplay();
  }
  void Run(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) term_->PushKey(k);
    term_->PushKeys({key::Esc, key::Enter});
    list_->Process();
  }
  void Type(const std::string& text) {
    for (char c : text) term_->PushKey(PcKeyForChar(static_cast<char32_t>(c), 0));
  }
  std::vector<int> Marked() const {
    std::vector<int> marked;
    for (int n = 1; n <= list_->ItemCount(); ++n)
      if (list_->IsMarked(n)) marked.push_back(n);
    return marked;
  }
  std::string Footer() const { return TheDisplay()->Buffer().RowText(22); }
  bool AnyScreenShows(const std::string& text) const {
    for (const std::string& s : term_->screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  WatchdogClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  FSortListT catalogue_;
  std::unique_ptr<TDuplicateList> list_;
  SnoopingBackend* term_ = nullptr;
};

TEST_F(RuleMenuTest, KeepTheNewestMarksTheOthersAndTheFrameCountsThem) {
  EXPECT_NE(Footer().find(GetMsg(kMsgSurplusCopies) + "5" + GetMsg(kMsgFilesAnd) + "26" +
                          GetMsg(kMsgBytes)),
            std::string::npos)
      << Footer();
  EXPECT_NE(Footer().find(GetMsg(kMsgDuplicateListFooter)), std::string::npos);
  Run({key::F(5), key::Down, key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgRuleMenuTitle)));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgRuleKeepInFolder)));
  EXPECT_EQ(Marked(), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(list_->MarkedBytes(), 4 + 4 + 8 + 8 + 2);
  EXPECT_NE(
      Footer().find(GetMsg(kMsgMarked) + "5" + GetMsg(kMsgFilesAnd) + "26" + GetMsg(kMsgBytes)),
      std::string::npos)
      << Footer();
  // Unmarking one counts down; Ctrl+K H clears the count and brings the hint back.
  Run({key::Home, key::Space});
  EXPECT_EQ(list_->MarkedCount(), 4);
  EXPECT_EQ(list_->MarkedBytes(), 22);
  Run({key::CtrlK, 0x2368 /* h */});
  EXPECT_EQ(list_->MarkedCount(), 0);
  EXPECT_NE(Footer().find(GetMsg(kMsgDuplicateListFooter)), std::string::npos);
}

TEST_F(RuleMenuTest, MarksAddToThoseSetAndEscChoosesNothing) {
  Run({key::End, key::Space});  // item 10, which keep the newest would keep
  Run({key::F(5), key::Esc});
  EXPECT_EQ(Marked(), (std::vector<int>{10}));
  Run({key::F(5), key::Down, key::Enter});
  EXPECT_EQ(Marked(), (std::vector<int>{1, 3, 5, 7, 9, 10}));
  EXPECT_EQ(list_->MarkedBytes(), 28);
}

TEST_F(RuleMenuTest, TheReferenceFolderIsTyped) {
  term_->PushKeys({key::F(5), key::End, key::Enter});
  Type("/data/ref");
  Run({key::Enter});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgReferenceFolderPrompt)));
  EXPECT_EQ(Marked(), (std::vector<int>{2, 3, 5, 7}));
  // Cancelling the folder question marks nothing more; the folder is offered again.
  Run({key::Home, key::Space, key::F(5), key::End, key::Enter, key::Esc});
  EXPECT_EQ(Marked(), (std::vector<int>{1, 2, 3, 5, 7}));
  EXPECT_TRUE(AnyScreenShows("/data/ref"));
}

TEST_F(RuleMenuTest, ARuleThatMarksNothingSaysWhy) {
  ::ScopedEnv home("HOME", "/home/me");
  struct Case {
    std::vector<uint16_t> keys;  // after F5
    std::string folder;          // typed for the reference folder rule
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{key::Enter}, "", GetMsg(kMsgNoneAfterFirst)},
      {{key::Down, key::Enter}, "", GetMsg(kMsgNoneNewer)},
      {{key::Down, key::Down, key::Enter}, "", GetMsg(kMsgNoneOlder)},
      {{key::Down, key::Down, key::Down, key::Enter}, "", GetMsg(kMsgNoneShorter)},
      {{key::End, key::Enter}, "~/Documents", GetMsg(kMsgNoCopyInside) + "/home/me/Documents"},
  };
  for (const Case& c : cases) {
    // Everything marked beforehand: no rule can mark more.
    Run({key::CtrlK, 0x2368 /* h */, key::CtrlEnter});
    term_->screens.clear();
    term_->PushKey(key::F(5));
    for (uint16_t k : c.keys) term_->PushKey(k);
    if (!c.folder.empty()) {
      Type(c.folder);
      term_->PushKey(key::Enter);
    }
    term_->PushKey(key::Enter);  // closes the box
    Run({});
    EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgNothingMarkedTitle))) << c.reason;
    EXPECT_TRUE(AnyScreenShows(c.reason)) << c.reason;
  }
  // A folder no group has a copy in, with nothing marked before.
  Run({key::CtrlK, 0x2368 /* h */});
  term_->screens.clear();
  term_->PushKeys({key::F(5), key::End, key::Enter, key::CtrlU});
  Type("/elsewhere");
  term_->PushKeys({key::Enter, key::Enter});
  Run({});
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgNoCopyInside) + "/elsewhere"));
  EXPECT_EQ(list_->MarkedCount(), 0);
}

TEST_F(RuleMenuTest, ARuleThatMarksSomethingShowsNoBox) {
  Run({key::F(5), key::Down, key::Enter});
  EXPECT_EQ(list_->MarkedCount(), 5);
  EXPECT_FALSE(AnyScreenShows(GetMsg(kMsgNothingMarkedTitle)));
}

TEST_F(RuleMenuTest, EachRuleHasItsHelpTopic) {
  ASSERT_TRUE(StartHelp(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.HLP", -1, -1, -1, -1, -1, -1));
  Run({key::F(5), key::Down, key::Down, key::F(1), key::Esc, key::Esc});
  StopHelp();
  EXPECT_TRUE(AnyScreenShows("Keep the oldest"));
  EXPECT_TRUE(AnyScreenShows("earliest"));  // from the help topic of that rule
  EXPECT_EQ(list_->MarkedCount(), 0);
}

}  // namespace
}  // namespace ui
