// Tests of the activity log: levels, creation, and write failures taking the fatal path.
#include "msg/activity_log.h"

#include <gtest/gtest.h>

#include "msg/run_time_error.h"
#include "msg_test_support.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {

class ActivityLogTest : public ::testing::Test {
 protected:
  void TearDown() override {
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

  TempDir dir_;
  std::string path_ = dir_.File("GEMELLIX.LOG");
  platform::FakeClock clock_{{2026, 12, 18, 9, 30, 5, 0, 5}};
  platform::ScopedClock scopedClock_{clock_};
};

TEST_F(ActivityLogTest, WritesLinesUpToTheLogLevel) {
  const std::pair<uint8_t, std::vector<std::string>> cases[] = {
      {1, {"12/18/2026 09:30:05 level one"}},
      {2, {"12/18/2026 09:30:05 level one", "12/18/2026 09:30:05 level two"}},
      {3, {"12/18/2026 09:30:05 level one", "12/18/2026 09:30:05 level two",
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

TEST_F(ActivityLogTest, LevelZeroWritesNothing) {
  ASSERT_TRUE(Create());
  SetLogLevel(0);
  for (int level = 0; level <= 3; ++level) LogLine("never", level);
  CloseActivityLog();
  EXPECT_EQ(ReadText(path_), "");
}

TEST_F(ActivityLogTest, NothingHappensWithoutALog) {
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

TEST_F(ActivityLogTest, FailedWriteIsARunTimeError) {
  ASSERT_TRUE(Create());
  SetLogLevel(3);
  platform::IoFaults faults;
  faults.writeFailAfterBytes = 0;
  platform::ScopedIoFaults scoped(faults);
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
  EXPECT_FALSE(ActivityLogOpen());
}

}  // namespace
