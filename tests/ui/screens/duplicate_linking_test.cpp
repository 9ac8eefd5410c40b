// Tests of the duplicate list's replacements on the memory screen: F6 links and Shift+F6
// shared blocks, their questions, the kept-files box, the list and the log after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "config/settings.h"
#include "duplicate_list_fixture.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "ui/screens/duplicate_list.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

using testing::kLetterA;
using testing::kLetterY;

struct stat Lstat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

bool SameInode(const std::string& a, const std::string& b) {
  return Lstat(a).st_ino == Lstat(b).st_ino && Lstat(a).st_dev == Lstat(b).st_dev;
}

// The duplicate list's set-up, with an activity log to read what the replacements did.
class DuplicateLinkingTest : public testing::DuplicateListTest {
 protected:
  void SetUp() override {
    DuplicateListTest::SetUp();
    int32_t status = 0;
    ASSERT_TRUE(CreateActivityLog(dir_.Path("activity.log"), status));
    SetLogLevel(2);
  }
  void TearDown() override {
    list_.reset();
    CloseActivityLog();
    DuplicateListTest::TearDown();
  }
  // The list's groups, every file with the mode 0644 whatever the umask.
  void Groups(const std::vector<std::vector<std::string>>& groups) {
    DuplicateListTest::Groups(groups);
    for (int i = 0; i < catalogue_.Count(); ++i) {
      const FNodeT* node = catalogue_.Nth(i);
      if (node != nullptr && !node->IsSeparator()) ::chmod(node->FullName.c_str(), 0644);
    }
  }
  std::string Log() {
    CloseActivityLog();
    std::ifstream in(dir_.Path("activity.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(DuplicateLinkingTest, TheKeyBarShowsLinkOnF6AndShareOnShiftF6) {
  Groups({{"abc", "abc"}});
  Open();
  EXPECT_EQ(list_->KeyBar()->Button(6).Label(kLayerPlain), GetMsg(kMsgLinkLabel));
  EXPECT_EQ(list_->KeyBar()->Button(6).Label(kLayerShift), GetMsg(kMsgShareLabel));
}

// Marked copies of two groups become links to the first unmarked copy of their group:
// the question names the count, the list empties, the log has a line for each.
TEST_F(DuplicateLinkingTest, MarkedFilesBecomeLinksToTheirKeptCopyAndLeaveTheList) {
  Groups({{"abc", "abc", "abc"}, {"xy", "xy"}});
  const std::string a1 = Name(1), a2 = Name(2), a3 = Name(3), b1 = Name(5), b2 = Name(6);
  Open();
  Run({key::Down, key::Space, key::Down, key::Space, key::Down, key::Down, key::Space, key::F(6),
       key::Enter});
  const std::string question = ScreenWith(GetMsg(kMsgLinkTitle));
  EXPECT_NE(question.find(GetMsg(kMsgReplacePrefix) + "3" + GetMsg(kMsgLinkFilesQuestion)),
            std::string::npos)
      << question;
  EXPECT_TRUE(SameInode(a2, a1));
  EXPECT_TRUE(SameInode(a3, a1));
  EXPECT_TRUE(SameInode(b2, b1));
  EXPECT_EQ(list_->ItemCount(), 0);
  EXPECT_EQ(ScreenWith(GetMsg(kMsgFilesKept)), "");
  const std::string log = Log();
  EXPECT_NE(log.find(GetMsg(kMsgLinkedLog) + a2 + GetMsg(kMsgLinkedTo) + a1), std::string::npos)
      << log;
  EXPECT_NE(log.find(GetMsg(kMsgLinkedLog) + b2 + GetMsg(kMsgLinkedTo) + b1), std::string::npos)
      << log;
}

TEST_F(DuplicateLinkingTest, WithoutMarksTheHighlightedFileIsLinkedAndTheOthersStay) {
  Groups({{"abc", "abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2), a3 = Name(3);
  Open();
  Run({key::Down, key::F(6), key::Enter});
  EXPECT_TRUE(SameInode(a2, a1));
  EXPECT_FALSE(SameInode(a3, a1));
  EXPECT_EQ(list_->ItemCount(), 2);
  EXPECT_EQ(Name(1), a1);
  EXPECT_EQ(Name(2), a3);
}

// A No to the question, and Esc, change nothing.
TEST_F(DuplicateLinkingTest, NoChangesNothing) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  Open();
  Run({key::Down, key::F(6), key::Esc});
  EXPECT_FALSE(SameInode(a2, a1));
  EXPECT_EQ(list_->ItemCount(), 2);
}

TEST_F(DuplicateLinkingTest, NameAndSizeListsAreRefusedWithABox) {
  for (int method : {kMethodFileName, kMethodFileSize}) {
    catalogue_.TakeAll();
    term_->screens.clear();
    Groups({{"abc", "abc"}});
    const std::string a1 = Name(1), a2 = Name(2);
    Open(method);
    Run({key::Down, key::F(6), key::Enter, key::ShiftF(6), key::Enter});
    EXPECT_NE(ScreenWith(GetMsg(kMsgNotCopiesLine1)), "") << method;
    EXPECT_EQ(ScreenWith(GetMsg(kMsgReplacePrefix)), "") << method;
    EXPECT_FALSE(SameInode(a2, a1)) << method;
    EXPECT_EQ(list_->ItemCount(), 2) << method;
  }
}

// A file whose mode differs from its kept copy's asks first, No by default; Yes links it.
TEST_F(DuplicateLinkingTest, ADifferentModeAsksAndNoIsTheDefault) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  ::chmod(a2.c_str(), 0600);
  Open();
  Run({key::Down, key::F(6), key::Enter, key::Enter /* the default: No */});
  EXPECT_NE(ScreenWith(GetMsg(kMsgMetadataQuestion)), "");
  EXPECT_FALSE(SameInode(a2, a1));
  EXPECT_EQ(list_->ItemCount(), 2);
  Run({key::Down, key::F(6), key::Enter, kLetterY});
  EXPECT_TRUE(SameInode(a2, a1));
  EXPECT_EQ(Lstat(a2).st_mode & 0777, 0644u);  // the kept copy's mode
}

TEST_F(DuplicateLinkingTest, AllAnswersTheModeQuestionForEveryFileStillToCome) {
  Groups({{"abc", "abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2), a3 = Name(3);
  ::chmod(a2.c_str(), 0600);
  ::chmod(a3.c_str(), 0600);
  Open();
  Run({key::Down, key::Space, key::Down, key::Space, key::F(6), key::Enter, kLetterA});
  EXPECT_TRUE(SameInode(a2, a1));
  EXPECT_TRUE(SameInode(a3, a1));
  EXPECT_EQ(list_->ItemCount(), 0);
}

// A kept copy rewritten since the search (its time within the same second): the file
// stays as it was and listed, and the kept-files box says why.
TEST_F(DuplicateLinkingTest, AChangedKeptCopyLeavesTheFileAndTheBoxSaysWhy) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  dir_.Write("g0/f1.dat", "abd");
  Open();
  Run({key::Down, key::F(6), key::Enter, key::Enter /* the report */});
  const std::string box = ScreenWith(GetMsg(kMsgFilesKept));
  EXPECT_NE(box.find(GetMsg(kMsgLinkRefusedNoMatch)), std::string::npos) << box;
  EXPECT_FALSE(SameInode(a2, a1));
  EXPECT_EQ(list_->ItemCount(), 2);
  EXPECT_NE(Log().find(GetMsg(kMsgLinkRefusedNoMatch) + a2), std::string::npos);
}

// A group whose every file is marked keeps no copy: nothing is linked.
TEST_F(DuplicateLinkingTest, AGroupMarkedWholeIsRefused) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  Open();
  Run({key::CtrlEnter, key::F(6), key::Enter, key::Enter /* the report */});
  EXPECT_NE(ScreenWith(GetMsg(kMsgLinkRefusedNoKeptCopy)), "");
  EXPECT_FALSE(SameInode(a2, a1));
  EXPECT_EQ(list_->ItemCount(), 2);
}

// Where the file system cannot share blocks, Shift+F6 says so and changes nothing.
TEST_F(DuplicateLinkingTest, ShareWhereBlocksCannotBeSharedSaysSo) {
  Groups({{"abc", "abc"}});
  const std::string a1 = Name(1), a2 = Name(2);
  const ino_t before = Lstat(a2).st_ino;
  Open();
  Run({key::Down, key::ShiftF(6), key::Enter, key::Enter /* the report */});
  const std::string question = ScreenWith(GetMsg(kMsgShareTitle));
  EXPECT_NE(question.find(GetMsg(kMsgReplacePrefix) + "1" + GetMsg(kMsgShareFileQuestion)),
            std::string::npos)
      << question;
  if (ScreenWith(GetMsg(kMsgFilesKept)).empty()) GTEST_SKIP() << "this file system shares blocks";
  EXPECT_NE(ScreenWith(GetMsg(kMsgLinkRefusedUnsupported)), "");
  EXPECT_EQ(Lstat(a2).st_ino, before);
  EXPECT_EQ(list_->ItemCount(), 2);
}

}  // namespace
}  // namespace ui
