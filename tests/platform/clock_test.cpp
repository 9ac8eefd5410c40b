// The fake clock's calendar arithmetic, the midnight counters and the beep seam.
#include "platform/clock.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/beep.h"

namespace platform {
namespace {

// The arguments follow the field order of LocalTime, with weekday 0 for Sunday. EXPECT_EQ reports
// each field that differs, not just the first.
void ExpectTime(const LocalTime& t, int y, int mo, int d, int h, int mi, int s, int hu, int wd) {
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
  EXPECT_EQ(t.hundredths, hu);
  EXPECT_EQ(t.weekday, wd);
}

TEST(FakeClock, StartsAtItsStartAndMovesWhenAdvanced) {
  FakeClock clock;  // Friday 18 December 2026, 09:00
  ExpectTime(clock.Now(), 2026, 12, 18, 9, 0, 0, 0, 5);
  clock.Advance(1234);
  // 1234 ms show as 1 second and 23 hundredths. The remaining 4 ms do not appear here but still
  // count in the millisecond totals below.
  ExpectTime(clock.Now(), 2026, 12, 18, 9, 0, 1, 23, 5);
  clock.SleepMs(60'000);
  // SleptMs adds up advances and sleeps alike: 1234 + 60000.
  EXPECT_EQ(clock.SleptMs(), 61'234);
  EXPECT_EQ(clock.MonotonicMs(), 61'234);
}

TEST(FakeClock, RollsOverMidnightMonthsYearsAndLeapDays) {
  struct Case {
    LocalTime start;
    int64_t advanceMs;
    LocalTime expected;
  };
  // 2028 has a 29 February; 2027 and the century year 2100 do not. In the first case 990 ms + 20
  // ms pass midnight by 10 ms, one hundredth. In the last, weekday 5 plus 40 days gives 45 % 7 =
  // 3.
  const Case cases[] = {
      // One hundredth before midnight, then 20 ms: the next day, a Saturday.
      {{2026, 12, 18, 23, 59, 59, 99, 5}, 20, {2026, 12, 19, 0, 0, 0, 1, 6}},
      {{2026, 12, 31, 23, 0, 0, 0, 4}, 3'600'000, {2027, 1, 1, 0, 0, 0, 0, 5}},
      {{2028, 2, 28, 12, 0, 0, 0, 1}, 86'400'000, {2028, 2, 29, 12, 0, 0, 0, 2}},
      {{2027, 2, 28, 12, 0, 0, 0, 0}, 86'400'000, {2027, 3, 1, 12, 0, 0, 0, 1}},
      {{2100, 2, 28, 0, 0, 0, 0, 0}, 86'400'000, {2100, 3, 1, 0, 0, 0, 0, 1}},
      // Forty days on: weekdays wrap past Saturday.
      {{2026, 12, 18, 9, 0, 0, 0, 5}, 40LL * 86'400'000, {2027, 1, 27, 9, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.start);
    clock.Advance(c.advanceMs);
    const LocalTime& e = c.expected;
    // A failure inside ExpectTime would point at the helper's own line, so the trace names the
    // case it belongs to.
    SCOPED_TRACE(testing::Message() << c.start.year << "-" << c.start.month << "-" << c.start.day
                                    << " +" << c.advanceMs);
    ExpectTime(clock.Now(), e.year, e.month, e.day, e.hour, e.minute, e.second, e.hundredths,
               e.weekday);
  }
}

TEST(Clock, MidnightCountersFollowTheInstalledClock) {
  FakeClock clock({2026, 12, 18, 23, 59, 58, 50, 5});
  ScopedClock use(clock);
  // 23:59:58.50 is 86398.5 seconds into the day. Sleeping two seconds ends half a second past
  // midnight, so both counters start over while MonotonicMs runs on to 2000.
  EXPECT_EQ(HundredthsSinceMidnight(), 8'639'850);
  EXPECT_EQ(MillisSinceMidnight(), 86'398'500);
  SleepMs(2000);  // the shorthand sleeps on the fake clock, not for real
  EXPECT_EQ(HundredthsSinceMidnight(), 50);
  EXPECT_EQ(MillisSinceMidnight(), 500);
  EXPECT_EQ(MonotonicMs(), 2000);
  EXPECT_EQ(Now().day, 19);
}

TEST(Clock, SystemClockGivesAPlausibleTime) {
  // With no clock installed, the calls below read the system's own time.
  SetClock(nullptr);
  const LocalTime t = Now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.hundredths, 99);
  EXPECT_LE(t.weekday, 6);
  const int64_t a = MonotonicMs();
  // Two readings may be equal, but the later one must not be smaller.
  EXPECT_LE(a, MonotonicMs());
  // A day has 24 * 3600 * 100 = 8640000 hundredths, so the count stays below that.
  EXPECT_LT(HundredthsSinceMidnight(), 8'640'000);
}

TEST(Beep, SilentUntilAHandlerIsInstalled) {
  Beep(440, 100);  // no handler: nothing happens, nothing breaks
  std::vector<std::pair<int, int>> heard;
  SetBeepHandler([&](int hz, int ms) { heard.emplace_back(hz, ms); });
  Beep(880, 50);
  // An empty handler restores silence, so the third beep is not recorded. The lambda refers to the
  // local vector and must not stay installed after the test.
  SetBeepHandler({});
  Beep(220, 10);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_pair(880, 50));
}

}  // namespace
}  // namespace platform
