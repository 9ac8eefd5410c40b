// Tests of the search run on the memory screen: what it draws, its log lines in order, the
// empty result, the status rules after an abort, the closing line and the hook.
#include "app/search_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/search_hook.h"
#include "app/switches.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/temp_dir.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/screen_port_impl.h"
#include "ui/widgets/window.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using ui::testing::SnoopingBackend;

// A ticker that asks to stop at its first tick: the user pressed Esc at once.
class StoppingTicker : public BusyTicker {
 public:
  bool Tick() override { return true; }
  void SetTitle(std::string_view) override {}
};

class SearchRunTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    auto backend = std::make_unique<SnoopingBackend>();
    term_ = backend.get();
    ui::InstallDisplay(std::move(backend));
    ui::TKeyBar::ForgetShiftState();
    SetDefaults(Settings);
    Settings.SearchDir1.Assign(tree_);
    Settings.CatalogueFile.Assign(scratch_.Path() + "GEMELLIX.STM");
    fs::create_directories(tree_);
    int32_t status = 0;
    ASSERT_TRUE(CreateActivityLog(scratch_.Path() + "run.log", status));
    SetLogLevel(2);
    oldCout_ = std::cout.rdbuf(cout_.rdbuf());
    LastStatus = 0;
  }
  void TearDown() override {
    std::cout.rdbuf(oldCout_);
    CloseActivityLog();
    SetLogLevel(0);
    MakeBusyWindow = nullptr;
    IdleProc = [] {};
    ui::RemoveDisplay();
    SetDefaults(Settings);
    CatalogueTest::TearDown();
  }

  void Write(const std::string& relative, const std::string& contents) {
    const fs::path path = fs::path(tree_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  std::vector<std::string> LogTexts() {
    CloseActivityLog();
    std::ifstream in(scratch_.Path() + "run.log");
    std::vector<std::string> texts;
    // Each line is the date, the time and one blank before the text.
    for (std::string line; std::getline(in, line);) texts.push_back(line.substr(20));
    return texts;
  }
  bool AnyScreenShows(const std::string& text) const {
    for (const std::string& s : term_->screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  const std::string tree_ = scratch_.Path() + "tree";
  SnoopingBackend* term_ = nullptr;
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  std::ostringstream cout_;
  std::streambuf* oldCout_ = nullptr;
};

TEST_F(SearchRunTest, BuildsTitleRowKeyBarAndListThenSaysGoodbye) {
  Write("a/same.txt", "same contents");
  Write("b/same.txt", "same contents");
  Write("c/other.txt", "something else");
  {
    TSearchRun run;
    ASSERT_TRUE(run.Build());
    EXPECT_EQ(LastStatus, 0);
    EXPECT_TRUE(run.Completed());
    ASSERT_NE(run.List(), nullptr);
    EXPECT_EQ(run.List()->ItemCount(), 2);
    ui::FlushScreen();
    const ui::ScreenBuffer& screen = ui::TheDisplay()->Buffer();
    const std::string title = GetMsg(kMsgProgramTitle);
    EXPECT_EQ(screen.RowText(1).substr(80 - title.size() - 1, title.size()), title);
    EXPECT_EQ(screen.At(1, 1).attr, 0x70);
    EXPECT_NE(screen.RowText(3).find(tree_ + "/a/same.txt"), std::string::npos);
    EXPECT_NE(screen.RowText(24).find("Delete"), std::string::npos);
    EXPECT_EQ(cout_.str(), "");
  }
  // Destruction: the closing line, and the screen as it was before the run.
  EXPECT_EQ(cout_.str(), GetMsg(kMsgRunFinished) + "\n");
  EXPECT_EQ(ui::TheDisplay()->Buffer().RowText(3), std::string(80, ' '));

  const std::vector<std::string> expected = {
      GetMsg(kMsgSearchRunMethod) + "Signature",
      GetMsg(kMsgSearchStarted),
      GetMsg(kMsgCatalogueModeLog) + "R/W",
      GetMsg(kMsgCatalogueFileLog) + scratch_.Path() + "GEMELLIX.STM",
      GetMsg(kMsgCatalogueLoaded) + NoWord,
      GetMsg(kMsgRecordsLoaded) + "0",
      GetMsg(kMsgScanComplete) + "3" + GetMsg(kMsgFilesInCatalogue),
      GetMsg(kMsgScanTook) + "00:00:00",
      GetMsg(kMsgBytesExamined) + "40",
      GetMsg(kMsgLookingForDuplicates),
      GetMsg(kMsgPurging),
      GetMsg(kMsgComputingMissingSignatures),
  };
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), expected.size());
  // The scan's own lines (level 3) are not written at level 2, so the run's lines follow
  // one another up to the grouping.
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 10),
            std::vector<std::string>(expected.begin(), expected.begin() + 10));
  const std::vector<std::string> tail = {
      GetMsg(kMsgGroupingTook) + "00:00:00", GetMsg(kMsgListEntries) + "2",
      GetMsg(kMsgTotalTime) + "00:00:00", GetMsg(kMsgSearchFinished)};
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), tail);
  EXPECT_EQ(log[log.size() - 5].rfind(GetMsg(kMsgThroughput), 0), 0u) << log[log.size() - 5];
}

TEST_F(SearchRunTest, ASecondRunLogsTheLoadedCatalogue) {
  Write("a/x.bin", "12345");
  Write("b/x.bin", "12345");
  {
    TSearchRun first;
    ASSERT_TRUE(first.Build());
  }
  ASSERT_TRUE(fs::exists(scratch_.Path() + "GEMELLIX.STM"));
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(scratch_.Path() + "run.log", status));
  {
    TSearchRun second;
    ASSERT_TRUE(second.Build());
    EXPECT_TRUE(second.Loaded());
  }
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[4], GetMsg(kMsgCatalogueLoaded) + YesWord);
  EXPECT_EQ(log[5], GetMsg(kMsgRecordsLoaded) + "2");
  EXPECT_EQ(log[6].rfind(GetMsg(kMsgCatalogueFileDate), 0), 0u) << log[6];
}

TEST_F(SearchRunTest, GroupingBySizeListsGifsOfOneSizeOnlyAlsoFromTheCatalogueFile) {
  Write("a/small.gif", "GIF89a small");
  Write("b/large.gif", "GIF89a a larger picture");
  Write("c/same.gif", "GIF89a same");
  Write("d/same.gif", "GIF89a SAME");
  Settings.CompareMethod = 1;
  for (const bool loaded : {false, true}) {
    TSearchRun run;
    ASSERT_TRUE(run.Build());
    EXPECT_EQ(run.Loaded(), loaded);
    ASSERT_NE(run.List(), nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < run.Catalogue().Count(); ++i) {
      if (!run.Catalogue().Nth(i)->IsSeparator())
        listed.push_back(run.Catalogue().Nth(i)->FullName);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{tree_ + "/c/same.gif", tree_ + "/d/same.gif"}));
  }
}

TEST_F(SearchRunTest, TheCatalogueDateIsThatOfTheFileALinkNames) {
  Write("a/x.bin", "12345");
  Write("b/x.bin", "12345");
  {
    TSearchRun first;
    ASSERT_TRUE(first.Build());
  }
  const std::string link = scratch_.Path() + "GEMELLIX.STM";
  const std::string real = scratch_.Path() + "real.STM";
  fs::rename(link, real);
  fs::create_symlink(real, link);
  const int64_t old = 981173106;  // early in 2001: no link made now looks like that
  const struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, real.c_str(), times, 0), 0);
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(scratch_.Path() + "run.log", status));
  {
    TSearchRun second;
    ASSERT_TRUE(second.Build());
  }
  const std::vector<std::string> log = LogTexts();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(log[6], GetMsg(kMsgCatalogueFileDate) + StampText(StampFromUnix(old)));
}

TEST_F(SearchRunTest, AnEmptyResultShowsItsBoxAndKeepsTheListFromRunning) {
  Write("one.txt", "one");
  Write("two.txt", "two!");
  term_->PushKey(key::Enter);
  TSearchRun run;
  ASSERT_TRUE(run.Build());
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgNoDuplicatesText)));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgNoDuplicates)));
  EXPECT_EQ(LastStatus, status::kUserAbort);
  // Finding nothing is a completed search all the same.
  EXPECT_TRUE(run.Completed());
}

TEST_F(SearchRunTest, AStaleStatusFromBeforeTheRunDoesNotHideTheList) {
  Write("a/same.txt", "same");
  Write("b/same.txt", "same");
  LastStatus = 2;  // say, a settings file that was not there
  TSearchRun run;
  ASSERT_TRUE(run.Build());
  EXPECT_EQ(LastStatus, 0);
}

TEST_F(SearchRunTest, AnAbortDuringTheScanEndsTheRunWithoutTheList) {
  Write("a/same.txt", "same");
  Write("b/same.txt", "same");
  MakeBusyWindow = [](std::string_view, int) -> std::unique_ptr<BusyTicker> {
    return std::make_unique<StoppingTicker>();
  };
  // Enough keys for the scan's notices; none must reach a list.
  for (int i = 0; i < 30; ++i) term_->PushKey(key::Enter);
  EXPECT_FALSE(RunSearch());
  EXPECT_FALSE(AnyScreenShows(GetMsg(kMsgLeaveQuestion)));
  EXPECT_EQ(cout_.str(), GetMsg(kMsgRunFinished) + "\n");
  EXPECT_EQ(BusyWindow, nullptr);
}

TEST_F(SearchRunTest, TheHookRunsTheListUntilTheUserLeaves) {
  Write("a/same.txt", "same");
  Write("b/same.txt", "same");
  SetCommandLine({"/A" + tree_});
  InstallSearchRun();
  term_->PushKeys({key::Esc, key::Enter});
  EXPECT_TRUE(RunSearchHook());
  EXPECT_TRUE(AnyScreenShows(tree_ + "/b/same.txt"));
  EXPECT_TRUE(AnyScreenShows(GetMsg(kMsgLeaveQuestion)));
  const std::vector<std::string> log = LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), GetMsg(kMsgListOpened)), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), GetMsg(kMsgListClosed)), log.end());
  RunSearchHook = [] { return false; };
  SetCommandLine(std::vector<std::string>{});
}

// The run's progress line is drawn at the screen's pace; the text it held back last is on
// the terminal at the next flush, as if every text had been drawn.
TEST_F(SearchRunTest, TheProgressTextHeldBackLastReachesTheTerminalAtTheNextFlush) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  ui::DisplayScreenPort port;
  SetScreenPort(&port);
  {
    ScreenSeams seams;
    ProgressLine* line = CurrentProgressLine();
    ASSERT_NE(line, nullptr);
    line->Show("Found /first 1", ProgressKind::Found);
    line->Show("Found /second 2", ProgressKind::Found);
    line->Show("Found /latest 3", ProgressKind::Found);
    ui::FlushScreen();
    EXPECT_EQ(term_->Row(22).substr(0, 15), "Found /latest 3");
  }
  EXPECT_EQ(CurrentProgressLine(), nullptr);
  SetScreenPort(&catcher_);
  platform::SetClock(nullptr);
}

TEST_F(SearchRunTest, AMissingUnzipProgramIsReportedOncePerProcess) {
  Write("a/same.txt", "same");
  // One in the current folder does not count: it is never run in place of the real one.
  Write("no-such-unzip-program-here", "#!/bin/sh\n");
  fs::permissions(fs::path(tree_) / "no-such-unzip-program-here", fs::perms::owner_all);
  ScopedCwd cwd(tree_);
  Settings.LookInArchives = 1;
  Settings.UnzipProgram.Assign("no-such-unzip-program-here");
  term_->PushKeys({key::Enter, key::Enter});
  {
    TSearchRun run;
    run.Build();
  }
  EXPECT_EQ(Settings.LookInArchives, 0);
  Settings.LookInArchives = 1;
  {
    TSearchRun run;
    run.Build();
  }
  EXPECT_EQ(Settings.LookInArchives, 0);
  int reports = 0;
  for (const auto& [line1, line2] : Reports()) reports += line1 == GetMsg(kMsgNoUnzip);
  EXPECT_EQ(reports, 1);
  // The installed one, named as the settings name it, is found along PATH.
  Settings.LookInArchives = 1;
  Settings.UnzipProgram.Assign("unzip.exe");
  term_->PushKeys({key::Enter});
  {
    TSearchRun run;
    run.Build();
  }
  EXPECT_EQ(Settings.LookInArchives, 1);
}

// A busy window whose user presses Esc at its first tick once the signature pass began.
TEST_F(SearchRunTest, NothingToSearchSaysSoAndItsSetupButtonOpensTheSetup) {
  Settings.SearchDir1.Assign("");
  InstallSearchRun();
  int setups = 0;
  SearchSetupHook = [&setups] {
    ++setups;
    return true;
  };
  for (const auto& [keyPressed, expectedSetups] :
       {std::pair{key::Enter, 1}, std::pair{key::Esc, 0}}) {
    setups = 0;
    term_->screens.clear();
    term_->PushKey(keyPressed);
    EXPECT_FALSE(RunSearchHook());
    ASSERT_EQ(term_->screens.size(), 1u);
    EXPECT_NE(term_->screens[0].find(GetMsg(kMsgNothingToSearch)), std::string::npos)
        << term_->screens[0];
    EXPECT_NE(term_->screens[0].find("Setup"), std::string::npos) << term_->screens[0];
    EXPECT_EQ(term_->screens[0].find(GetMsg(kMsgNoDuplicates)), std::string::npos);
    EXPECT_EQ(setups, expectedSetups);
  }
  EXPECT_FALSE(fs::exists(scratch_.Path() + "GEMELLIX.STM"));
  SearchSetupHook = [] { return true; };
  RunSearchHook = [] { return false; };
}

class EscWhileSigning : public BusyTicker {
 public:
  bool Tick() override {
    if (!signing_ || pressed_) return false;
    pressed_ = true;
    return true;
  }
  void SetTitle(std::string_view title) override {
    signing_ = title == GetMsg(kMsgComputingSignatures);
  }

 private:
  bool signing_ = false;
  bool pressed_ = false;
};

// Esc while the files are signed, then "go on": the question and the list that follow
// are the same whether one thread reads or eight.
TEST_F(SearchRunTest, EscWhileSigningShowsTheSameQuestionAndListOnAnyThreadCount) {
  for (int i = 0; i < 300; ++i) {
    Write("d" + std::to_string(i % 7) + "/f" + std::to_string(i),
          std::string(20 + i % 25, 'a' + i % 3));
  }
  Settings.CatalogueMode = 0;
  MakeBusyWindow = [](std::string_view, int) -> std::unique_ptr<BusyTicker> {
    return std::make_unique<EscWhileSigning>();
  };
  // The screens at each key: the question, the list, the question on leaving it.
  auto run = [&](const char* threads) {
    setenv("GEMELLIX_THREADS", threads, 1);
    term_->screens.clear();
    term_->PushKeys({key::Enter, key::Esc, key::Enter});  // go on; leave the list; yes
    EXPECT_TRUE(RunSearch());
    unsetenv("GEMELLIX_THREADS");
    return term_->screens;
  };
  const std::vector<std::string> inOrder = run("1");
  ASSERT_EQ(inOrder.size(), 3u);
  EXPECT_NE(inOrder[0].find(GetMsg(kMsgReadErrorTitle)), std::string::npos) << inOrder[0];
  // The list, without the file the reading stopped at: unsigned, it is nobody's copy.
  EXPECT_NE(inOrder[1].find(tree_ + "/d0/f49 "), std::string::npos) << inOrder[1];
  EXPECT_EQ(inOrder[1].find(tree_ + "/d0/f0 "), std::string::npos) << inOrder[1];
  EXPECT_EQ(run("8"), inOrder);
}

// Files named "locked" cannot be opened while the run signs; the catalogue is written with
// its signatures, so the files are signed in two passes.
class ReadErrorRunTest : public SearchRunTest {
 protected:
  void SetUp() override {
    SearchRunTest::SetUp();
    for (const char* name : {"a/locked", "a/1", "b/locked", "b/2"}) Write(name, "same");
    Settings.CatalogueMode = 2;
    faults_.openErrno = EACCES;
    faults_.onlyName = "locked";
  }
  platform::IoFaults faults_;
};

TEST_F(ReadErrorRunTest, TheBoxNamesTheFileIsAskedOnceAndSkipAllAsksNoMore) {
  for (const char* threads : {"1", "8"}) {
    setenv("GEMELLIX_THREADS", threads, 1);
    term_->screens.clear();
    term_->PushKeys({'a', key::Esc, key::Enter});  // skip all; leave the list; yes
    {
      platform::ScopedIoFaults installed(faults_);
      EXPECT_TRUE(RunSearch());
    }
    unsetenv("GEMELLIX_THREADS");
    ASSERT_EQ(term_->screens.size(), 3u) << threads;
    const std::string& box = term_->screens[0];
    EXPECT_NE(box.find(GetMsg(kMsgFileNotRead)), std::string::npos) << box;
    EXPECT_TRUE(box.find(tree_ + "/a/locked") != std::string::npos ||
                box.find(tree_ + "/b/locked") != std::string::npos)
        << box;
    // The search is a folder search: the second answer skips the folder's tree.
    EXPECT_NE(box.find("Skip this folder tree"), std::string::npos) << box;
    EXPECT_NE(box.find("Skip all"), std::string::npos) << box;
    EXPECT_EQ(box.find("Skip this drive"), std::string::npos) << box;
    // No second question, in either pass: the list of the two readable files follows.
    EXPECT_EQ(term_->screens[1].find(GetMsg(kMsgReadErrorTitle)), std::string::npos);
    EXPECT_NE(term_->screens[1].find(tree_ + "/b/2 "), std::string::npos) << term_->screens[1];
  }
}

TEST_F(ReadErrorRunTest, AnUnreadableFileIsAskedAboutOnceOverBothPasses) {
  term_->PushKeys({key::Enter, key::Enter, key::Esc, key::Enter});  // go on twice; leave; yes
  {
    platform::ScopedIoFaults installed(faults_);
    EXPECT_TRUE(RunSearch());
  }
  ASSERT_EQ(term_->screens.size(), 4u);
  // One question for each file, in whichever order the catalogue holds them.
  for (const char* folder : {"/a/locked", "/b/locked"}) {
    const std::string path = tree_ + folder;
    EXPECT_NE(term_->screens[0].find(path) == std::string::npos,
              term_->screens[1].find(path) == std::string::npos)
        << path;
  }
  EXPECT_EQ(term_->screens[2].find(GetMsg(kMsgReadErrorTitle)), std::string::npos)
      << term_->screens[2];
}

// Answers every question after the user thought about it for a minute and a half.
class SlowQuestions : public Questions {
 public:
  explicit SlowQuestions(platform::FakeClock& clock) : clock_(clock) { SetQuestions(this); }
  ~SlowQuestions() override { SetQuestions(nullptr); }
  Answer Ask(std::string_view, std::string_view, bool, int, int) override {
    clock_.Advance(kThinkingMs);
    return Answer::Yes;
  }
  void Notice(std::string_view, std::string_view) override { clock_.Advance(kThinkingMs); }
  int Choose(const ChoiceQuestion&) override {
    clock_.Advance(kThinkingMs);
    return 0;
  }
  static constexpr int64_t kThinkingMs = 90'000;

 private:
  platform::FakeClock& clock_;
};

// The grouping's time leaves out the time its questions waited; the total time does not.
TEST_F(ReadErrorRunTest, GroupingTookLeavesOutTheTimeInQuestions) {
  SlowQuestions questions(clock_);
  {
    platform::ScopedIoFaults installed(faults_);
    TSearchRun run(true);
    ASSERT_TRUE(run.Build());
  }
  const std::vector<std::string> log = LogTexts();
  auto line = [&](int32_t msg) {
    for (const std::string& text : log)
      if (text.rfind(GetMsg(msg), 0) == 0) return text.substr(GetMsg(msg).size());
    return std::string("(none)");
  };
  EXPECT_EQ(line(kMsgGroupingTook), "00:00:00");
  EXPECT_EQ(line(kMsgTotalTime), "00:03:00");  // two questions of 90 s each
}

}  // namespace
}  // namespace app
