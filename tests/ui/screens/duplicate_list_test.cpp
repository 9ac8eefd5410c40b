// Tests of the duplicate list on the memory screen: lines, highlight, marks, blocks, the
// information box, viewing, leaving, a new terminal size (the deletions have files of
// their own).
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
using testing::kLetterN;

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
