// Tests of the directory scan: which entries become records, roots, masks, Esc and reports.
#include "catalog/walk/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"

namespace {

// Scans real files in a scratch directory and checks the catalogue, the byte total, the global
// status and what the user is told. A test builds its tree through dir_, then either calls
// ScanWith for one root with masks of its own, or fills the global Settings and passes through
// MasksFromSettings, TScanRun and ScanRoots. Records land in catalogue_, which Catalogued turns
// into names relative to the scratch root. Settings must be assigned before the masks are built
// from them.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The status is global and the Esc test leaves kUserAbort in it, which could fail a later test
    // that expects 0.
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  // Search paths, masks and drives set by one test would otherwise steer scans in the next one of
  // the same process.
  void TearDown() override { SetDefaults(Settings); }

  // The catalogued paths, relative to the scratch root.
  std::set<std::string> Catalogued() const {
    // A set makes the order of the scan irrelevant, but it also hides a path catalogued twice.
    // Tests about duplicates therefore check Count() or the byte total as well.
    std::set<std::string> names;
    for (int i = 0; i < catalogue_.Count(); ++i) {
      if (const FNodeT* node = catalogue_.Nth(i)) {
        const std::string prefix = dir_.Root() + "/";
        // rfind from position 0 matches only at the start, so this is a prefix test. A path
        // outside the scratch root keeps its full name and shows up as such in a failed
        // comparison.
        names.insert(node->FullName.rfind(prefix, 0) == 0 ? node->FullName.substr(prefix.size())
                                                          : node->FullName);
      }
    }
    return names;
  }

  // With no masks given, the list stays as ForScan made it. Records add up in catalogue_ over
  // several calls, while byteTotal_ is replaced by the total of the latest run.
  void ScanWith(const std::vector<std::string>& masks, const std::string& root) {
    TMaskList list = TMaskList::ForScan();
    for (const std::string& m : masks) list.AddMask(m);
    TScanRun run(catalogue_, list, false);
    Scan(run, root);
    byteTotal_ = run.ByteTotal();
  }

  ScratchDir dir_;
  FSortListT catalogue_;
  uint64_t byteTotal_ = 0;
};

TEST_F(ScanTest, CataloguesRegularFilesOnlyAndSkipsDotNames) {
  dir_.Write("a.txt", "aaaa");
  dir_.Write("b.dat", "bb");
  dir_.Write("sub/c.txt", "c");
  dir_.Write("Hidden File", "hidden");  // hidden and system files are files like any other
  dir_.Write(".profile", "dot file");
  dir_.Write(".cache/d.txt", "inside a dot directory");
  ASSERT_EQ(symlink(dir_.Path("a.txt").c_str(), dir_.Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Path("sub").c_str(), dir_.Path("dirlink").c_str()), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a scan that opened this
  // one could hang.
  ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0600), 0);

  // "Hidden File" has no dot in its name, so *.* has to match such names too.
  ScanWith({"*.*"}, dir_.Root());

  EXPECT_EQ(Catalogued(), (std::set<std::string>{"a.txt", "b.dat", "sub/c.txt", "Hidden File"}));
  EXPECT_EQ(byteTotal_, 4u + 2u + 1u + 6u);
  EXPECT_EQ(LastStatus, 0);
}

TEST_F(ScanTest, RecordsCarryTheFileAsFound) {
  const std::string path = dir_.Write("sub/x.gif", std::string(5000, 'g'));
  ScanWith({}, dir_.Root());
  // An assertion that ends the test, because the next line dereferences the first record.
  ASSERT_EQ(catalogue_.Count(), 1);
  const FNodeT& node = *catalogue_.Nth(0);
  EXPECT_EQ(node.FullName, path);
  EXPECT_EQ(node.DiskSize, 5000);
  EXPECT_EQ(node.CmpSize, 1);  // every GIF is compared with every other
  EXPECT_EQ(node.Crc, -1);
  EXPECT_EQ(node.ImageSig, -1);
  EXPECT_TRUE(node.OnDisk);
}

TEST_F(ScanTest, AHardLinkedFileIsCataloguedOnce) {
  dir_.Write("a/original.txt", "same file");
  dir_.MakeDir("b");
  ASSERT_EQ(link(dir_.Path("a/original.txt").c_str(), dir_.Path("b/second-name.txt").c_str()), 0);
  ScanWith({"*.*"}, dir_.Root());
  const std::set<std::string> found = Catalogued();
  ASSERT_EQ(found.size(), 1u);
  // The order in which directories are read is not fixed, so either name may be the one met first.
  EXPECT_TRUE(found.count("a/original.txt") || found.count("b/second-name.txt"));
  EXPECT_EQ(byteTotal_, 9u);
}

TEST_F(ScanTest, ThousandsOfHardLinkedFilesAreEachCataloguedOnce) {
  // Enough files for the run's record of seen files to grow and rehash what it holds.
  constexpr int kFiles = 2500;
  dir_.MakeDir("a");
  dir_.MakeDir("b");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "/f" + std::to_string(i);
    const std::string original = dir_.Path("a" + name);
    const int fd = open(original.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(link(original.c_str(), dir_.Path("b" + name).c_str()), 0);
  }
  ScanWith({}, dir_.Root());
  // There are 5000 names for 2500 files. Forgetting a seen file would push the count above 2500,
  // and mistaking one file for another would pull it below.
  EXPECT_EQ(catalogue_.Count(), kFiles);
}

TEST_F(ScanTest, AHardLinkOutsideTheMasksDoesNotHideTheOneInside) {
  dir_.Write("a/kept.txt", "same file");
  ASSERT_EQ(link(dir_.Path("a/kept.txt").c_str(), dir_.Path("a/alias.bak").c_str()), 0);
  // The upper-case mask has to match the lower-case name. If alias.bak were noted as seen before
  // the masks turned it down, kept.txt could be dropped as its duplicate.
  ScanWith({"*.TXT"}, dir_.Root());
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"a/kept.txt"}));
}

TEST_F(ScanTest, OverlappingSearchPathsCatalogueEachFileOnce) {
  dir_.Write("top.txt", "t");
  dir_.Write("inner/deep.txt", "d");
  Settings.SearchDir1.Assign(dir_.Root());
  Settings.SearchDir2.Assign(dir_.Path("inner"));
  TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue_, masks, false);
  ScanRoots(run, Settings);
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"top.txt", "inner/deep.txt"}));
  // One byte per file; cataloguing inner/deep.txt through both paths would give 3.
  EXPECT_EQ(run.ByteTotal(), 2u);
}

TEST_F(ScanTest, SearchPathThatIsNoDirectoryIsReportedAndSkipped) {
  dir_.Write("real/file.txt", "x");
  const std::string missing = dir_.Path("not-there");
  // The bad path comes first, so the file under the second one proves that the scan went on.
  Settings.SearchDir1.Assign(missing);
  Settings.SearchDir2.Assign(dir_.Path("real"));
  TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue_, masks, false);
  ::testing::internal::CaptureStderr();
  ScanRoots(run, Settings);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find(GetMsg(kMsgSearchPathSkipped) + missing), std::string::npos) << report;
  EXPECT_NE(report.find(GetMsg(kMsgNotADirectory)), std::string::npos) << report;
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"real/file.txt"}));
}

TEST_F(ScanTest, SearchPathGivenAsALinkIsFollowedAtTheRootOnly) {
  dir_.Write("tree/file.txt", "x");
  ASSERT_EQ(symlink(dir_.Path("tree").c_str(), dir_.Path("alias").c_str()), 0);
  Settings.SearchDir1.Assign(dir_.Path("alias"));
  TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue_, masks, false);
  ScanRoots(run, Settings);
  // The record is named under tree, not alias: the link is resolved before paths are built from
  // the root.
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"tree/file.txt"}));
}

TEST_F(ScanTest, SelectedDrivesReplaceTheSearchPaths) {
  dir_.Write("file.txt", "x");
  // This path holds a file, so an empty catalogue shows that it was ignored once a drive was
  // selected.
  Settings.SearchDir1.Assign(dir_.Root());
  Settings.DriveSelected[25] = 1;  // Z: has no file system here: nothing to scan
  TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue_, masks, false);
  ScanRoots(run, Settings);
  EXPECT_EQ(catalogue_.Count(), 0);
  EXPECT_EQ(LastStatus, 0);
}

TEST_F(ScanTest, MasksFromTheSettingsChooseTheFiles) {
  dir_.Write("keep.txt", "1");
  dir_.Write("drop.bak", "22");
  dir_.Write("README", "333");
  Settings.Masks[0].Assign("*.*");
  Settings.Masks[5].Assign("~*.BAK");
  TMaskList masks = MasksFromSettings(Settings);
  // Slots 1 to 4 lie unused between the two masks and add nothing to the list.
  EXPECT_EQ(masks.Count(), 2);
  TScanRun run(catalogue_, masks, false);
  Scan(run, dir_.Root());
  // drop.bak matches *.* as well, yet the mask starting with ~ excludes it.
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"keep.txt", "README"}));
  EXPECT_EQ(run.ByteTotal(), 4u);  // only files that passed the masks count
}

TEST_F(ScanTest, LookingIntoArchivesStillCataloguesTheArchiveItself) {
  dir_.Write("pack.zip", "PK not really");
  Settings.LookInArchives = 1;
  ScanWith({"*.*"}, dir_.Root());
  EXPECT_EQ(Catalogued(), (std::set<std::string>{"pack.zip"}));
  EXPECT_EQ(byteTotal_, 13u);
}

TEST_F(ScanTest, PseudoFileSystemsAreNeverEntered) {
  ScanWith({}, "/proc/self");
  EXPECT_EQ(catalogue_.Count(), 0);
}

TEST_F(ScanTest, EscStopsTheScanWithANoticePerLevelLeft) {
  for (int i = 0; i < 5; ++i) dir_.Write("one/two/f" + std::to_string(i), "x");
  // One tick per entry, as counted below, with one thread; with more, the walk also ticks
  // while it waits for a worker (scan_threads_test.cpp).
  ScopedThreads oneThread(1);
  FakeQuestions questions;
  // Ticks: root entry "one", entry "two", entry f*, AddFile of it, next entry ...
  FakeTicker ticker(5);
  ScopedBusyWindow busy(ticker);
  ScanWith({}, dir_.Root());
  EXPECT_EQ(LastStatus, status::kUserAbort);
  // Ticks 1 to 4 cover "one", "two", the first file and its adding. Tick 5, at the second file,
  // answers Esc, so one of the five files is in.
  EXPECT_EQ(catalogue_.Count(), 1);
  ASSERT_EQ(questions.notices.size(), 3u);  // two, one and the root
  EXPECT_EQ(questions.notices[0], GetMsg(kMsgSearchStopped) + "|" + GetMsg(kMsgSearchStoppedText));

  // Further roots of the same run stop at their first entry.
  dir_.Write("other/g", "y");
  const int ticksBefore = ticker.ticks;
  TMaskList none = TMaskList::ForScan();
  TScanRun run(catalogue_, none, false);
  Scan(run, dir_.Path("other"));
  EXPECT_EQ(ticker.ticks, ticksBefore + 1);
  EXPECT_EQ(catalogue_.Count(), 1);
  // Only the level of "other" itself had been entered, which adds one notice to the earlier three.
  EXPECT_EQ(questions.notices.size(), 4u);
}

TEST_F(ScanTest, ProgressLineShowsEachFileWhenSwitchedOn) {
  const std::string path = dir_.Write("p.txt", "12345");
  FakeProgressLine line;
  ScanWith({}, dir_.Root());
  EXPECT_TRUE(line.texts.empty());

  Settings.ShowProgress = 1;
  FSortListT again;
  TMaskList masks = TMaskList::ForScan();
  TScanRun run(again, masks, false);
  Scan(run, dir_.Root());
  ASSERT_EQ(line.texts.size(), 1u);
  EXPECT_EQ(line.texts[0], GetMsg(kMsgScanning) + path + " 5");
  EXPECT_EQ(line.kinds[0], ProgressKind::Found);
}

TEST_F(ScanTest, EveryFileFoundIsLoggedAtLevelThree) {
  const std::string path = dir_.Write("tree/found.txt", "f");
  // The log lives outside the scanned tree, so it cannot be found as a file itself.
  ScratchDir logDir;
  const std::string logPath = logDir.Path("activity.log");
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logPath, status));
  SetLogLevel(3);
  ScanWith({}, dir_.Path("tree"));
  SetLogLevel(2);
  ScanWith({}, dir_.Path("tree"));
  // Closed before it is read back, so that the file holds everything logged.
  CloseActivityLog();
  SetLogLevel(1);
  std::ifstream in(logPath);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = GetMsg(kMsgFoundLog) + path;
  const size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  // The search resumes just past the first hit, so a second line from the level 2 scan would be
  // found. Had there been no first hit, npos + 1 wraps to 0 and only the check above fails.
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged at level 2 too:\n" << log;
}

}  // namespace
