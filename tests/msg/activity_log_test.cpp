// Tests of the activity log: levels, creation, and write failures taking the fatal path.
#include "msg/activity_log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "msg/run_time_error.h"
#include "msg_test_support.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {

// Runs the activity log on a file in a temporary directory, under a fake clock that gives every
// expected line the same stamp. A test usually creates the log, sets the level, logs lines with
// levels of their own and reads the file back. The open log and its level belong to the process,
// not to an object, so each test must leave them closed and at 0 for the next. Injected write
// faults and a path in a missing directory provoke the failures.
class ActivityLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closing can throw when held lines cannot be written; catching that here lets the level still
    // be reset.
    try {
      CloseActivityLog();
    } catch (const RunTimeError&) {
    }
    SetLogLevel(0);
  }
  bool Create() {
    int32_t status = 0;
    return CreateActivityLog(path_, status);
  }

  // Members are built in the order declared: path_ needs dir_, and scopedClock_ needs clock_, so
  // keep this order.
  TempDir dir_;
  std::string path_ = dir_.File("GEMELLIX.LOG");
  platform::FakeClock clock_{{2026, 12, 18, 9, 30, 5, 0, 5}};
  platform::ScopedClock scopedClock_{clock_};
};

TEST_F(ActivityLogTest, WritesLinesUpToTheLogLevel) {
  const std::pair<uint8_t, std::vector<std::string>> cases[] = {
      {1, {"12/18/2026 09:30:05 level one"}},
      {2, {"12/18/2026 09:30:05 level one", "12/18/2026 09:30:05 level two"}},
      {3,
       {"12/18/2026 09:30:05 level one", "12/18/2026 09:30:05 level two",
        "12/18/2026 09:30:05 level three"}},
  };
  for (const auto& [level, expected] : cases) {
    ASSERT_TRUE(Create());
    SetLogLevel(level);
    LogLine("level one", 1);
    LogLine("level two", 2);
    LogLine("level three", 3);
    CloseActivityLog();
    EXPECT_EQ(SplitLines(ReadText(path_)), expected) << int{level};
  }
}

// Two runs logging into one file at once: each line arrives whole, none over another.
TEST_F(ActivityLogTest, TwoProcessesLoggingAtOnceLeaveOnlyWholeLines) {
  constexpr int kLines = 3000;
  const std::string padding(60, 'x');
  auto logFrom = [&](char who, int from, int to) {
    for (int i = from; i < to; ++i)
      LogLine(std::string(1, who) + std::to_string(i) + padding, 1 + i % 3);
  };
  ASSERT_TRUE(Create());
  SetLogLevel(3);
  // The first run is well into its log (nothing held back) when the second one starts.
  logFrom('a', 0, kLines / 2);
  LogLine("a-half" + padding, 1);
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second run creates the same log (emptying it), then both write at once.
    int32_t status = 0;
    if (!CreateActivityLog(path_, status)) _exit(2);
    if (write(started[1], "!", 1) != 1) _exit(3);
    logFrom('b', 0, kLines);
    CloseActivityLog();
    _exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(started[0], &signal, 1), 1);
  close(started[0]);
  close(started[1]);
  logFrom('a', kLines / 2, kLines);
  CloseActivityLog();
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);

  const std::string text = ReadText(path_);
  EXPECT_EQ(text.find('\0'), std::string::npos) << "bytes written over by the other run";
  int whole = 0;
  std::string firstBroken;
  for (const std::string& line : SplitLines(text)) {
    // "12/18/2026 09:30:05 " and one writer's numbered line.
    const std::string tail = line.size() > 20 ? line.substr(20) : "";
    const bool ok = line.starts_with("12/18/2026 09:30:05 ") &&
                    (tail[0] == 'a' || tail[0] == 'b') && tail.ends_with(padding) &&
                    tail.size() > 1 + padding.size() &&
                    (tail.starts_with("a-half") ||
                     tail.find_first_not_of("0123456789", 1) == tail.size() - padding.size());
    if (ok) {
      ++whole;
    } else if (firstBroken.empty()) {
      firstBroken = line;
    }
  }
  EXPECT_EQ(firstBroken, "") << "a line not whole";
  EXPECT_GE(whole, kLines);  // the lines of at least the run that emptied the file last
}

TEST_F(ActivityLogTest, LevelZeroWritesNothing) {
  ASSERT_TRUE(Create());
  SetLogLevel(0);
  for (int level = 0; level <= 3; ++level) LogLine("never", level);
  CloseActivityLog();
  EXPECT_EQ(ReadText(path_), "");
}

TEST_F(ActivityLogTest, NothingHappensWithoutALog) {
  // The highest level is set so that only the missing log can hold the line back.
  SetLogLevel(3);
  LogLine("no log open", 1);
  EXPECT_FALSE(ActivityLogOpen());
}

TEST_F(ActivityLogTest, CreationEmptiesAnOldLogOrReportsItsStatus) {
  WriteText(path_, "old contents\n");
  ASSERT_TRUE(Create());
  SetLogLevel(1);
  LogLine("new", 1);
  EXPECT_EQ(ReadText(path_), "12/18/2026 09:30:05 new\n");  // level 1 lines go out at once
  CloseActivityLog();

  int32_t status = 0;
  EXPECT_FALSE(CreateActivityLog(dir_.File("missing/GEMELLIX.LOG"), status));
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(ActivityLogOpen());
}

// Another user's link in the log's place is never followed: creating the log would empty
// the file it leads to.
TEST_F(ActivityLogTest, AnotherUsersLinkInTheLogsPlaceIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user";
  WriteText(dir_.File("victim"), "keep\n");
  ASSERT_EQ(symlink("victim", path_.c_str()), 0);
  ASSERT_EQ(lchown(path_.c_str(), 65534, 65534), 0);
  int32_t status = 0;
  EXPECT_FALSE(CreateActivityLog(path_, status));
  EXPECT_EQ(status, 5);
  EXPECT_EQ(ReadText(dir_.File("victim")), "keep\n");
  EXPECT_FALSE(ActivityLogOpen());
}

TEST_F(ActivityLogTest, FailedWriteIsARunTimeError) {
  ASSERT_TRUE(Create());
  SetLogLevel(3);
  platform::IoFaults faults;
  faults.writeFailAfterBytes = 0;
  platform::ScopedIoFaults scoped(faults);
  // This level 3 line is merely held, so it does not meet the fault yet; the level 1 line below
  // forces the write, which fails from the first byte.
  LogLine("collected", 3);
  try {
    LogLine("written at once", 1);
    FAIL() << "no run-time error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, 101);
  }
}

TEST_F(ActivityLogTest, FailedWriteAtCloseIsARunTimeError) {
  ASSERT_TRUE(Create());
  SetLogLevel(3);
  LogLine("collected", 3);
  platform::IoFaults faults;
  faults.writeFailAfterBytes = 0;
  platform::ScopedIoFaults scoped(faults);
  EXPECT_THROW(CloseActivityLog(), RunTimeError);
  // The log counts as closed even though its last write failed.
  EXPECT_FALSE(ActivityLogOpen());
}

}  // namespace
