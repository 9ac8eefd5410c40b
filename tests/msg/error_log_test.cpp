// Tests of the error log entry, the revision text, the support contact and ReportError.
#include "msg/error_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "msg/error_text.h"
#include "msg/release.h"
#include "msg/report_error.h"
#include "msg/screen_port.h"
#include "msg/time/time_text.h"
#include "msg_test_support.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/program_file.h"
#include "platform/unprivileged.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Points the error log at a temporary folder, fixes the clock and the program arguments, and then
// compares the entries the log code writes with the expected lines. An entry reaches the file in
// two ways: WriteErrorLog writes it directly, while the fatal path is made ready by
// PrepareFatalLogEntry and then written by WriteFatalErrorLog. The log name, revision, arguments
// and screen port are globals, so the fixture resets them around its tests. The tests with planted
// links change owners or run a callback as an ordinary user to see which logs are refused.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrLogName = dir_.File("GEMELLIX.ERR");
    PrgRev.clear();
    SetArguments({"gemellix"});
  }
  // The screen port may still point at an object local to the test body, which is already
  // destroyed here, and the argument pointers lead into members about to go. Both are replaced
  // before another test can use them.
  void TearDown() override {
    ErrLogName.clear();
    PrgRev.clear();
    SetArguments({});
    SetScreenPort(nullptr);
  }
  // The strings are stored in args_ before their addresses are taken, and args_ is not touched
  // afterwards: growing or reassigning it would leave argv_ pointing at freed text.
  void SetArguments(std::vector<std::string> args) {
    args_ = std::move(args);
    argv_.clear();
    for (std::string& arg : args_) argv_.push_back(arg.data());
    SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
  }
  std::vector<std::string> LogLines() const { return SplitLines(ReadText(ErrLogName)); }

  TempDir dir_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  platform::FakeClock clock_{{2026, 12, 18, 14, 5, 9, 0, 5}};
  // Must stay declared after clock_: members are built in order of declaration and destroyed in
  // reverse, so the clock outlives its use here.
  platform::ScopedClock scopedClock_{clock_};
};

TEST_F(ErrorLogTest, EntryHoldsEveryLineInOrder) {
  // The start name is not repeated in the Cmdline line. Each further argument is followed by a
  // blank, which is why the expected line ends in one.
  SetArguments({"gemellix", "/A/tmp", "-R2"});
  PrgRev = "1.0";
  WriteErrorLog("Reading the catalogue", "etFatal + File not found", std::string("scan.cpp:42"));
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "**********");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], platform::ProgramFilePath());
  // The date of the test program changes with each build, so its shape is checked and not its
  // value.
  EXPECT_THAT(
      lines[3],
      MatchesRegex(
          "Exe date: [0-9][0-9] [A-Z][a-z][a-z] [0-9]{4} [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));
  EXPECT_EQ(lines[4], "Platform: KT2");
  EXPECT_EQ(lines[5], "Cmdline: /A/tmp -R2 ");
  EXPECT_EQ(lines[6], "Error Date: 12/18/2026 14:05:09");
  EXPECT_EQ(lines[7], "L1: Reading the catalogue");
  EXPECT_EQ(lines[8], "L2: etFatal + File not found");
  EXPECT_THAT(lines[9], MatchesRegex("MEMUSED: [0-9]+"));
  EXPECT_EQ(lines[10], "ERRORADDR: scan.cpp:42");
  EXPECT_EQ(lines[11], "PrgRev: 1.0");
  EXPECT_EQ(lines[12], std::string("PrgRel: ") + ReleaseText());
  EXPECT_EQ(lines[13], "");
}

// Compared with an ordinary entry, this one has no ERRORADDR line and gains the two STACK lines:
// 14 - 1 + 2 = 15.
TEST_F(ErrorLogTest, TheFatalEntryHasTheSameLinesAndEndsWithTheStack) {
  SetArguments({"gemellix", "/A/tmp", "/P"});
  PrgRev = "1.0";
  struct Case {
    const char* picture;
    const char* date;  // the pattern of the date and time
  };
  // The date is matched by pattern, so the test does not depend on whether the fatal path reads
  // the fake clock. Two pictures show that the entry follows the picture in force.
  const Case cases[] = {
      {"mm/dd/yyyy", "[01][0-9]/[0-3][0-9]/20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"},
      {"yyyy/mm/dd", "20[0-9][0-9]/[01][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"},
  };
  for (const Case& c : cases) {
    // Entries are appended, so without this the second round would find 30 lines.
    std::filesystem::remove(ErrLogName);
    SetDatePicture(c.picture);
    PrepareFatalLogEntry();
    WriteFatalErrorLog("etFatal + General Protection fault", "0001A2B3", 4096,
                       "STACK: /bin/x+0x10 main+0x4\nSTACK: ? 0x10\n");
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 15u) << c.picture;
    EXPECT_EQ(lines[0], "**********");
    EXPECT_EQ(lines[2], platform::ProgramFilePath());
    EXPECT_EQ(lines[4], "Platform: KT2");
    EXPECT_EQ(lines[5], "Cmdline: /A/tmp /P ");
    EXPECT_THAT(lines[6], MatchesRegex(std::string("Error Date: ") + c.date)) << c.picture;
    EXPECT_EQ(lines[7], "L1: etFatal + General Protection fault");
    EXPECT_EQ(lines[8], "L2: 0001A2B3");
    EXPECT_EQ(lines[9], "MEMUSED: 4096");
    EXPECT_EQ(lines[10], "PrgRev: 1.0");
    EXPECT_EQ(lines[11], std::string("PrgRel: ") + ReleaseText());
    EXPECT_EQ(lines[12], "STACK: /bin/x+0x10 main+0x4");
    EXPECT_EQ(lines[13], "STACK: ? 0x10");
    EXPECT_EQ(lines[14], "");
  }
  // The picture is global, and other tests expect this one.
  SetDatePicture("mm/dd/yyyy");
  // A heap figure that could not be had leaves its line out.
  std::filesystem::remove(ErrLogName);
  WriteFatalErrorLog("x", "", -1, "");
  EXPECT_THAT(ReadText(ErrLogName), Not(HasSubstr("MEMUSED")));
}

TEST_F(ErrorLogTest, EmptyValuesLeaveTheirLinesOut) {
  WriteErrorLog("", "", std::nullopt);
  const std::string log = ReadText(ErrLogName);
  // The fixture starts with no arguments and an empty revision, so those two lines are missing as
  // well as the ones for the values passed here.
  for (const char* key : {"Cmdline", "L1:", "L2:", "ERRORADDR", "PrgRev:"})
    EXPECT_THAT(log, Not(HasSubstr(key))) << key;
  EXPECT_THAT(log, HasSubstr(std::string("PrgRel: ") + ReleaseText() + "\n\n"));
}

TEST_F(ErrorLogTest, EntriesAreAppended) {
  WriteText(ErrLogName, "earlier run\n");
  WriteErrorLog("first", "", std::nullopt);
  WriteErrorLog("second", "", std::nullopt);
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "earlier run");
  std::vector<size_t> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "**********") starts.push_back(i);
  }
  ASSERT_EQ(starts.size(), 2u);
  // Offsets from the star line: blank 1, program 2, Exe date 3, Platform 4, Error Date 5, L1 6.
  // With arguments set, L1 would move to 7.
  EXPECT_EQ(lines[starts[0] + 6], "L1: first");  // no arguments: no Cmdline line
  EXPECT_EQ(lines[starts[1] + 6], "L1: second");
}

TEST_F(ErrorLogTest, UnreadableProgramFileFallsBackToTheStartName) {
  SetArguments({"/no/such/gemellix"});
  platform::IoFaults faults;
  faults.openErrno = EACCES;
  platform::ScopedIoFaults scoped(faults);
  // ErrorLogEntry returns the text without writing it, so the entry can be checked although
  // opening files fails here.
  const std::vector<std::string> lines = SplitLines(ErrorLogEntry("x", "", std::nullopt));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "/no/such/gemellix");
  EXPECT_EQ(lines[3], "Exe date: Unknown");
  EXPECT_EQ(lines[4], "Error Date: 12/18/2026 14:05:09");  // no Platform line
}

TEST_F(ErrorLogTest, LogThatCannotBeOpenedIsSkippedSilently) {
  ErrLogName = dir_.File("missing/GEMELLIX.ERR");
  WriteErrorLog("lost", "", std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(ErrLogName));
}

// Opening a FIFO for writing normally blocks until a reader comes, so a mistake here shows up as a
// hanging test. The last check makes sure the FIFO was not replaced by a plain file.
TEST_F(ErrorLogTest, AFifoInTheLogsPlaceIsNeverWaitedOn) {
  ErrLogName = dir_.File("GEMELLIX.ERR");
  ASSERT_EQ(mkfifo(ErrLogName.c_str(), 0600), 0);
  WriteErrorLog("lost", "", std::nullopt);  // returns at once: nobody reads the FIFO
  PrepareFatalLogEntry();
  WriteFatalErrorLog("lost", "", -1, "");  // the fatal path's entry too
  struct stat st;
  ASSERT_EQ(lstat(ErrLogName.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Both ways of writing an entry, the ordinary one and the fatal path's.
void WriteBothEntries(const char* text) {
  WriteErrorLog(text, "", std::nullopt);
  // Callers switch the link or the user between calls, so the fatal entry is prepared anew each
  // time.
  PrepareFatalLogEntry();
  WriteFatalErrorLog(text, "", -1, "");
}

// The search goes on one byte after each hit, so overlapping hits count too: "aa" is found twice
// in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ErrorLogTest, TheUsersOwnLinkIsFollowed) {
  WriteText(dir_.File("real.err"), "earlier run\n");
  ASSERT_EQ(symlink("real.err", dir_.File("hop").c_str()), 0);
  ASSERT_EQ(symlink("hop", ErrLogName.c_str()), 0);
  WriteBothEntries("through my links");
  const std::string log = ReadText(dir_.File("real.err"));
  // Finding the old text at position 0 shows the entries were appended and the file was not
  // emptied.
  EXPECT_EQ(log.rfind("earlier run\n", 0), 0u);
  EXPECT_EQ(CountOf(log, "L1: through my links\n"), 2);
}

// Another user's link in the log's place, leading to a file of the user who runs the
// program: root's run must not append to it. The entry goes to standard error.
TEST_F(ErrorLogTest, RootsRunNeverAppendsThroughAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user";
  const std::string victim = dir_.File("victim");
  WriteText(victim, "the user's own file\n");
  ASSERT_EQ(chown(victim.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
  // Owned by root, reached through the other user's link: refused as much as theirs.
  const std::string rootsOwn = dir_.File("roots");
  WriteText(rootsOwn, "root's own file\n");
  ASSERT_EQ(symlink("roots", dir_.File("to-roots").c_str()), 0);
  ASSERT_EQ(lchown(dir_.File("to-roots").c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
  // The three targets are a file of the other user, a root file behind a second foreign link, and
  // a root file reached directly.
  for (const char* target : {"victim", "to-roots", "roots"}) {
    SCOPED_TRACE(target);
    // Removes the link itself and leaves its target alone.
    std::filesystem::remove(ErrLogName);
    ASSERT_EQ(symlink(target, ErrLogName.c_str()), 0);
    // lchown gives away the link; chown would follow it and change the owner of the target.
    ASSERT_EQ(lchown(ErrLogName.c_str(), unprivileged::kUser, unprivileged::kGroup), 0);
    ::testing::internal::CaptureStderr();
    WriteBothEntries("planted link");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(victim), "the user's own file\n");
    EXPECT_EQ(ReadText(rootsOwn), "root's own file\n");
    EXPECT_TRUE(std::filesystem::is_symlink(ErrLogName));
    EXPECT_EQ(CountOf(shown, "L1: planted link\n"), 2) << shown;
  }
}

// Root's link in a folder the user may write, leading to root's file that anyone may
// write: the user's run must not append to it either.
TEST_F(ErrorLogTest, AUsersRunNeverAppendsThroughRootsLink) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can plant root's link for an ordinary user";
  // The ordinary user must be able to create files here: the captured standard error, and its own
  // log further down.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0777), 0);
  const std::string victim = dir_.File("victim");
  WriteText(victim, "root's file\n");
  // With these bits the system would let the user write, so an unchanged file shows that the log
  // code itself refused the link.
  ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
  ASSERT_EQ(symlink("victim", ErrLogName.c_str()), 0);
  const std::string shownName = dir_.File("stderr.txt");
  const bool ran = unprivileged::Run([&] {
    // Standard error goes to a file the parent reads afterwards.
    const int out = open(shownName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A false result ends up in ran, so a failed redirection is not mistaken for a missing log
    // entry.
    if (out < 0 || dup2(out, STDERR_FILENO) < 0) return false;
    WriteBothEntries("planted link");
    return true;
  });
  ASSERT_TRUE(ran) << "the check could not run as an ordinary user";
  EXPECT_EQ(ReadText(victim), "root's file\n");
  EXPECT_EQ(CountOf(ReadText(shownName), "L1: planted link\n"), 2);

  // A log of the user's own in the same folder, no link on the way, takes both entries.
  std::filesystem::remove(ErrLogName);
  const bool ownLog = unprivileged::Run([&] {
    WriteBothEntries("own log");
    return true;
  });
  ASSERT_TRUE(ownLog);
  EXPECT_EQ(CountOf(ReadText(ErrLogName), "L1: own log\n"), 2);
}

TEST_F(ErrorLogTest, LogLiesBesideTheProgramNamedAfterIt) {
  ErrLogName.clear();
  EnsureErrLogName();
  EXPECT_EQ(ErrLogName, platform::ProgramDirectory() + "MSG_TESTS.ERR");
  const std::string chosen = ErrLogName;
  // A name that is already set is kept.
  EnsureErrLogName();
  EXPECT_EQ(ErrLogName, chosen);
}

TEST(PrgRevTest, SecondWordOfTheKeyword) {
  // A keyword without a second word gives "~version~". The revision is cut at 10 characters, so
  // "1.2.3.4.5.6.7" becomes "1.2.3.4.5.".
  const std::pair<const char*, const char*> cases[] = {
      {"$ProjectRevision: 1.0 $", "1.0"},      {"$ProjectRevision:   2.13   $", "2.13"},
      {"$ProjectRevision:$", "~version~"},     {"", "~version~"},
      {"$Rev: 1.2.3.4.5.6.7 $", "1.2.3.4.5."},
  };
  for (const auto& [keyword, revision] : cases) EXPECT_EQ(MakePrgRev(keyword), revision) << keyword;
}

TEST(SupportContactTest, ReadFromTheEnvironment) {
  unsetenv("GEMELLIX_SUPPORT");
  EXPECT_EQ(ReadSupportContact(), std::nullopt);
  // A variable that is set but empty counts as no contact.
  setenv("GEMELLIX_SUPPORT", "", 1);
  EXPECT_EQ(ReadSupportContact(), std::nullopt);
  setenv("GEMELLIX_SUPPORT", "support@example.org", 1);
  EXPECT_EQ(ReadSupportContact(), "support@example.org");
  unsetenv("GEMELLIX_SUPPORT");
}

TEST(FatalErrorTextTest, IsTheStatusText) {
  EXPECT_EQ(FatalErrorText(203), "etFatal + Heap overflow error");
  EXPECT_EQ(FatalErrorText(216), "etFatal + General Protection fault");
}

// Stands in for the screen and records the boxes. The lines are copied into strings, because a
// string_view does not keep its text alive.
class BoxPort : public ScreenPort {
 public:
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view line1, std::string_view line2) override {
    boxes.emplace_back(line1, line2);
  }
  int Width() const override { return 80; }
  int Height() const override { return 25; }
  std::vector<std::pair<std::string, std::string>> boxes;
};

TEST_F(ErrorLogTest, ReportErrorLogsThenShowsTheBox) {
  BoxPort port;
  SetScreenPort(&port);
  // Must stay directly above the first ReportError call: the log is expected to name the line of
  // the caller.
  const int line = __LINE__ + 1;
  ReportError("Deleting a file", ErrorText(5));
  // The false argument keeps the report out of the log; the box is still shown.
  ReportError("Not logged", "", false);
  ASSERT_EQ(port.boxes.size(), 2u);
  EXPECT_EQ(port.boxes[0], (std::pair<std::string, std::string>{"Deleting a file",
                                                                "etFatal + File access denied"}));
  EXPECT_EQ(port.boxes[1], (std::pair<std::string, std::string>{"Not logged", ""}));
  const std::string log = ReadText(ErrLogName);
  EXPECT_THAT(log, HasSubstr("ERRORADDR: error_log_test.cpp:" + std::to_string(line) + "\n"));
  EXPECT_THAT(log, Not(HasSubstr("Not logged")));
}

TEST_F(ErrorLogTest, ReportErrorWithoutAScreenWritesToStandardError) {
  testing::internal::CaptureStderr();
  // No screen port is set, so the lines go to standard error. An empty second line adds no blank
  // line, as "alone" shows.
  ReportError("first line", "second line", false);
  ReportError("alone", "", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first line\nsecond line\nalone\n");
  EXPECT_FALSE(std::filesystem::exists(ErrLogName));
}

}  // namespace
