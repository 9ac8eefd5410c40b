// Tests of the walk itself: trees far deeper than PATH_MAX with few descriptors and little
// memory, directories that change under it, skipped entries, and interrupted deletions.
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/group/grouping.h"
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
#include "platform/file.h"

namespace {

// A busy window that runs a step of the test at one chosen tick and, every few ticks,
// notes how much the heap holds.
class WatchingTicker : public BusyTicker {
 public:
  bool Tick() override {
    ++ticks;
    if (ticks == actAt && act) act();
    if (ticks % 64 == 0) peakHeap = std::max(peakHeap, HeapInUse());
    return false;
  }
  void SetTitle(std::string_view) override {}
  static size_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
  }
  int ticks = 0;
  int actAt = 0;
  std::function<void()> act;
  size_t peakHeap = 0;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `work` on a thread of its own with a stack of `bytes`.
void RunWithStack(size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

class ScanWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    SetSkippedFiles(&skipped_);
    root_ = open(dir_.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }
  void TearDown() override {
    SetSkippedFiles(nullptr);
    // Trees beyond PATH_MAX are removed through descriptors before the scratch folder goes.
    EXPECT_TRUE(deep_tree::RemoveTree(root_, "d"));
    close(root_);
    SetDefaults(Settings);
  }

  void ScanRoot() {
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(catalogue_, masks, false);
    Scan(run, dir_.Root());
  }
  // The path of `levels` directories "d" below the root.
  std::string Chain(int levels) const {
    std::string path = dir_.Root();
    for (int i = 0; i < levels; ++i) path += "/d";
    return path;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < catalogue_.Count(); ++i) {
      if (const FNodeT* node = catalogue_.Nth(i)) paths.push_back(node->FullName);
    }
    return paths;
  }

  ScratchDir dir_{FastScratchBase()};
  int root_ = -1;
  FSortListT catalogue_;
  SkippedFiles skipped_;
};

TEST_F(ScanWalkTest, AThirtyThousandLevelTreeIsWalkedWithFewDescriptorsAndLittleMemory) {
  constexpr int kLevels = 30000;
  {
    const int half = deep_tree::MakeChain(root_, "d", kLevels / 2);
    ASSERT_GE(half, 0);
    ASSERT_TRUE(deep_tree::WriteAt(half, "half", "a file of its own size"));
    const int deepest = deep_tree::MakeChain(half, "d", kLevels - kLevels / 2);
    ASSERT_GE(deepest, 0);
    ASSERT_TRUE(deep_tree::WriteAt(deepest, "one", "the deepest pair"));
    ASSERT_TRUE(deep_tree::WriteAt(deepest, "two", "the deepest pair"));
    ASSERT_TRUE(deep_tree::WriteAt(deepest, "three", "not of the pair"));
    close(half);
    close(deepest);
  }
  const std::string bottom = Chain(kLevels);
  ASSERT_GT(bottom.size(), 10u * PATH_MAX);

  WatchingTicker ticker;
  ScopedBusyWindow busy(ticker);
  const size_t heapBefore = WatchingTicker::HeapInUse();
  RunWithStack(8 << 20, [&] {
    ScopedDescriptorLimit limit(256);
    ScanRoot();
    SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  });
  EXPECT_EQ(LastStatus, 0);
  EXPECT_EQ(skipped_.Total(), 0);
  EXPECT_EQ(Paths(), (std::vector<std::string>{bottom + "/one", bottom + "/two"}));
  // Linear in depth: the one path, a small record per level and a bounded number of
  // directory buffers come to a few megabytes; a path copy per level would take hundreds.
  EXPECT_GT(ticker.ticks, kLevels);
  EXPECT_LT(ticker.peakHeap - std::min(ticker.peakHeap, heapBefore), size_t{32} << 20);
}

TEST_F(ScanWalkTest, RunningOutOfDescriptorsClosesLevelsNearTheRootFirst) {
  constexpr int kLevels = 120;
  const int deepest = deep_tree::MakeChain(root_, "d", kLevels);
  ASSERT_GE(deepest, 0);
  ASSERT_TRUE(deep_tree::WriteAt(deepest, "bottom", "x"));
  close(deepest);
  {
    // Some twenty descriptors for a walk that would keep kScanOpenLevels open.
    ScopedDescriptorLimit limit(DescriptorsInUse() + 20);
    ScanRoot();
  }
  EXPECT_EQ(skipped_.Total(), 0);
  EXPECT_EQ(Paths(), std::vector<std::string>{Chain(kLevels) + "/bottom"});

  // Not one descriptor left for a subdirectory: it is counted, not silently missed.
  FSortListT again;
  {
    ScopedDescriptorLimit limit(DescriptorsInUse() + 1);
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(again, masks, false);
    Scan(run, dir_.Root());
  }
  EXPECT_EQ(again.Count(), 0);
  EXPECT_EQ(skipped_.Count(SkipReason::NoDescriptors), 1);
}

TEST_F(ScanWalkTest, ReadingResumesWhereItStoppedInEveryClosedLevel) {
  // On the disk's file system and in memory: places in a directory are hashes of names on
  // one, plain counts on the other.
  std::vector<std::filesystem::path> bases = {std::filesystem::temp_directory_path()};
  if (FastScratchBase() != bases.front()) bases.push_back(FastScratchBase());
  for (const std::filesystem::path& where : bases) {
    SCOPED_TRACE(where.string());
    ScratchDir scratch(where);
    const int base = open(scratch.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    constexpr int kLevels = static_cast<int>(kScanOpenLevels) + 40;
    std::vector<std::string> expected;
    std::string path = scratch.Root();
    // Files made before and after the subdirectory, under sixteen names, so that some are
    // listed after it whether a file system lists by age or by a hash of the name.
    const auto writeFiles = [&](int fd, int from, int levelNumber) {
      for (int k = from; k < from + 8; ++k) {
        const std::string name = "f" + std::to_string(k);
        const std::string contents(static_cast<size_t>(levelNumber), 'x');
        ASSERT_TRUE(deep_tree::WriteAt(fd, name, contents));
        expected.push_back(path + "/" + name);
      }
    };
    int level = ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < kLevels && level >= 0; ++i) {
      writeFiles(level, 0, i);
      const int next = deep_tree::MakeChain(level, "d", 1);
      writeFiles(level, 8, i);
      close(level);
      level = next;
      path += "/d";
    }
    ASSERT_GE(level, 0);
    close(level);

    FSortListT catalogue;
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(catalogue, masks, false);
    Scan(run, scratch.Root());
    std::vector<std::string> paths;
    for (int i = 0; i < catalogue.Count(); ++i) paths.push_back(catalogue.Nth(i)->FullName);
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(skipped_.Total(), 0);
    EXPECT_TRUE(deep_tree::RemoveTree(base, "d"));
    close(base);
  }
}

TEST_F(ScanWalkTest, ADirectoryClosedForRoomIsReopenedOnlyWhenStillTheOneListed) {
  // Deep enough that level kClosed is closed while the walk is at the bottom.
  constexpr int kLevels = 100;
  constexpr int kClosed = kLevels - static_cast<int>(kScanOpenLevels);
  struct Case {
    const char* what;
    bool replaceClosedLevel;  // besides moving its child away
    int64_t skipped;
  };
  const Case cases[] = {
      {"its child moved away: found again from the root", false, 0},
      {"itself replaced by another directory: skipped", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(deep_tree::RemoveTree(root_, "d"));
    FSortListT catalogue;
    SkippedFiles skipped;
    SetSkippedFiles(&skipped);
    const int deepest = deep_tree::MakeChain(root_, "d", kLevels);
    ASSERT_GE(deepest, 0);
    ASSERT_TRUE(deep_tree::WriteAt(deepest, "bottom", "x"));
    close(deepest);

    WatchingTicker ticker;
    ticker.actAt = kLevels + 1;  // one entry per level: the bottom file's entry
    ticker.act = [&] {
      // The child's ".." then leads elsewhere.
      EXPECT_EQ(rename(Chain(kClosed + 1).c_str(), dir_.Path("moved").c_str()), 0);
      if (c.replaceClosedLevel) {
        EXPECT_EQ(rename(Chain(kClosed).c_str(), dir_.Path("old").c_str()), 0);
        EXPECT_EQ(mkdir(Chain(kClosed).c_str(), 0755), 0);
      }
    };
    ScopedBusyWindow busy(ticker);
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(catalogue, masks, false);
    Scan(run, dir_.Root());
    EXPECT_EQ(catalogue.Count(), 1);
    EXPECT_EQ(skipped.Total(), c.skipped);
    for (const char* name : {"moved", "old"}) {
      EXPECT_TRUE(deep_tree::RemoveTree(root_, name));
    }
  }
  SetSkippedFiles(&skipped_);
}

TEST_F(ScanWalkTest, AnInterruptedDeletionIsPutBackLoggedAndCatalogued) {
  dir_.Write("keep/copy.txt", "abc");
  dir_.Write("keep/" + PendingDeletionName("file.txt"), "abc");
  dir_.Write("keep/taken", "one");
  dir_.Write("keep/" + PendingDeletionName("taken"), "two");
  ScratchDir logDir;
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logDir.Path("run.log"), status));
  SetLogLevel(1);
  ScanRoot();
  CloseActivityLog();
  SetLogLevel(0);

  const std::string keep = dir_.Path("keep/");
  std::vector<std::string> paths = Paths();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths,
            (std::vector<std::string>{keep + "copy.txt", keep + "file.txt", keep + "taken"}));
  EXPECT_EQ(Contents(keep + "file.txt"), "abc");
  EXPECT_EQ(Contents(keep + "taken"), "one");
  EXPECT_EQ(Contents(keep + PendingDeletionName("taken")), "two");  // left as it was

  std::ifstream in(logDir.Path("run.log"));
  std::vector<std::string> log;
  for (std::string line; std::getline(in, line);) log.push_back(line.substr(20));
  std::vector<std::string> expected = {GetMsg(kMsgRestored) + keep + "file.txt",
                                       GetMsg(kMsgRestoreNameTaken) + keep +
                                           PendingDeletionName("taken")};
  std::sort(log.begin(), log.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(log, expected);
}

}  // namespace
