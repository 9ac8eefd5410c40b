// Tests of what the duplicate list's deletions show and leave: the busy window and Esc,
// the kept-files box and the activity log, the trash or for good, Undo.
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
