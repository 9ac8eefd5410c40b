// ZIP archives listed by workers ahead of the walk: the same records, log, progress and
// skipped names as one thread gives, and Esc with listings under way leaves no lister.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/archives_ahead.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "msg/time/time_text.h"

namespace {

namespace fs = std::filesystem;

// A busy window whose ticks a function answers.
class FunctionTicker : public BusyTicker {
 public:
  explicit FunctionTicker(std::function<bool()> onTick) : onTick_(std::move(onTick)) {}
  bool Tick() override { return onTick_(); }
  void SetTitle(std::string_view) override {}

 private:
  std::function<bool()> onTick_;
};

// Everything a scan shows of itself.
struct Outcome {
  std::vector<std::string> records;  // path, size and CRC, in catalogue order
  std::vector<std::string> skipped;
  std::vector<std::string> progress;
  std::vector<std::string> log;  // without the time each line begins with
  bool operator==(const Outcome&) const = default;
};

class ArchiveThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 1;
    Settings.LookInArchives = 1;
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void TearDown() override {
    SetDefaults(Settings);
    SetLogLevel(0);
    MsgFile.reset();
  }

  // A ZIP archive `name` below "in" holding `files`.
  void MakeZip(const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string src = dir_.MakeDir("src/" + name);
    fs::create_directories(fs::path(dir_.Path("in/" + name)).parent_path());
    std::string args;
    for (const auto& [file, contents] : files) {
      dir_.Write("src/" + name + "/" + file, contents);
      args += " '" + file + "'";
    }
    const std::string command = "cd '" + src + "' && zip -q -r '" + dir_.Path("in/" + name) + "'" +
                                args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // Archives of every kind the scan treats apart, more of them in one folder than are
  // listed ahead at a time.
  void MakeArchiveTree() {
    MakeZip("a.zip", {{"a.txt", "hello\n"}, {"sub/b c.txt", "twelve bytes"}});
    // The lister fails on it: the archive is catalogued, no member.
    dir_.Write("in/broken.zip", "PK but no archive at all");
    // The listing shows the line feed of "n\nl" as "^J": that member is left out, counted.
    MakeZip("odd.zip", {{"n\nl", "newline"}, {"plain", "p"}});
    // The same file twice: reached the second time, it is not listed again.
    ASSERT_EQ(link(dir_.Path("in/a.zip").c_str(), dir_.Path("in/again.zip").c_str()), 0);
    dir_.Write("in/plain.txt", "plain");
    dir_.Write("in/notes.zip.txt", "no archive by its extension");
    for (int i = 0; i < static_cast<int>(kArchivesListedAhead) + 5; ++i) {
      const std::string n = std::to_string(i);
      MakeZip("many/m" + n + ".ZIP", {{"same.txt", "same"}, {"own" + n + ".txt", n}});
      if (i % 7 == 0) dir_.Write("in/many/between" + n + ".txt", n);
    }
    MakeZip("many/deeper/last.zip", {{"same.txt", "same"}});
  }

  Outcome ScanWith(unsigned threads) {
    ScopedThreads use(threads);
    Outcome outcome;
    SkippedFiles skipped;
    skipped.SetListener([&](std::string_view path, SkipReason reason, size_t) {
      outcome.skipped.push_back(std::string(path) + " " + std::to_string(static_cast<int>(reason)));
    });
    SetSkippedFiles(&skipped);
    FakeProgressLine line;
    ScratchDir logDir;
    int32_t status = 0;
    EXPECT_TRUE(CreateActivityLog(logDir.Path("activity.log"), status));
    SetLogLevel(3);
    FSortListT catalogue;
    const TMaskList masks = MasksFromSettings(Settings);
    {
      TScanRun run(catalogue, masks, false);
      Scan(run, dir_.Path("in"));
    }
    CloseActivityLog();
    SetSkippedFiles(nullptr);
    for (int i = 0; i < catalogue.Count(); ++i) {
      const FNodeT* node = catalogue.Nth(i);
      if (node == nullptr || node->IsSeparator()) continue;
      outcome.records.push_back(node->FullName.substr(dir_.Root().size()) + " " +
                                std::to_string(node->DiskSize) + " " + std::to_string(node->Crc));
    }
    outcome.progress = line.texts;
    std::ifstream in(logDir.Path("activity.log"));
    const size_t stampChars = NowText().size() + 1;
    for (std::string text; std::getline(in, text);) outcome.log.push_back(text.substr(stampChars));
    return outcome;
  }

  ScratchDir dir_;
};

TEST_F(ArchiveThreadsTest, EightThreadsCatalogueLogAndSkipAsOneThreadDoes) {
  MakeArchiveTree();
  const Outcome one = ScanWith(1);
  const Outcome eight = ScanWith(8);
  EXPECT_EQ(eight, one);

  // And what one thread gives is what the archives hold.
  const std::string odd = dir_.Path("in/odd.zip");
  EXPECT_EQ(one.skipped,
            std::vector<std::string>{odd + ">>n^Jl " +
                                     std::to_string(static_cast<int>(SkipReason::UnclearName))});
  const auto recorded = [&](const std::string& relative) {
    for (const std::string& record : one.records)
      if (record.rfind("/in/" + relative + " ", 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(recorded("broken.zip"));
  EXPECT_TRUE(recorded("odd.zip>>plain"));
  EXPECT_TRUE(recorded("a.zip>>sub/b c.txt") != recorded("again.zip>>sub/b c.txt"));
  EXPECT_TRUE(recorded("many/m20.ZIP>>own20.txt"));
  EXPECT_TRUE(recorded("many/deeper/last.zip>>same.txt"));
  // Three archives with their three members and two plain files; 21 archives of two
  // members and three files between them; the last archive and its member.
  EXPECT_EQ(one.records.size(), 3u + 3u + 2u + 21u * 3u + 3u + 2u);
  int memberLines = 0;
  for (const std::string& text : one.log)
    if (text.rfind(GetMsg(kMsgArchiveMemberLog), 0) == 0) ++memberLines;
  EXPECT_EQ(memberLines, 2 + 1 + 21 * 2 + 1);
  EXPECT_EQ(one.progress.size(), one.records.size());
}

TEST_F(ArchiveThreadsTest, EscWhileArchivesAreListedStopsEveryLister) {
  // Each lister notes its process and then hangs; Esc comes once two of them run.
  for (int i = 0; i < 6; ++i) MakeZip("z" + std::to_string(i) + ".zip", {{"m.txt", "m"}});
  const std::string pids = dir_.MakeDir("pids");
  const std::string lister =
      dir_.Write("fake-unzip", "#!/bin/sh\n: > '" + pids + "/'$$\nexec sleep 60\n");
  chmod(lister.c_str(), 0755);
  Settings.UnzipProgram.Assign(lister);
  const auto running = [&] {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator(pids))
      found.push_back(std::stoi(entry.path().filename()));
    return found;
  };
  bool esc = false;
  FunctionTicker ticker([&] {
    esc = esc || running().size() >= 2;
    return esc;
  });
  FakeQuestions questions;
  FSortListT catalogue;
  {
    ScopedThreads use(8);
    ScopedBusyWindow busy(ticker);
    const TMaskList masks = MasksFromSettings(Settings);
    TScanRun run(catalogue, masks, false);
    Scan(run, dir_.Path("in"));
    EXPECT_EQ(LastStatus, status::kUserAbort);
    // Once the walk has stopped, no lister is left, not even one not yet reaped.
    const std::vector<int> started = running();
    EXPECT_GE(started.size(), 2u);
    for (const int pid : started) {
      EXPECT_EQ(kill(pid, 0), -1) << pid;
      EXPECT_EQ(errno, ESRCH) << pid;
    }
  }
  EXPECT_EQ(questions.notices, std::vector<std::string>{GetMsg(kMsgSearchStopped) + "|" +
                                                        GetMsg(kMsgSearchStoppedText)});
  for (int i = 0; i < catalogue.Count(); ++i) {
    EXPECT_FALSE(catalogue.Nth(i)->Member) << catalogue.Nth(i)->FullName;
  }
}

}  // namespace
