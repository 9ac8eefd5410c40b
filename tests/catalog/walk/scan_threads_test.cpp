// Tests of the walk with worker threads reading directories ahead: the same records in the
// same order as one thread finds, a bounded number of descriptors, no link followed, and Esc.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/pending_deletion.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/deep_tree.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace {

constexpr unsigned kThreadCounts[] = {1, 2, 8};

// The descriptors the process holds now, counted in /proc/self/fd.
int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* d = readdir(dir)) {
    if (d->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own
}

// A busy window that notes the most descriptors held at any tick (once per entry).
class DescriptorTicker : public BusyTicker {
 public:
  bool Tick() override {
    most = std::max(most, OpenDescriptors());
    return false;
  }
  void SetTitle(std::string_view) override {}
  int most = 0;
};

// A busy window whose ticks a function answers.
class FunctionTicker : public BusyTicker {
 public:
  explicit FunctionTicker(std::function<bool()> onTick) : onTick_(std::move(onTick)) {}
  bool Tick() override { return onTick_(); }
  void SetTitle(std::string_view) override {}

 private:
  std::function<bool()> onTick_;
};

// Everything a scan shows of itself: the records in their order, the bytes, what was
// skipped, the progress line and the log.
struct Outcome {
  std::vector<std::string> records;
  uint64_t bytes = 0;
  std::vector<std::string> skipped;
  std::vector<std::string> progress;
  std::vector<std::string> log;
  bool operator==(const Outcome&) const = default;
};

class ScanThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    root_ = open(dir_.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }
  void TearDown() override {
    EXPECT_TRUE(deep_tree::RemoveTree(root_, "deep"));
    close(root_);
    SetDefaults(Settings);
  }

  // Scans the root with `threads` threads; the records' paths in catalogue order.
  std::vector<std::string> ScanPaths(unsigned threads, SkippedFiles& skipped) {
    ScopedThreads use(threads);
    SetSkippedFiles(&skipped);
    FSortListT catalogue;
    TMaskList masks = TMaskList::ForScan();
    {
      TScanRun run(catalogue, masks, false);
      Scan(run, dir_.Root());
    }
    SetSkippedFiles(nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < catalogue.Count(); ++i) paths.push_back(catalogue.Nth(i)->FullName);
    return paths;
  }

  ScratchDir dir_{FastScratchBase()};
  int root_ = -1;
};

// A tree with a little of everything the walk treats apart.
void MakeMixedTree(const ScratchDir& dir, int root) {
  dir.Write("a/x.txt", "same");
  dir.Write("a/y.txt", "same");
  dir.Write("a/b/c/deep.txt", "deeper");
  ASSERT_EQ(link(dir.Path("a/x.txt").c_str(), dir.Path("a/b/hard.txt").c_str()), 0);
  // Entries for several pieces of a listing, subdirectories among them.
  dir.MakeDir("wide");
  for (int i = 0; i < 4500; ++i) {
    dir.Write("wide/f" + std::to_string(i), std::string(static_cast<size_t>(i % 5), 'w'));
    if (i % 150 == 0) dir.Write("wide/s" + std::to_string(i) + "/inner", "in");
  }
  // Deeper than the open levels, with a side directory at every level.
  int level = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < static_cast<int>(kScanOpenLevels) + 30 && level >= 0; ++i) {
    const int side = deep_tree::MakeChain(level, "side", 1);
    ASSERT_GE(side, 0);
    ASSERT_TRUE(deep_tree::WriteAt(side, "s", std::to_string(i)));
    close(side);
    ASSERT_TRUE(deep_tree::WriteAt(level, "f", std::to_string(i * 7)));
    const int next = deep_tree::MakeChain(level, "deep", 1);
    close(level);
    level = next;
  }
  ASSERT_GE(level, 0);
  close(level);
  ASSERT_EQ(symlink(dir.Path("a").c_str(), dir.Path("dirlink").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("a/x.txt").c_str(), dir.Path("filelink").c_str()), 0);
  dir.Write("locked/unseen.txt", "never read");
  dir.Write(".cache/hidden.txt", "dot directory");
  dir.Write("p/kept.txt", "kept");
}

TEST_F(ScanThreadsTest, EveryThreadCountFindsTheSameRecordsInTheSameOrder) {
  MakeMixedTree(dir_, root_);
  // The second search path holds the first: its files are catalogued once, under it.
  Settings.SearchDir1.Assign(dir_.Path("a"));
  Settings.SearchDir2.Assign(dir_.Root());
  Settings.ShowProgress = 1;
  platform::IoFaults faults;
  faults.dirOpenErrno = EACCES;  // the one directory that cannot be read
  faults.onlyName = "locked";
  platform::ScopedIoFaults install(faults);

  std::vector<Outcome> outcomes;
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    // A file left by an interrupted deletion, put back by each scan.
    const std::string restored = dir_.Path("p/restored.txt");
    const std::string parked = dir_.Path("p/" + PendingDeletionName("restored.txt"));
    if (access(restored.c_str(), F_OK) == 0) ASSERT_EQ(rename(restored.c_str(), parked.c_str()), 0);
    else dir_.Write("p/" + PendingDeletionName("restored.txt"), "parked");

    Outcome outcome;
    ScopedThreads use(threads);
    SkippedFiles skipped;
    skipped.SetListener(
        [&](std::string_view path, SkipReason, size_t) { outcome.skipped.emplace_back(path); });
    SetSkippedFiles(&skipped);
    ScratchDir logDir;
    int32_t status = 0;
    ASSERT_TRUE(CreateActivityLog(logDir.Path("run.log"), status));
    SetLogLevel(3);
    FSortListT catalogue;
    {
      FakeProgressLine line;
      TMaskList masks = MasksFromSettings(Settings);
      TScanRun run(catalogue, masks, false);
      ScanRoots(run, Settings);
      outcome.bytes = run.ByteTotal();
      outcome.progress = line.texts;
    }
    CloseActivityLog();
    SetLogLevel(0);
    SetSkippedFiles(nullptr);
    EXPECT_EQ(LastStatus, 0);
    for (int i = 0; i < catalogue.Count(); ++i) {
      const FNodeT& node = *catalogue.Nth(i);
      outcome.records.push_back(node.FullName + " " + std::to_string(node.DiskSize));
    }
    std::ifstream in(logDir.Path("run.log"));
    for (std::string text; std::getline(in, text);) outcome.log.push_back(text.substr(20));
    outcomes.push_back(std::move(outcome));
  }

  const Outcome& one = outcomes.front();
  // What one thread finds is right to begin with: 3 in a (the hard link once), 4500 + 30
  // in wide, 2 per deep level, kept and restored in p.
  const size_t levels = kScanOpenLevels + 30;
  EXPECT_EQ(one.records.size(), 3 + 4530 + 2 * levels + 2);
  EXPECT_EQ(one.records.front().rfind(dir_.Path("a/"), 0), 0u) << one.records.front();
  EXPECT_NE(std::find(one.records.begin(), one.records.end(), dir_.Path("p/restored.txt") + " 6"),
            one.records.end());
  EXPECT_EQ(one.skipped, std::vector<std::string>{dir_.Path("locked")});
  EXPECT_EQ(one.progress.size(), one.records.size());
  for (size_t i = 1; i < outcomes.size(); ++i) {
    SCOPED_TRACE(kThreadCounts[i]);
    EXPECT_EQ(outcomes[i].records, one.records);
    EXPECT_EQ(outcomes[i].bytes, one.bytes);
    EXPECT_EQ(outcomes[i].skipped, one.skipped);
    EXPECT_EQ(outcomes[i].progress, one.progress);
    EXPECT_EQ(outcomes[i].log, one.log);
  }
}

TEST_F(ScanThreadsTest, DescriptorsStayBoundedOnWideAndDeepTrees) {
  // 2000 subdirectories side by side, and a chain deeper than the open levels with a side
  // directory at every level.
  for (int i = 0; i < 2000; ++i) dir_.Write("wide/d" + std::to_string(i) + "/f", "x");
  constexpr int kLevels = 300;
  int level = ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kLevels && level >= 0; ++i) {
    const int side = deep_tree::MakeChain(level, "side", 1);
    ASSERT_GE(side, 0);
    ASSERT_TRUE(deep_tree::WriteAt(side, "s", "y"));
    close(side);
    const int next = deep_tree::MakeChain(level, "deep", 1);
    close(level);
    level = next;
  }
  ASSERT_GE(level, 0);
  close(level);

  constexpr unsigned kThreads = 8;
  const int before = OpenDescriptors();
  DescriptorTicker ticker;
  std::vector<std::string> paths;
  SkippedFiles skipped;
  {
    ScopedBusyWindow busy(ticker);
    paths = ScanPaths(kThreads, skipped);
  }
  EXPECT_EQ(paths.size(), 2000u + kLevels);
  EXPECT_EQ(skipped.Total(), 0);
  // The root, the open levels, the directories read ahead and one per worker opening one.
  EXPECT_LE(ticker.most - before,
            static_cast<int>(1 + kScanOpenLevels + kScanReadAheadDirectories + kThreads));
  EXPECT_EQ(OpenDescriptors(), before);

  // Far fewer descriptors than the walk would read ahead with: it holds fewer and misses
  // nothing.
  std::vector<std::string> scarce;
  SkippedFiles scarceSkipped;
  {
    ScopedDescriptorLimit limit(DescriptorsInUse() + 24);
    scarce = ScanPaths(kThreads, scarceSkipped);
  }
  EXPECT_EQ(scarceSkipped.Total(), 0);
  EXPECT_EQ(scarce, paths);

  // A limit the read-ahead would fill: the walk keeps to a quarter of it, leaving the rest
  // to what else the run opens.
  const size_t allowed = static_cast<size_t>(DescriptorsInUse()) + 400;
  std::vector<std::string> bounded;
  SkippedFiles boundedSkipped;
  DescriptorTicker boundedTicker;
  {
    ScopedDescriptorLimit limit(allowed);
    ScopedBusyWindow busy(boundedTicker);
    bounded = ScanPaths(kThreads, boundedSkipped);
  }
  EXPECT_EQ(boundedSkipped.Total(), 0);
  EXPECT_EQ(bounded, paths);
  EXPECT_LE(boundedTicker.most - before,
            static_cast<int>(1 + kScanOpenLevels + allowed / 4 + kThreads));
}

TEST_F(ScanThreadsTest, ADirectoryChangedBetweenListingAndOpeningIsNotWalked) {
  ScratchDir elsewhere(FastScratchBase());
  elsewhere.Write("target/secret.txt", "outside the tree");
  struct Case {
    const char* what;
    bool link;  // swapped for a link to a directory elsewhere, or for another directory
    int64_t skipped;
  };
  const Case cases[] = {
      {"swapped for a link: not followed", true, 0},
      {"replaced by another directory: skipped", false, 1},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      dir_.Write("p/victim/inside.txt", "listed");
      dir_.Write("p/q/other.txt", "other");
      std::mutex mutex;
      bool swapped = false;
      platform::ScopedOpenChildHook hook([&](const std::string& name) {
        std::lock_guard lock(mutex);
        if (name != "victim" || swapped) return;
        swapped = true;
        EXPECT_EQ(rename(dir_.Path("p/victim").c_str(), elsewhere.Path("old").c_str()), 0);
        if (c.link) {
          EXPECT_EQ(symlink(elsewhere.Path("target").c_str(), dir_.Path("p/victim").c_str()), 0);
        } else {
          EXPECT_EQ(mkdir(dir_.Path("p/victim").c_str(), 0755), 0);
          dir_.Write("p/victim/new.txt", "not the one listed");
        }
      });
      SkippedFiles skipped;
      const std::vector<std::string> paths = ScanPaths(threads, skipped);
      EXPECT_TRUE(swapped);
      EXPECT_EQ(paths, std::vector<std::string>{dir_.Path("p/q/other.txt")});
      EXPECT_EQ(skipped.Total(), c.skipped);
      std::filesystem::remove_all(dir_.Path("p"));
      std::filesystem::remove_all(elsewhere.Path("old"));
    }
  }
}

TEST_F(ScanThreadsTest, EscWhileAWorkerReadsADirectoryStopsTheWalkAtOnce) {
  // The root's one subdirectory is held up in its worker until the walk answers Esc.
  dir_.Write("slow/inside.txt", "never reached");
  std::mutex mutex;
  std::condition_variable changed;
  bool workerIn = false;
  bool released = false;
  bool releasedByEsc = false;
  platform::ScopedOpenChildHook hook([&](const std::string& name) {
    std::unique_lock lock(mutex);
    if (name != "slow" || workerIn) return;
    workerIn = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
  });
  // Tick 1, the entry "slow", comes once the worker holds it; tick 2 comes while the walk
  // waits for it: Esc.
  int ticks = 0;
  FunctionTicker ticker([&] {
    std::unique_lock lock(mutex);
    if (++ticks == 1) {
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return workerIn; });
      return false;
    }
    releasedByEsc = !released;
    released = true;
    changed.notify_all();
    return true;
  });
  FakeQuestions questions;
  SkippedFiles skipped;
  std::vector<std::string> paths;
  {
    ScopedBusyWindow busy(ticker);
    paths = ScanPaths(8, skipped);
  }
  EXPECT_TRUE(workerIn);
  EXPECT_TRUE(releasedByEsc);  // answered while the directory was still being read
  EXPECT_EQ(LastStatus, status::kUserAbort);
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(questions.notices, std::vector<std::string>{GetMsg(kMsgSearchStopped) + "|" +
                                                        GetMsg(kMsgSearchStoppedText)});
  EXPECT_EQ(ticks, 2);
}

TEST_F(ScanThreadsTest, EscWhileAWorkerReadsTheNextPieceOfADirectoryStopsTheWalkAtOnce) {
  // The root's first piece is read by the walk itself; the second is held up in its
  // worker until the walk, waiting for it, answers Esc.
  for (size_t i = 0; i < 3 * kScanListingPiece; ++i) dir_.Write("f" + std::to_string(i), "x");
  const std::thread::id walker = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  bool workerIn = false;
  bool released = false;
  bool releasedByEsc = false;
  platform::ScopedReadEntryHook hook([&] {
    if (std::this_thread::get_id() == walker) return;
    std::unique_lock lock(mutex);
    if (workerIn) return;
    workerIn = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
  });
  // A tick per entry and one per file added: the first piece's take 2 x kScanListingPiece,
  // the next comes while the walk waits.
  const int stopAt = 2 * static_cast<int>(kScanListingPiece) + 1;
  int ticks = 0;
  FunctionTicker ticker([&] {
    std::unique_lock lock(mutex);
    ++ticks;
    if (ticks == 1) changed.wait_for(lock, std::chrono::seconds(10), [&] { return workerIn; });
    if (ticks != stopAt) return false;
    releasedByEsc = !released;
    released = true;
    changed.notify_all();
    return true;
  });
  FakeQuestions questions;
  SkippedFiles skipped;
  std::vector<std::string> paths;
  {
    ScopedBusyWindow busy(ticker);
    paths = ScanPaths(8, skipped);
  }
  EXPECT_TRUE(workerIn);
  EXPECT_TRUE(releasedByEsc);
  EXPECT_EQ(LastStatus, status::kUserAbort);
  EXPECT_EQ(paths.size(), kScanListingPiece);
  EXPECT_EQ(questions.notices, std::vector<std::string>{GetMsg(kMsgSearchStopped) + "|" +
                                                        GetMsg(kMsgSearchStoppedText)});
}

}  // namespace

// Workers that read ahead open only what the walk enters: a hidden folder the filters leave
// out is never opened, on any thread count; taken in, every one is.
TEST_F(ScanThreadsTest, NoThreadOpensAFolderTheWalkKeepsOut) {
  constexpr int kTops = 40;
  for (int i = 0; i < kTops; ++i) {
    const std::string top = "t" + std::to_string(i);
    dir_.Write(top + "/f", "x");
    dir_.Write(top + "/.keepout/inner/g", "y");
    dir_.Write(top + "/sub/.keepout/h", "z");
  }
  for (const bool hidden : {false, true}) {
    for (const unsigned threads : kThreadCounts) {
      std::atomic<int> opens{0};
      ScopedThreads use(threads);
      FSortListT catalogue;
      TMaskList masks = TMaskList::ForScan();
      TScanFilters filters;
      filters.hidden = hidden;
      {
        platform::ScopedOpenChildHook watch([&opens](const std::string& name) {
          if (name == ".keepout") ++opens;
        });
        TScanRun run(catalogue, masks, false, filters);
        Scan(run, dir_.Root());
      }
      EXPECT_EQ(catalogue.Count(), hidden ? 3 * kTops : kTops) << hidden << " " << threads;
      if (hidden) {
        EXPECT_GE(opens.load(), 2 * kTops) << threads;
      } else {
        EXPECT_EQ(opens.load(), 0) << threads;
      }
    }
  }
}
