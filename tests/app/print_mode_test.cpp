// Tests of the printing mode: the printed form of the groups, a run without any screen,
// and the answer that tells a script whether the search completed.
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

namespace app {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<FNodeT> Rec(const std::string& dir, const std::string& name) {
  return FNodeT::Make(dir, name, 10, TimeStamp{150000, 0}, false, false, 1, 0);
}

TEST(PrintGroupsTest, OnePathALineAndAnEmptyLineBetweenGroups) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> records;  // empty dir: a separator
    std::string printed;
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"one group", {{"/a", "x"}, {"/b", "x"}}, "/a/x\n/b/x\n"},
      {"two groups",
       {{"/a", "x"}, {"/b", "x"}, {"", ""}, {"/c", "y y"}, {"/d", "y y"}, {"/e", "y y"}},
       "/a/x\n/b/x\n\n/c/y y\n/d/y y\n/e/y y\n"},
      {"a newline in a name",
       {{"/a", "evil\n/etc/passwd"}, {"/b", "x"}},
       "/a/evil\\n/etc/passwd\n/b/x\n"},
      {"a backslash, escape, DEL and C1 control in names",
       {{"/a", "b\\n"}, {"/b", "\x1b[2J\x7f\xc2\x9b"}, {"/c", "caf\xc3\xa9 \xff"}},
       "/a/b\\\\n\n/b/\\x1b[2J\\x7f\\xc2\\x9b\n/c/caf\xc3\xa9 \xff\n"},
      {"separators before, after and in a row",
       {{"", ""}, {"/a", "x"}, {"/b", "x"}, {"", ""}, {"", ""}, {"/c", "y"}, {"/d", "y"}, {"", ""}},
       "/a/x\n/b/x\n\n/c/y\n/d/y\n"},
  };
  for (const Case& c : cases) {
    FSortListT list;
    for (const auto& [dir, name] : c.records)
      list.Append(dir.empty() ? FNodeT::MakeSeparator() : Rec(dir, name));
    std::ostringstream out;
    PrintGroups(list, out);
    EXPECT_EQ(out.str(), c.printed) << c.what;
  }
}

TEST(PrintGroupsTest, NulAndJsonFormatsNameEveryFileLosslessly) {
  FSortListT list;
  list.Append(Rec("/a", "new\nline \"q\" \\"));
  list.Append(Rec("/b", "latin1 \xe9\x1b \xe2\x82"));
  list.Append(FNodeT::MakeSeparator());
  list.Append(Rec("/c", "x"));
  list.Append(Rec("/d", "x"));
  std::ostringstream nul;
  PrintGroups(list, nul, PrintFormat::Nul, 1);
  EXPECT_EQ(
      nul.str(),
      std::string("/a/new\nline \"q\" \\\0/b/latin1 \xe9\x1b \xe2\x82\0\0/c/x\0/d/x\0\0", 46));
  std::ostringstream json;
  PrintGroups(list, json, PrintFormat::Json, 1);
  const std::string objects = json.str();
  const std::string first = objects.substr(0, objects.find('\n'));
  EXPECT_NE(first.find("\"method\": \"size\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"paths\": [\"/a/new\\nline \\\"q\\\" \\\\\", \"/b/latin1 \\udce9\\u001b "
                       "\\udce2\\udc82\"]}"),
            std::string::npos)
      << first;
  EXPECT_EQ(std::count(objects.begin(), objects.end(), '\n'), 2);
}

// A member of the archive at `archive`, as the archive's listing makes it.
std::unique_ptr<FNodeT> MemberRec(const std::string& archive, const std::string& name) {
  auto node = FNodeT::Make("/", "member", 10, TimeStamp{150000, 0}, false, false, 1, 5);
  node->FullName = archive + ">>" + name;
  node->Member = true;
  node->Archive = ArchiveRef::Make({archive, 100, 0});
  return node;
}

TEST(PrintGroupsTest, AMemberAndAPlainFileOfTheSameNameAreToldApartInEveryFormat) {
  // The plain file /t/w.zip>>m, member m of /t/w.zip, and a plain copy; then a group of a
  // member with a single plain file, which leaves the NUL form with one file only.
  FSortListT list;
  list.Append(Rec("/t", "w.zip>>m"));
  list.Append(MemberRec("/t/w.zip", "m"));
  list.Append(Rec("/t", "copy"));
  list.Append(FNodeT::MakeSeparator());
  list.Append(Rec("/u", "x"));
  list.Append(MemberRec("/u/a.zip", "x"));
  std::ostringstream lines;
  PrintGroups(list, lines);
  EXPECT_EQ(lines.str(), "/t/w.zip\\x3e\\x3em\n/t/w.zip>>m\n/t/copy\n\n/u/x\n/u/a.zip>>x\n");
  std::ostringstream nul;
  PrintGroups(list, nul, PrintFormat::Nul);
  EXPECT_EQ(nul.str(), std::string("/t/w.zip>>m\0/t/copy\0\0", 21));
  std::ostringstream json;
  PrintGroups(list, json, PrintFormat::Json);
  EXPECT_NE(
      json.str().find(
          "\"paths\": [\"/t/w.zip>>m\", {\"path\": \"/t/w.zip>>m\", \"archive\": \"/t/w.zip\", "
          "\"member\": \"m\"}, \"/t/copy\"]}\n"),
      std::string::npos)
      << json.str();
  EXPECT_NE(
      json.str().find(
          "[\"/u/x\", {\"path\": \"/u/a.zip>>x\", \"archive\": \"/u/a.zip\", \"member\": \"x\"}]}"),
      std::string::npos)
      << json.str();
}

TEST(PrintGroupsTest, OnlyTheMarkOfAMemberIsAnUnescapedPairOfGreaterThanSigns) {
  struct Case {
    const char* what;
    std::unique_ptr<FNodeT> node;
    std::string printed;
  };
  Case cases[] = {
      {"a lone '>' in a plain name", Rec("/a", "x>y>"), "/a/x>y>"},
      {"a run of three", Rec("/a", "x>>>y"), "/a/x\\x3e\\x3e\\x3ey"},
      {"'>>' in a member's name", MemberRec("/a/w.zip", "d>>e"), "/a/w.zip>>d\\x3e\\x3ee"},
      {"a member name that starts with '>'", MemberRec("/a/w.zip", ">e>"), "/a/w.zip>>\\x3ee>"},
      {"an archive whose path ends with '>'", MemberRec("/a/w.zip>", "e"), "/a/w.zip\\x3e>>e"},
      {"an archive in a folder with '>>'", MemberRec("/a>>b/w.zip", "e"), "/a\\x3e\\x3eb/w.zip>>e"},
  };
  for (Case& c : cases) {
    FSortListT list;
    list.Append(std::move(c.node));
    list.Append(Rec("/z", "copy"));
    std::ostringstream out;
    PrintGroups(list, out);
    EXPECT_EQ(out.str(), c.printed + "\n/z/copy\n") << c.what;
  }
}

// Standard output that takes `room` bytes and then fails, as a closed pipe does.
class ClosingOutput : public std::streambuf {
 public:
  explicit ClosingOutput(size_t room) : room_(room) {}
  std::string taken;

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const auto n = static_cast<size_t>(size);
    if (n > room_) return 0;
    taken.append(data, n);
    room_ -= n;
    return size;
  }
  int overflow(int) override { return traits_type::eof(); }

 private:
  size_t room_;
};

TEST(PrintGroupsTest, StopsAtAFailedWriteHavingWrittenOnlyWholeGroups) {
  // Enough groups of long paths for several large pieces of output.
  FSortListT list;
  const std::string longDir = "/" + std::string(200, 'd');
  for (int g = 0; g < 12000; ++g) {
    if (g > 0) list.Append(FNodeT::MakeSeparator());
    for (int k = 0; k < 1 + g % 3; ++k)
      list.Append(Rec(longDir + std::to_string(k), "g" + std::to_string(g)));
  }
  ClosingOutput closing(3 << 20);
  std::ostream out(&closing);
  EXPECT_FALSE(PrintGroups(list, out));
  ASSERT_FALSE(closing.taken.empty());
  EXPECT_LT(closing.taken.size(), size_t{3} << 20);
  // What was written ends with a whole group: its last line, no separator after it.
  EXPECT_EQ(closing.taken.back(), '\n');
  EXPECT_NE(closing.taken.substr(closing.taken.size() - 2), "\n\n");
  const size_t lastGroup = closing.taken.rfind("\n\n") + 2;
  const std::string last = closing.taken.substr(lastGroup);
  const std::string name = last.substr(last.rfind('/') + 1, last.find('\n') - last.rfind('/') - 1);
  const int g = std::stoi(name.substr(1));
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1 + g % 3) << "group " << g << " is cut";

  std::ostringstream whole;
  EXPECT_TRUE(PrintGroups(list, whole));
}

class PrintModeTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    SetScreenPort(nullptr);  // the printing mode has no screen at all
    SetDefaults(Settings);
    Settings.SearchDir1.Assign(tree_);
    Settings.CatalogueFile.Assign(scratch_.Path() + "GEMELLIX.STM");
    fs::create_directories(tree_);
    oldCout_ = std::cout.rdbuf(cout_.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(oldCout_);
    SetCommandLine(std::vector<std::string>{});
    SetDefaults(Settings);
    CatalogueTest::TearDown();
  }
  void Write(const std::string& relative, const std::string& contents) {
    const fs::path path = fs::path(tree_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  const std::string tree_ = scratch_.Path() + "tree";
  std::ostringstream cout_;
  std::ostringstream err_;
  std::streambuf* oldCout_ = nullptr;
};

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

TEST_F(PrintModeTest, APlainFileNamedLikeAMemberIsToldApartInEveryFormatRunAfterRun) {
  // The plain file "w.zip>>m" and member m of w.zip, both copies of the plain file "copy".
  const std::string bytes = "the only other copy";
  Write("w.zip>>m", bytes);
  Write("copy", bytes);
  const std::string src = scratch_.Path() + "src";
  fs::create_directories(src);
  std::ofstream(src + "/m", std::ios::binary) << bytes;
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q '" + tree_ + "/w.zip' m").c_str()), 0);
  Settings.LookInArchives = 1;
  const std::string t = tree_ + "/";
  const std::string lines = t + "copy\n" + t + "w.zip\\x3e\\x3em\n" + t + "w.zip>>m\n";
  const std::string nul = t + "copy" + '\0' + t + "w.zip>>m" + '\0' + '\0';
  const std::string json = "\"paths\": [\"" + t + "copy\", \"" + t + "w.zip>>m\", {\"path\": \"" +
                           t + "w.zip>>m\", \"archive\": \"" + t +
                           "w.zip\", \"member\": \"m\"}]}\n";
  // The second and third runs take the files from the catalogue file the first one wrote.
  for (int run = 0; run < 3; ++run) {
    for (const char* format : {"/P", "/P0", "/PJ"}) {
      SetCommandLine({format});
      std::ostringstream out;
      EXPECT_TRUE(RunPrintMode(out, err_)) << err_.str();
      const std::string printed = out.str();
      if (format == std::string("/P")) {
        EXPECT_EQ(printed, lines) << "run " << run;
      } else if (format == std::string("/P0")) {
        EXPECT_EQ(printed, nul) << "run " << run;
      } else {
        EXPECT_NE(printed.find(json), std::string::npos) << "run " << run << printed;
      }
    }
  }
  // The catalogue file holds the member and the copy; the plain file, whose name would
  // read back as the member's, is read again by every run.
  FSortListT stored;
  ASSERT_TRUE(LoadStream(stored, 2, Settings.CatalogueFile.Str()));
  std::vector<std::string> names;
  for (int i = 0; i < stored.Count(); ++i) {
    names.push_back(stored.Nth(i)->FullName +
                    (stored.Nth(i)->IsArchiveMember() ? " (member)" : ""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{t + "copy", t + "w.zip", t + "w.zip>>m (member)"}));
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

// Folder copies instead of file groups: the two tops of two copied trees, a contained
// folder with what holds it, the other formats.
TEST_F(PrintModeTest, WithFoldersPrintsTheFolderCopiesInEachFormat) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"one.h", "first header"}, {"two.h", "second header"}, {"sub/three.h", "third header!"}};
  for (const auto& [name, contents] : files) {
    Write("copy1/openssl/" + name, contents);
    Write("copy2/include/" + name, contents);
  }
  const std::string bytes = std::to_string(12 + 13 + 13);
  const struct {
    const char* format;
    std::string printed;
  } cases[] = {
      {"/PJ", "{\"method\": \"signature\", \"folders\": [\"" + tree_ + "/copy1\", \"" + tree_ +
                  "/copy2\"], \"files\": 3, \"bytes\": " + bytes + "}\n"},
      {"/P", tree_ + "/copy1\n" + tree_ + "/copy2\n"},
      {"/P0", tree_ + "/copy1" + std::string(1, '\0') + tree_ + "/copy2" + std::string(2, '\0')},
  };
  for (const auto& c : cases) {
    SetCommandLine(std::vector<std::string>{c.format, "--folders"});
    std::ostringstream out;
    EXPECT_TRUE(RunPrintMode(out, err_)) << c.format << err_.str();
    EXPECT_EQ(out.str(), c.printed) << c.format;
  }
  // One unique file more in one tree: no copy, but the other is contained in it.
  Write("copy2/include/only-here.h", "nobody else has these bytes");
  SetCommandLine(std::vector<std::string>{"/PJ", "--folders"});
  std::ostringstream out;
  EXPECT_TRUE(RunPrintMode(out, err_)) << err_.str();
  EXPECT_EQ(out.str(), "{\"method\": \"signature\", \"folders\": [\"" + tree_ +
                           "/copy1\"], \"files\": 3, \"bytes\": " + bytes +
                           ", \"contained_in\": \"" + tree_ + "/copy2\"}\n");
  // Contained folders are no copies: the other forms leave them out.
  SetCommandLine(std::vector<std::string>{"/P", "--folders"});
  std::ostringstream lines;
  EXPECT_TRUE(RunPrintMode(lines, err_));
  EXPECT_EQ(lines.str(), "");
}

TEST(PrintFolderCopiesTest, FolderNamesAreEscapedAsFileNamesAre) {
  FolderCopies copies;
  copies.groups.push_back({{{"/a/new\nline", 2, 10}, {"/b/q\"uote", 2, 10}}});
  std::ostringstream lines;
  EXPECT_TRUE(PrintFolderCopies(copies, lines, PrintFormat::Lines));
  EXPECT_EQ(lines.str(), "/a/new\\nline\n/b/q\"uote\n");
  std::ostringstream json;
  EXPECT_TRUE(PrintFolderCopies(copies, json, PrintFormat::Json));
  EXPECT_EQ(json.str(),
            "{\"method\": \"signature\", \"folders\": [\"/a/new\\nline\", \"/b/q\\\"uote\"], "
            "\"files\": 2, \"bytes\": 10}\n");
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
