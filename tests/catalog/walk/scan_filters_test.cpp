// Tests of the scan's filters: folders to skip, the size range, hidden names and trash folders.
#include "catalog/walk/scan_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/records/list_pruning.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/walk/pending_deletion.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/temp_dir.h"

namespace {

// The walk must give the same result on one thread as on several, so the tests that loop over
// these repeat the same scan for each count.
constexpr unsigned kThreadCounts[] = {1, 2, 8};

TEST(FolderSkipListTest, NamesAndPathsMatchAsTheShellMatchesThemIgnoringCase) {
  // The name is the last component of the path, and Matches gets both: a pattern without a '/' is
  // held against the name, one with a '/' against the path. So "src/build" takes /work/src/build
  // but not /work/build, though both are named build.
  const struct {
    const char* pattern;
    const char* name;
    const char* path;
    bool matches;
  } cases[] = {
      {"node_modules", "node_modules", "/p/node_modules", true},
      {"node_modules", "Node_Modules", "/p/Node_Modules", true},
      {"node_modules", "node_modules2", "/p/node_modules2", false},
      {"*.cache", "thumbs.cache", "/p/thumbs.cache", true},
      {"*.cache", "cache", "/p/cache", false},
      {".git", ".git", "/p/.git", true},
      {"?uild", "build", "/p/build", true},
      {"?uild", "uild", "/p/uild", false},
      {"[bc]uild", "cuild", "/p/cuild", true},
      {"[!b]uild", "build", "/p/build", false},
      {"[a-c]*", "Backup", "/p/Backup", true},
      {"__py*__", "__pycache__", "/p/__pycache__", true},
      {"a*b*c", "axxbyyc", "/p/axxbyyc", true},
      {"a*b*c", "axxbyy", "/p/axxbyy", false},
      {"\\*", "*", "/p/*", true},
      {"\\*", "x", "/p/x", false},
      {"[unclosed", "[unclosed", "/p/[unclosed", true},
      // Absolute patterns take the whole path, a wildcard never spanning a '/'.
      {"/mnt/*", "backup", "/mnt/backup", true},
      {"/mnt/*", "x", "/mnt/backup/x", false},
      {"/mnt/*", "mntx", "/mntx", false},
      {"/home/me/backup/", "backup", "/home/me/backup", true},
      {"/home/*/backup", "backup", "/home/me/backup", true},
      {"/HOME/ME", "me", "/home/me", true},
      // A pattern with a '/' inside takes the path's last components.
      {"src/build", "build", "/work/src/build", true},
      {"src/build", "build", "/work/build", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.path);
    // A new list for each case, as one list matches when any of its patterns does.
    TFolderSkipList list;
    ASSERT_TRUE(list.Add(c.pattern));
    EXPECT_EQ(list.Matches(c.name, c.path), c.matches);
  }
}

TEST(FolderSkipListTest, HoldsAtMost32PatternsAndIgnoresEmptyOnes) {
  TFolderSkipList list;
  EXPECT_TRUE(list.Add(""));
  // A trailing '/' does not count in a pattern, so nothing is left of this one. Add accepts it but
  // stores nothing, and the loop below can still fill every place.
  EXPECT_TRUE(list.Add("/"));
  EXPECT_TRUE(list.Empty());
  for (int i = 0; i < TFolderSkipList::kMaxPatterns; ++i)
    ASSERT_TRUE(list.Add("d" + std::to_string(i)));
  EXPECT_FALSE(list.Add("one-too-many"));
  // The loop added d0 to d31, so this is the last pattern that found a place; the refused one must
  // have no effect.
  EXPECT_TRUE(list.Matches("d31", "/x/d31"));
  EXPECT_FALSE(list.Matches("one-too-many", "/x/one-too-many"));
}

TEST(ScanFiltersTest, FromTheSettings) {
  TSettings settings;
  SetDefaults(settings);
  const TScanFilters none = FiltersFromSettings(settings);
  EXPECT_TRUE(none.skipFolders.Empty());
  EXPECT_FALSE(none.hidden);
  EXPECT_TRUE(none.TakesSize(0));
  // A maximum of 0, the default, means no upper limit, so even the largest size passes.
  EXPECT_TRUE(none.TakesSize(UINT64_MAX));
  // The entries before this one are empty, which shows that a gap does not end the reading of the
  // patterns.
  settings.SkipFolders[3].Assign("build");
  settings.MinFileSize = 10;
  settings.MaxFileSize = 20;
  settings.IncludeHidden = 1;
  const TScanFilters some = FiltersFromSettings(settings);
  EXPECT_TRUE(some.skipFolders.Matches("build", "/a/build"));
  EXPECT_TRUE(some.hidden);
  // With the range 10 to 20, 9 falls just below, 20 is still inside and 21 is just beyond.
  EXPECT_FALSE(some.TakesSize(9));
  EXPECT_TRUE(some.TakesSize(20));
  EXPECT_FALSE(some.TakesSize(21));
}

// Each scan here runs over a scratch tree and is compared by names relative to its root. Settings
// and LastStatus are globals shared by the tests, so SetUp resets both and TearDown puts the
// default settings back.
class ScanFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  void TearDown() override { SetDefaults(Settings); }

  // Strips the scratch root from each full name; a name outside the root stays whole, so that it
  // shows up in a comparison. The result is a set, so a file recorded twice looks the same as one
  // recorded once.
  std::set<std::string> Catalogued(const FSortListT& list) const {
    std::set<std::string> names;
    const std::string prefix = dir_.Root() + "/";
    for (int i = 0; i < list.Count(); ++i) {
      if (const FNodeT* node = list.Nth(i)) {
        names.insert(node->FullName.rfind(prefix, 0) == 0 ? node->FullName.substr(prefix.size())
                                                          : node->FullName);
      }
    }
    return names;
  }
  // The files catalogued from `root` (the scratch root when empty) with these filters.
  std::set<std::string> ScanWith(TScanFilters filters, const std::string& root = {}) {
    FSortListT list;
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(list, masks, false, std::move(filters));
    Scan(run, root.empty() ? dir_.Root() : root);
    // The run ends with this function, so its count is kept in the fixture for the test to check.
    skippedFolders_ = run.SkippedFolderCount();
    return Catalogued(list);
  }
  static TScanFilters Skipping(std::initializer_list<std::string> patterns) {
    TScanFilters filters;
    for (const std::string& p : patterns) filters.skipFolders.Add(p);
    return filters;
  }

  ScratchDir dir_;
  uint64_t skippedFolders_ = 0;
};

TEST_F(ScanFilterTest, AFolderNameIsSkippedAtEveryDepthWithAllBelowIt) {
  dir_.Write("keep.txt", "k");
  dir_.Write("node_modules/top.js", "1");
  dir_.Write("app/node_modules/lib/deep.js", "2");
  dir_.Write("app/src/a/b/NODE_MODULES/x.js", "3");
  dir_.Write("app/src/main.js", "4");
  dir_.Write("app/node_modules.txt", "a file of that name is no folder");
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    ScopedThreads use(threads);
    EXPECT_EQ(ScanWith(Skipping({"node_modules"})),
              (std::set<std::string>{"keep.txt", "app/src/main.js", "app/node_modules.txt"}));
    // The three are node_modules, app/node_modules and app/src/a/b/NODE_MODULES. Folders are
    // counted, not the files below them, and the number must not depend on the threads.
    EXPECT_EQ(skippedFolders_, 3u);
  }
}

TEST_F(ScanFilterTest, AnAbsolutePathPatternSkipsThatFolderOnly) {
  dir_.Write("backup/old.txt", "o");
  dir_.Write("mnt/disk1/a.txt", "a");
  dir_.Write("mnt/disk2/b.txt", "b");
  dir_.Write("mnt/c.txt", "c");
  dir_.Write("other/backup/kept.txt", "another folder named alike");
  // The second pattern takes mnt/disk1 and mnt/disk2. The path of mnt/c.txt fits it too, but the
  // patterns apply to folders only, so that file is kept.
  EXPECT_EQ(ScanWith(Skipping({dir_.Path("backup"), dir_.Path("mnt/*")})),
            (std::set<std::string>{"mnt/c.txt", "other/backup/kept.txt"}));
}

TEST_F(ScanFilterTest, ARootThatMatchesItsOwnPatternIsStillSearched) {
  dir_.Write("build/out.o", "o");
  dir_.Write("build/sub/build/deeper.o", "d");
  dir_.Write("build/sub/kept.o", "k");
  // The root is exempt from the pattern, but the exemption does not pass down: build/sub/build is
  // an ordinary match and is left out.
  EXPECT_EQ(ScanWith(Skipping({"build"}), dir_.Path("build")),
            (std::set<std::string>{"build/out.o", "build/sub/kept.o"}));
  // As a full path the pattern fits only the root itself, so build/sub/build is now searched and
  // deeper.o appears.
  EXPECT_EQ(ScanWith(Skipping({dir_.Path("build")}), dir_.Path("build")),
            (std::set<std::string>{"build/out.o", "build/sub/build/deeper.o", "build/sub/kept.o"}));
}

TEST_F(ScanFilterTest, TheWalkNeverOpensASkippedFolder) {
  dir_.Write("src/main.c", "m");
  for (int i = 0; i < 5; ++i) dir_.Write("node_modules/p" + std::to_string(i) + "/index.js", "i");
  dir_.Write("src/node_modules/q/index.js", "i");
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    ScopedThreads use(threads);
    std::mutex mutex;
    std::vector<std::string> opened;
    // The hook notes the name of each child folder the walk opens. It can be called from several
    // threads at once, hence the lock around the list.
    platform::ScopedOpenChildHook hook([&](const std::string& name) {
      std::lock_guard lock(mutex);
      opened.push_back(name);
    });
    EXPECT_EQ(ScanWith(Skipping({"node_modules"})), (std::set<std::string>{"src/main.c"}));
    std::lock_guard lock(mutex);
    // An empty result alone would not prove that a folder stayed closed, so the openings are
    // compared. A vector, unlike a set, would also show src being opened twice.
    EXPECT_EQ(opened, (std::vector<std::string>{"src"}));
  }
}

TEST_F(ScanFilterTest, LoadedRecordsBelowANowSkippedFolderAreDropped) {
  dir_.Write("keep/a.txt", "a");
  dir_.Write("cache/b.txt", "b");
  dir_.Write("deep/x/cache/c.txt", "c");
  FSortListT list;
  TMaskList masks = TMaskList::ForScan();
  {
    TScanRun first(list, masks, false);
    Scan(first, dir_.Root());
  }
  // All three files must be on record first, or the drop checked at the end would prove nothing.
  ASSERT_EQ(list.Count(), 3);
  // As the catalogue file gives them back: no record seen on disk yet.
  for (int i = 0; i < list.Count(); ++i) list.Nth(i)->OnDisk = false;
  {
    // The third argument makes this run merge into the records already in the list. It marks again
    // the files it meets; b.txt and c.txt still exist, but lie below skipped folders and so stay
    // unmarked.
    TScanRun merging(list, masks, true, Skipping({"cache"}));
    Scan(merging, dir_.Root());
  }
  // Must come after the merging scan: it removes the records whose OnDisk is still false, which
  // before the scan would be all of them.
  PurgeNotFoundOnDisk(list);
  EXPECT_EQ(Catalogued(list), (std::set<std::string>{"keep/a.txt"}));
}

TEST_F(ScanFilterTest, TheSizeRangeTakesItsEdgesAndNothingBeyond) {
  // The sizes lie on and right beside the limits used below, and each file is named after its
  // size.
  for (const size_t size : {0, 1, 99, 100, 200, 201})
    dir_.Write("f" + std::to_string(size), std::string(size, 'x'));
  // A max of 0 sets no upper bound, so {201, 0} takes f201 alone of these files. {100, 200}
  // includes both its edges and leaves out f99 and f201.
  const struct {
    uint64_t min, max;
    std::set<std::string> taken;
  } cases[] = {
      {0, 0, {"f0", "f1", "f99", "f100", "f200", "f201"}},  // the defaults: empty files too
      {1, 0, {"f1", "f99", "f100", "f200", "f201"}},
      {100, 200, {"f100", "f200"}},
      {0, 99, {"f0", "f1", "f99"}},
      {201, 0, {"f201"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    TScanFilters filters;
    filters.minSize = c.min;
    filters.maxSize = c.max;
    EXPECT_EQ(ScanWith(filters), c.taken);
  }
}

TEST_F(ScanFilterTest, HiddenNamesOnlyWhenAskedAndParkedNamesAndTrashNever) {
  // Both variables point into the scratch tree, so that the trash folder below the home and the
  // one below the data folder are both met by the scan.
  const ScopedEnv home("HOME", dir_.Path("home"));
  const ScopedEnv data("XDG_DATA_HOME", dir_.Path("data"));
  dir_.Write("plain.txt", "p");
  dir_.Write(".profile", "dot file");
  dir_.Write(".config/app.ini", "in a dot folder");
  dir_.Write(".Trash/files/t1", "t");
  dir_.Write("mnt/.Trash-1000/files/t2", "t");
  dir_.Write("mnt/.Trash-abc/kept", "not a trash folder's name");
  dir_.Write("home/.local/share/Trash/files/t3", "t");
  // No part of this path starts with a dot, so only the trash rule can keep the file out, even of
  // the scan without hidden names.
  dir_.Write("data/Trash/files/t4", "t");
  dir_.Write("home/.local/share/other/kept", "k");
  // A parked file whose own name is taken stays parked, and is never taken in.
  dir_.Write("d/taken.txt", "the file now under that name");
  // Since the name is taken, no scan can put this file back, and the tree stays the same for every
  // round of the loop.
  dir_.Write("d/" + PendingDeletionName("taken.txt"), "parked");
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    ScopedThreads use(threads);
    TScanFilters hidden;
    hidden.hidden = true;
    EXPECT_EQ(ScanWith({}), (std::set<std::string>{"plain.txt", "d/taken.txt"}));
    // Asking for hidden names brings in dot files and dot folders, but still none of t1 to t4 and
    // not the parked file. The home's other/kept appears only here because it lies below .local.
    EXPECT_EQ(ScanWith(hidden), (std::set<std::string>{"plain.txt", ".profile", ".config/app.ini",
                                                       "mnt/.Trash-abc/kept", "d/taken.txt",
                                                       "home/.local/share/other/kept"}));
  }
}

TEST_F(ScanFilterTest, AParkedDotFileComesBackAndIsTakenInWithHiddenNames) {
  dir_.Write("d/" + PendingDeletionName(".bashrc"), "parked");
  // The scan puts the parked file back under its own name, but that is a dot name, so the file is
  // not catalogued without the hidden option. Only the look at the disk below shows that it
  // returned.
  EXPECT_EQ(ScanWith({}), (std::set<std::string>{}));
  EXPECT_TRUE(std::ifstream(dir_.Path("d/.bashrc")).good()) << "not put back";
  dir_.Write("e/" + PendingDeletionName(".vimrc"), "parked");
  TScanFilters hidden;
  hidden.hidden = true;
  // The first file was put back by the earlier scan, the second is put back and catalogued within
  // this one.
  EXPECT_EQ(ScanWith(hidden), (std::set<std::string>{"d/.bashrc", "e/.vimrc"}));
}

TEST_F(ScanFilterTest, TheLogNamesEachSkippedFolderOnceAtLevelOne) {
  dir_.Write("a/cache/x", "x");
  dir_.Write("b/cache/y", "y");
  // The log gets a scratch folder of its own, so that the scans do not come across it.
  ScratchDir logDir;
  const std::string logPath = logDir.Path("activity.log");
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logPath, status));
  SetLogLevel(1);
  // The two roots overlap: the folders below the second are reached twice.
  {
    FSortListT list;
    TMaskList masks = TMaskList::ForScan();
    TScanRun run(list, masks, false, Skipping({"cache"}));
    Scan(run, dir_.Root());
    Scan(run, dir_.Path("a"));
    // One run serves both roots and remembers what it skipped: a/cache, met again from the second
    // root, is not counted a third time.
    EXPECT_EQ(run.SkippedFolderCount(), 2u);
  }
  SetLogLevel(0);
  // A new run skips the same folders afresh. At level 0 it must write nothing, or the search for a
  // second line below would find one.
  ScanWith(Skipping({"cache"}));
  CloseActivityLog();
  // The level is global, so it is set back to 1 rather than left at 0 for the tests that follow.
  SetLogLevel(1);
  std::ifstream in(logPath);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* folder : {"a/cache", "b/cache"}) {
    const std::string line = GetMsg(kMsgFolderSkipped) + dir_.Path(folder);
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // The search goes on one character past the first find, so any hit is a second line for the
    // same folder.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "named twice:\n" << log;
  }
}

}  // namespace
