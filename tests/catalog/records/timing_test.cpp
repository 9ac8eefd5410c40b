// Tests of the catalogue's stopwatch: elapsed texts and the throughput figure on a fake clock.
#include <gtest/gtest.h>

#include "catalog/records/fsort_list.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/clock.h"

namespace {

class TimingTest : public ::testing::Test {
 protected:
  platform::FakeClock clock_;
  // Must stay declared after clock_: members are built in declaration order and destroyed in
  // reverse, so the clock outlives the scope that refers to it.
  platform::ScopedClock scoped_{clock_};
};

TEST_F(TimingTest, ThroughputIsMeasuredFromTheMasterStart) {
  // 1234567 over 10 s is 123456.7, expected rounded to 123,457; 3e12 over 3 s needs a rate wider
  // than 32 bits.
  const struct {
    int64_t elapsedMs;
    double amount;
    const char* rate;
  } cases[] = {
      {0, 1234567, "1,234,567"},  // within the same second: divided by 1
      {400, 999, "999"},         {10'000, 1234567, "123,457"},
      {10'000, 0, "0"},          {3'000, 3e12, "1,000,000,000,000"},
  };
  for (const auto& c : cases) {
    // The clock runs on from case to case, so only the time since this list's own master start may
    // count.
    FSortListT list;
    list.StartMasterTimer();
    clock_.Advance(c.elapsedMs);
    list.StartTimer();  // a new lap does not change the rate
    EXPECT_EQ(list.CalcThroughPut(c.amount), c.rate + GetMsg(kMsgThroughputUnit)) << c.amount;
  }
}

TEST_F(TimingTest, ElapsedTimesOfLapAndRun) {
  FSortListT list;
  list.StartMasterTimer();
  clock_.Advance(65'000);
  list.StartTimer();
  EXPECT_EQ(list.GetElapsedTime(), "00:00:00");
  // 3661 s make the lap 01:01:01; the run adds the 65 s before it, 3726 s in all.
  clock_.Advance(3'661'000);
  EXPECT_EQ(list.GetElapsedTime(), "01:01:01");
  EXPECT_EQ(list.GetTotalElapsedTime(), "01:02:06");
}

TEST_F(TimingTest, TheLapStartsWhenTheListIsMade) {
  FSortListT list;
  clock_.Advance(2'000);
  EXPECT_EQ(list.GetElapsedTime(), "00:00:02");
}

TEST_F(TimingTest, AClockSetBackGivesMinusTimesAndAPositiveRate) {
  FSortListT list;
  list.StartMasterTimer();
  list.StartTimer();
  clock_.Advance(-10'000);
  EXPECT_EQ(list.GetElapsedTime().rfind("Minus ", 0), 0u) << list.GetElapsedTime();
  // 1000 over a difference of -10 s: the rate uses its magnitude, 10.
  EXPECT_EQ(list.CalcThroughPut(1000), "100" + GetMsg(kMsgThroughputUnit));
}

}  // namespace
