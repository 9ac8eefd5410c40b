// Tests of the printed forms: the groups and the folder copies one path a line, NUL-ended
// or as JSON, archive members told apart, a failed write, and runs printed in each form.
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

TEST(PrintGroupsTest, OnThreadsPrintsWhatOneThreadPrints) {
  // Slices of the list are formatted side by side: groups that cross a slice's end, one
  // group longer than several slices, separators first, last and in a row, empty slots,
  // and groups the NUL form leaves out (a member and one plain file).
  FSortListT list;
  list.Append(FNodeT::MakeSeparator());
  for (int g = 0; g < 9000; ++g) {
    list.Append(FNodeT::MakeSeparator());
    if (g % 97 == 0) list.Append(FNodeT::MakeSeparator());
    const int files = g == 4000 ? 30000 : 2 + g % 5;
    for (int k = 0; k < files; ++k)
      list.Append(
          Rec("/d" + std::to_string(k % 7), "g" + std::to_string(g) + "." + std::to_string(k)));
    if (g % 11 == 0) list.Append(MemberRec("/z/a" + std::to_string(g) + ".zip", "m"));
  }
  list.Append(FNodeT::MakeSeparator());
  for (int i = 100; i < list.Count(); i += 1000) list.DelNode(i);
  for (const PrintFormat format : {PrintFormat::Lines, PrintFormat::Nul, PrintFormat::Json}) {
    std::ostringstream one;
    ASSERT_TRUE(PrintGroups(list, one, format, 2, 1));
    for (const unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(static_cast<int>(format) * 100 + static_cast<int>(threads));
      std::ostringstream many;
      EXPECT_TRUE(PrintGroups(list, many, format, 2, threads));
      // Megabytes of output: where they part, not all of it.
      const std::string a = many.str();
      const std::string b = one.str();
      const size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
      EXPECT_EQ(a.size(), b.size());
      EXPECT_EQ(at, a.size()) << a.substr(at, 80) << " against " << b.substr(at, 80);
    }
  }
}

TEST(PrintGroupsTest, StopsAtAFailedWriteHavingWrittenOnlyWholeGroups) {
  // Enough groups of long paths for several large pieces of output, on one thread and on
  // several.
  FSortListT list;
  const std::string longDir = "/" + std::string(200, 'd');
  for (int g = 0; g < 12000; ++g) {
    if (g > 0) list.Append(FNodeT::MakeSeparator());
    for (int k = 0; k < 1 + g % 3; ++k)
      list.Append(Rec(longDir + std::to_string(k), "g" + std::to_string(g)));
  }
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    ClosingOutput closing(3 << 20);
    std::ostream out(&closing);
    EXPECT_FALSE(PrintGroups(list, out, PrintFormat::Lines, 2, threads));
    ASSERT_FALSE(closing.taken.empty());
    EXPECT_LT(closing.taken.size(), size_t{3} << 20);
    // What was written ends with a whole group: its last line, no separator after it.
    EXPECT_EQ(closing.taken.back(), '\n');
    EXPECT_NE(closing.taken.substr(closing.taken.size() - 2), "\n\n");
    const size_t lastGroup = closing.taken.rfind("\n\n") + 2;
    const std::string last = closing.taken.substr(lastGroup);
    const std::string name =
        last.substr(last.rfind('/') + 1, last.find('\n') - last.rfind('/') - 1);
    const int g = std::stoi(name.substr(1));
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1 + g % 3) << "group " << g << " is cut";

    std::ostringstream whole;
    EXPECT_TRUE(PrintGroups(list, whole, PrintFormat::Lines, 2, threads));
  }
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

}  // namespace
}  // namespace app
