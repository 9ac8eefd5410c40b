// Tests of the printing mode: a run without any screen, its filters, byte checks and
// methods, the files it skips, and the answer that tells a script whether the search
// completed (the printed forms have a file of their own).
#include "app/print_mode.h"
#include "app/switches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/app_fixture.h"
#include "app/search_hook.h"
#include "app/search_run.h"
#include "app/switches.h"
#include "catalog/records/catalogue_file.h"
#include "catalog/records/fnode.h"
#include "catalog/sign/crc_forge.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/file.h"
#include "ui/term/display.h"

#include "app/print_mode_fixture.h"

namespace app {
namespace {

namespace fs = std::filesystem;

using testing::PrintModeTest;

TEST_F(PrintModeTest, NoSearchPathIsReportedOnStandardErrorAndNothingIsWritten) {
  Settings.SearchDir1.Assign("");
  Settings.CatalogueMode = 2;
  SetCommandLine({"/P"});
  InstallSearchRun();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RunSearchHook());  // the printing mode's exit code is then 1
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetMsg(kMsgNothingToSearch) + "\n");
  EXPECT_EQ(cout_.str(), "");
  EXPECT_FALSE(fs::exists(scratch_.Path() + "GEMELLIX.STM"));
  RunSearchHook = [] { return false; };
}

TEST_F(PrintModeTest, PrintsTheGroupsLargerFirstAndNothingElse) {
  Write("a/small.txt", "tiny");
  Write("b/small.txt", "tiny");
  Write("c/big.bin", "a larger file");
  Write("d/big.bin", "a larger file");
  Write("e/alone.txt", "on its own");
  ASSERT_EQ(ui::TheDisplay(), nullptr);
  std::ostringstream out;
  EXPECT_TRUE(RunPrintMode(out, err_));
  EXPECT_EQ(out.str(), tree_ + "/c/big.bin\n" + tree_ + "/d/big.bin\n\n" + tree_ +
                           "/a/small.txt\n" + tree_ + "/b/small.txt\n");
  // No closing line and no busy window: standard output carries the groups only.
  EXPECT_EQ(cout_.str(), "");
  EXPECT_EQ(BusyWindow, nullptr);
}

// Each filter, set in the settings or given on the command line for the run, leaves the
// same files out of the groups.
TEST_F(PrintModeTest, EachFilterOptionGivesTheGroupsItsSettingGives) {
  Write("src/a.js", "the same script");
  Write("lib/a.js", "the same script");
  Write("node_modules/x/a.js", "the same script");
  Write("app/node_modules/a.js", "the same script");
  Write("backup/old/a.js", "the same script");
  Write("e1", "");
  Write("e2", "");
  Write("big1", std::string(3000, 'b'));
  Write("big2", std::string(3000, 'b'));
  Write(".hidden/a.js", "the same script");
  Write("d/.dot.js", "the same script");
  const std::string lib = tree_ + "/lib/a.js\n";
  const std::string src = tree_ + "/src/a.js\n";
  const std::string big = tree_ + "/big1\n" + tree_ + "/big2\n\n";
  const std::string empty = "\n" + tree_ + "/e1\n" + tree_ + "/e2\n";
  const std::string skipped = tree_ + "/app/node_modules/a.js\n" + tree_ + "/backup/old/a.js\n";
  const std::string inNodeModules = tree_ + "/node_modules/x/a.js\n";
  const struct {
    const char* what;
    std::vector<std::string> words;
    std::function<void(TSettings&)> setting;
    std::string groups;
  } cases[] = {
      {"no filter", {}, [](TSettings&) {}, big + skipped + lib + inNodeModules + src + empty},
      {"folders to skip",
       {"--skip=node_modules", "--skip=" + tree_ + "/backup"},
       [this](TSettings& s) {
         s.SkipFolders[0].Assign("node_modules");
         s.SkipFolders[1].Assign(tree_ + "/backup");
       },
       big + lib + src + empty},
      {"smallest size",
       {"--min-size=1"},
       [](TSettings& s) { s.MinFileSize = 1; },
       big + skipped + lib + inNodeModules + src},
      {"largest size",
       {"--max-size=2k"},
       [](TSettings& s) { s.MaxFileSize = 2048; },
       skipped + lib + inNodeModules + src + empty},
      {"hidden names",
       {"--hidden"},
       [](TSettings& s) { s.IncludeHidden = 1; },
       big + tree_ + "/.hidden/a.js\n" + skipped + tree_ + "/d/.dot.js\n" + lib + inNodeModules +
           src + empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TSettings base = Settings;
    c.setting(Settings);
    std::ostringstream fromSettings;
    EXPECT_TRUE(RunPrintMode(fromSettings, err_));
    Settings = base;
    SetCommandLine(c.words);
    ASSERT_EQ(ApplySwitches(Settings), SwitchResult::Run);
    std::ostringstream fromOptions;
    EXPECT_TRUE(RunPrintMode(fromOptions, err_));
    Settings = base;
    EXPECT_EQ(fromSettings.str(), c.groups);
    EXPECT_EQ(fromOptions.str(), c.groups);
  }
}

TEST_F(PrintModeTest, AnArchiveMemberIsPrintedOnlyWithPlainFilesOfItsOwnBytes) {
  // A member whose listed CRC a plain file shares by construction, with other bytes, and a
  // member that is a true copy of a plain file.
  const std::string inZip = WithTail("ABCD", 0x12345678u);
  const std::string forged = WithTail("WXYZ", SolveTail("WXYZ", Crc32(inZip)));
  Write("forged.bin", forged);
  Write("photo.jpg", "JPEG photo bytes");
  const std::string src = scratch_.Path() + "src";
  fs::create_directories(src);
  std::ofstream(src + "/forged.bin", std::ios::binary) << inZip;
  std::ofstream(src + "/photo.jpg", std::ios::binary) << "JPEG photo bytes";
  ASSERT_EQ(
      std::system(
          ("cd '" + src + "' && zip -q '" + tree_ + "/backup.zip' forged.bin photo.jpg").c_str()),
      0);
  Settings.LookInArchives = 1;
  std::ostringstream out;
  EXPECT_TRUE(RunPrintMode(out, err_)) << err_.str();
  EXPECT_EQ(out.str(), tree_ + "/photo.jpg\n" + tree_ + "/backup.zip>>photo.jpg\n");
}

TEST_F(PrintModeTest, AMemberWhoseNameTheListingCannotGiveIsNamedAsSkippedAndTheRunFails) {
  Write("copy", "newline");
  const std::string src = scratch_.Path() + "src";
  fs::create_directories(src);
  std::ofstream(src + "/n\nl", std::ios::binary) << "newline";
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q '" + tree_ + "/odd.zip' 'n\nl'").c_str()), 0);
  Settings.LookInArchives = 1;
  std::ostringstream out;
  EXPECT_FALSE(RunPrintMode(out, err_));
  // Never printed as a copy under the name the listing shows.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err_.str(), GetMsg(kMsgSkippedNoExactName) + tree_ + "/odd.zip>>n^Jl\n");
}

TEST_F(PrintModeTest, FilesOfOneSizeAndCrcSplitByTheirBytesAlikeOnAnyNumberOfThreads) {
  // Groups of one size and one CRC each that hold several sets of different bytes: small
  // files with archive members among them, and large files that differ only beyond the
  // first pieces read. The third copy of `same` cannot be opened; `lone` has one plain
  // copy and one in the archive; the members of `other` bytes match no plain file.
  const std::string same = WithTail("ABCD", 0x12345678u);
  const std::string forged = WithTail("WXYZ", SolveTail("WXYZ", Crc32(same)));
  const std::string lone = WithTail("QRST", SolveTail("QRST", Crc32(same)));
  const std::string other = WithTail("EFGH", SolveTail("EFGH", Crc32(same)));
  std::string body(700 * 1024, 'b');
  const std::string large = WithTail(body, 0);
  body[600 * 1024] = 'c';
  const std::string largeForged = WithTail(body, SolveTail(body, Crc32(large)));
  ASSERT_EQ(Crc32(forged), Crc32(same));
  ASSERT_EQ(Crc32(largeForged), Crc32(large));
  Write("a/1", forged);
  Write("a/2", same);
  Write("a/3", lone);
  Write("b/1", same);
  Write("b/2", forged);
  Write("b/locked", same);
  Write("c/1", large);
  Write("c/2", largeForged);
  Write("c/3", large);
  Write("d/1", largeForged);
  const std::string src = scratch_.Path() + "src";
  fs::create_directories(src);
  for (const auto& [name, bytes] :
       {std::pair{"p", forged}, {"q", lone}, {"r", other}, {"s", other}}) {
    std::ofstream(src + "/" + name, std::ios::binary) << bytes;
  }
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q '" + tree_ + "/z.zip' p q r s").c_str()), 0);
  Settings.LookInArchives = 1;
  const std::string t = tree_ + "/";
  const std::string expected = t + "c/1\n" + t + "c/3\n\n" + t + "c/2\n" + t + "d/1\n\n" + t +
                               "a/1\n" + t + "b/2\n" + t + "z.zip>>p\n\n" + t + "a/2\n" + t +
                               "b/1\n\n" + t + "a/3\n" + t + "z.zip>>q\n\n" + t + "z.zip>>r\n" + t +
                               "z.zip>>s\n";
  for (const char* threads : {"1", "2", "8"}) {
    setenv("GEMELLIX_THREADS", threads, 1);
    platform::IoFaults faults;
    faults.openErrno = EACCES;
    faults.onlyName = "locked";
    std::ostringstream out;
    std::ostringstream err;
    {
      platform::ScopedIoFaults installed(faults);
      EXPECT_FALSE(RunPrintMode(out, err)) << threads;
    }
    EXPECT_EQ(out.str(), expected) << threads << " threads";
    EXPECT_EQ(err.str(), GetMsg(kMsgSkippedUnreadable) + tree_ + "/b/locked\n")
        << threads << " threads";
  }
  unsetenv("GEMELLIX_THREADS");
}

// The byte check takes what the signature pass found reading the files of one size side
// by side: one CRC for all, bytes that differ only in the last piece, only in the first,
// or five files of which three are alike; every file is read once, on any thread count.
TEST_F(PrintModeTest, TheByteCheckSharesTheSignaturePassReadOnAnyNumberOfThreads) {
  const size_t piece = size_t{128} << 10;
  std::string body(3 * piece + 1000, 'm');
  const std::string original = WithTail(body, 7);
  std::string lastOnly = body;
  lastOnly[body.size() - 10] = 'n';  // in the last piece
  std::string firstOnly = body;
  firstOnly[0] = 'n';
  const std::string small = WithTail(std::string(3000, 's'), 9);
  auto forge = [](std::string bytes, const std::string& like) {
    return WithTail(bytes, SolveTail(bytes, Crc32(like)));
  };
  struct Case {
    const char* what;
    std::vector<std::string> files;  // written as f0, f1, ... in one folder
    std::vector<std::vector<int>> groups;
  };
  const Case cases[] = {
      {"differ in the last piece",
       {original, forge(lastOnly, original), original, forge(lastOnly, original)},
       {{0, 2}, {1, 3}}},
      {"differ in the first piece",
       {forge(firstOnly, original), original, forge(firstOnly, original), original},
       {{0, 2}, {1, 3}}},
      {"three of five alike",
       {small, forge(std::string(3000, 't'), small), small, forge(std::string(3000, 'u'), small),
        small},
       {{0, 2, 4}}},
  };
  Settings.CatalogueMode = 0;  // every signature comes from this run's reading
  for (const Case& c : cases) {
    fs::remove_all(tree_);
    int64_t total = 0;
    int64_t smallest = INT64_MAX;
    for (size_t i = 0; i < c.files.size(); ++i) {
      Write("d/f" + std::to_string(i), c.files[i]);
      total += static_cast<int64_t>(c.files[i].size());
      smallest = std::min(smallest, static_cast<int64_t>(c.files[i].size()));
    }
    std::string expected;
    for (const auto& group : c.groups) {
      if (!expected.empty()) expected += "\n";
      for (const int f : group) expected += tree_ + "/d/f" + std::to_string(f) + "\n";
    }
    for (const char* threads : {"1", "8"}) {
      setenv("GEMELLIX_THREADS", threads, 1);
      std::atomic<int64_t> bytesRead{0};
      platform::IoFaults counting;
      counting.bytesRead = &bytesRead;
      std::ostringstream out;
      std::ostringstream err;
      {
        platform::ScopedIoFaults installed(counting);
        EXPECT_TRUE(RunPrintMode(out, err)) << c.what << ", " << threads << " threads";
      }
      EXPECT_EQ(out.str(), expected) << c.what << ", " << threads << " threads";
      // Each file read once; beyond them only a few bytes of the system's own tables.
      EXPECT_GE(bytesRead.load(), total) << c.what << ", " << threads << " threads";
      EXPECT_LT(bytesRead.load(), total + smallest)
          << c.what << ", " << threads << " threads: a file read twice";
    }
  }
  unsetenv("GEMELLIX_THREADS");
}

// Without a catalogue file to fill (modes 0 and 1), a file of more than 64 KiB whose first
// and last blocks match no other file of its size is not read beyond them; one that
// differs only in the middle is read whole. Mode 2 stores every CRC: all are read whole.
TEST_F(PrintModeTest, AFileWhoseEndBlocksMatchNoOtherIsReadNoFurtherWithoutACatalogueToFill) {
  const size_t size = 300 * 1024;
  const int64_t block = 4096;
  std::string same(size, 'q');
  std::string firstDiffers = same;
  firstDiffers[10] = 'r';
  std::string lastDiffers = same;
  lastDiffers[size - 10] = 'r';
  std::string middleDiffers = same;
  middleDiffers[size / 2] = 'r';
  Write("a/1", same);
  Write("a/2", firstDiffers);
  Write("b/1", same);
  Write("b/2", lastDiffers);
  Write("c/1", middleDiffers);
  const std::string expected = tree_ + "/a/1\n" + tree_ + "/b/1\n";
  const auto whole = static_cast<int64_t>(size);
  struct Case {
    int mode;
    int64_t least;  // bytes read at least, and less than that plus a block
  };
  // Five files sampled (two blocks each); three of them (same twice, middleDiffers) whole.
  const Case cases[] = {
      {0, 5 * 2 * block + 3 * whole}, {1, 5 * 2 * block + 3 * whole}, {2, 5 * whole}};
  for (const Case& c : cases) {
    Settings.CatalogueMode = static_cast<uint8_t>(c.mode);
    fs::remove(Settings.CatalogueFile.Str());
    for (const char* threads : {"1", "8"}) {
      setenv("GEMELLIX_THREADS", threads, 1);
      std::atomic<int64_t> bytesRead{0};
      platform::IoFaults counting;
      counting.bytesRead = &bytesRead;
      std::ostringstream out;
      std::ostringstream err;
      {
        platform::ScopedIoFaults installed(counting);
        EXPECT_TRUE(RunPrintMode(out, err)) << "mode " << c.mode << ", " << threads << " threads";
      }
      EXPECT_EQ(out.str(), expected) << "mode " << c.mode << ", " << threads << " threads";
      EXPECT_GE(bytesRead.load(), c.least) << "mode " << c.mode << ", " << threads << " threads";
      EXPECT_LT(bytesRead.load(), c.least + block)
          << "mode " << c.mode << ", " << threads << " threads";
      fs::remove(Settings.CatalogueFile.Str());
    }
  }
  unsetenv("GEMELLIX_THREADS");
}

TEST_F(PrintModeTest, NameAndSizeGroupsArePrintedAsTheirMethodFormedThem) {
  // Files of one name and files of one size, all of other bytes: no content group.
  Write("a/notes.txt", "first notes");
  Write("b/NOTES.TXT", "other notes, longer");
  Write("c/one.bin", "12345");
  Write("d/two.bin", "abcde");
  const std::string t = tree_ + "/";
  const struct {
    const char* method;
    std::string printed;
    const char* key;
  } cases[] = {
      {"/M0", t + "a/notes.txt\n" + t + "b/NOTES.TXT\n", "\"method\": \"name\""},
      {"/M1", t + "c/one.bin\n" + t + "d/two.bin\n", "\"method\": \"size\""},
      {"/M2", "", nullptr},
  };
  for (const auto& c : cases) {
    for (const char* format : {"/P", "/PJ"}) {
      SetCommandLine({format, c.method});
      ASSERT_EQ(ApplySwitches(Settings), SwitchResult::Run);
      std::ostringstream out;
      EXPECT_TRUE(RunPrintMode(out, err_)) << err_.str();
      if (format == std::string("/P")) {
        EXPECT_EQ(out.str(), c.printed) << c.method;
      } else if (c.key != nullptr) {
        EXPECT_NE(out.str().find(c.key), std::string::npos) << c.method << out.str();
      }
    }
  }
}

TEST_F(PrintModeTest, GifsOfDifferentSizesAreNoSizeGroupEvenFromTheCatalogueFile) {
  Write("a/small.gif", "GIF89a small");
  Write("b/large.gif", "GIF89a a larger picture");
  Write("c/same.gif", "GIF89a same");
  Write("d/same.gif", "GIF89a SAME");
  const std::string t = tree_ + "/";
  SetCommandLine({"/P", "/M1"});
  ASSERT_EQ(ApplySwitches(Settings), SwitchResult::Run);
  for (int run = 0; run < 2; ++run) {
    std::ostringstream out;
    EXPECT_TRUE(RunPrintMode(out, err_)) << err_.str();
    EXPECT_EQ(out.str(), t + "c/same.gif\n" + t + "d/same.gif\n") << "run " << run;
  }
}

TEST_F(PrintModeTest, AFileThatFailsToReadInTheByteCheckIsNamedAndTheRunFails) {
  // The catalogue file the first run writes holds every signature, so that the byte check
  // is the first to read the files in the second run. Wherever the file that fails to read
  // stands in its group, the others are still printed.
  const std::string t = tree_ + "/";
  for (const char* dir : {"a", "b", "c"}) {
    SCOPED_TRACE(dir);
    fs::remove_all(tree_);
    fs::remove(Settings.CatalogueFile.Str());
    for (const char* other : {"a", "b", "c"}) {
      Write(std::string(other) + (other == std::string(dir) ? "/bad" : "/good"), "same");
    }
    std::ostringstream first;
    ASSERT_TRUE(RunPrintMode(first, err_)) << err_.str();
    platform::IoFaults faults;
    faults.readErrno = EIO;
    faults.onlyName = "bad";
    std::ostringstream out;
    std::ostringstream err;
    {
      platform::ScopedIoFaults installed(faults);
      EXPECT_FALSE(RunPrintMode(out, err));
    }
    std::string expected;
    for (const char* other : {"a", "b", "c"}) {
      if (other != std::string(dir)) expected += t + other + "/good\n";
    }
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), GetMsg(kMsgSkippedUnreadable) + t + dir + "/bad\n");
  }
}

TEST_F(PrintModeTest, NoDuplicatesIsACompletedSearchThatPrintsNothing) {
  Write("one.txt", "1");
  Write("two.txt", "22");
  std::ostringstream out;
  EXPECT_TRUE(RunPrintMode(out, err_));
  EXPECT_EQ(out.str(), "");
}

TEST_F(PrintModeTest, ADamagedCatalogueFileMeansTheSearchDidNotComplete) {
  Write("a/x", "same");
  Write("b/x", "same");
  std::ofstream(scratch_.Path() + "GEMELLIX.STM", std::ios::binary) << "damaged bytes";
  std::ostringstream out;
  EXPECT_FALSE(RunPrintMode(out, err_));
  // Without a screen the report went to standard error, not to the output.
  EXPECT_EQ(cout_.str(), "");
}

TEST_F(PrintModeTest, AMissingSecondSearchPathIsSkipped) {
  Write("a/x", "same");
  Write("b/x", "same");
  // A second search path that does not exist is reported and skipped; the first is searched.
  Settings.SearchDir2.Assign(scratch_.Path() + "no-such-folder");
  std::ostringstream out;
  RunPrintMode(out, err_);
  EXPECT_EQ(out.str(), tree_ + "/a/x\n" + tree_ + "/b/x\n");
}

TEST_F(PrintModeTest, EverySkippedFileIsNamedOnStandardErrorAndTheRunFails) {
  Write("a/x", "same");
  Write("b/x", "same");
  Write("c/locked", "same");  // a file of a size that must be read, but cannot be
  Write("locked/y", "same");  // in a folder that cannot be listed
  Write("locked/z/w", "same");
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(scratch_.Path() + "run.log", status));
  SetLogLevel(1);
  std::ostringstream out;
  bool completed = true;
  {
    platform::IoFaults faults;
    faults.dirOpenErrno = EACCES;
    faults.openErrno = EACCES;
    faults.onlyName = "locked";
    platform::ScopedIoFaults installed(faults);
    completed = RunPrintMode(out, err_);
  }
  CloseActivityLog();
  SetLogLevel(0);
  EXPECT_FALSE(completed);
  EXPECT_EQ(out.str(), tree_ + "/a/x\n" + tree_ + "/b/x\n");
  EXPECT_EQ(err_.str(), GetMsg(kMsgSkippedUnreadable) + tree_ + "/locked\n" +
                            GetMsg(kMsgSkippedUnreadable) + tree_ + "/c/locked\n");

  std::ifstream in(scratch_.Path() + "run.log");
  std::vector<std::string> log;
  for (std::string line; std::getline(in, line);) log.push_back(line.substr(20));
  const std::vector<std::string> expected = {GetMsg(kMsgSkippedTotal) + "2",
                                             GetMsg(kMsgSkippedUnreadable) + "2"};
  const auto at = std::search(log.begin(), log.end(), expected.begin(), expected.end());
  EXPECT_NE(at, log.end()) << "no account of the skipped files in the log";
  // Nothing skipped: nothing said, and the run succeeds.
  std::ostringstream again;
  std::ostringstream quiet;
  EXPECT_TRUE(RunPrintMode(again, quiet));
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace app
