// Tests that file times become exactly the local stamps localtime_r gives, across the
// transitions of zones with daylight saving, odd offsets and leap seconds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "msg/time/time_text.h"

namespace {

constexpr int32_t kEpochDay = 135140;  // 1 January 1970

// Sets TZ for its lifetime and puts the old value back.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// The stamp straight from localtime_r: no day number before 1600.
TimeStamp Reference(int64_t mtime) {
  const auto seconds = static_cast<std::time_t>(mtime);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {kBadDate, 0};
  const int64_t year = static_cast<int64_t>(local.tm_year) + 1900;
  const int32_t secs = SecondsOfDay(local.tm_hour, local.tm_min, local.tm_sec);
  if (year < 1600 || year > INT_MAX) return {kBadDate, secs};
  return {DayNumber(static_cast<int>(year), local.tm_mon + 1, local.tm_mday), secs};
}

// A stamp as "days/seconds", so a failure shows both numbers.
std::string Show(const TimeStamp& stamp) {
  return std::to_string(stamp.Days) + "/" + std::to_string(stamp.Secs);
}

// Local minus universal seconds at `mtime` as localtime_r sees it.
int64_t OffsetAt(int64_t mtime) {
  const TimeStamp stamp = Reference(mtime);
  return (static_cast<int64_t>(stamp.Days) - kEpochDay) * kSecondsPerDay + stamp.Secs - mtime;
}

// Every moment in [from, to) at which the offset changes, found by stepping a day at a
// time and bisecting each change down to the second.
std::vector<int64_t> Transitions(int64_t from, int64_t to) {
  std::vector<int64_t> found;
  for (int64_t t = from; t < to; t += kSecondsPerDay) {
    if (OffsetAt(t) == OffsetAt(t + kSecondsPerDay)) continue;
    int64_t before = t, after = t + kSecondsPerDay;
    const int64_t old = OffsetAt(before);
    while (after - before > 1) {
      const int64_t middle = before + (after - before) / 2;
      (OffsetAt(middle) == old ? before : after) = middle;
    }
    found.push_back(after);
  }
  return found;
}

bool ZoneAvailable(const std::string& zone) {
  // A rule spelled out in TZ itself needs no file.
  if (zone.find('/') == std::string::npos || zone.find(',') != std::string::npos) return true;
  struct stat st;
  return stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) == 0;
}

// The years of file times worth checking near every transition: 1900 to 2040.
constexpr int64_t kFrom = -2208988800;
constexpr int64_t kTo = 2208988800;

TEST(LocalStampTest, MatchesLocaltimeAcrossEveryTransition) {
  const std::string zones[] = {
      "UTC0",
      "EST5EDT,M3.2.0,M11.1.0",                                 // whole-hour daylight saving
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",                   // half an hour of daylight saving
      "<+0545>-5:45",                                           // a fixed odd offset
      "ODD-0:19:32DDD-1:19:32,M3.5.0/1:07:13,M10.5.0/2:59:59",  // changes off the quarter hour
      "America/New_York",
      "Europe/Amsterdam",     // +0:19:32 until 1937
      "Australia/Lord_Howe",  // half-hour daylight saving
      "Asia/Kathmandu",       // +5:30 to +5:45 in 1986
      "Africa/Casablanca",    // daylight saving paused every Ramadan
      "right/Europe/London",  // leap seconds
  };
  for (const std::string& zone : zones) {
    if (!ZoneAvailable(zone)) {
      std::printf("zone %s not installed: skipped\n", zone.c_str());
      continue;
    }
    ScopedZone scoped(zone);
    const std::vector<int64_t> transitions = Transitions(kFrom, kTo);
    if (zone != "UTC0" && zone != "<+0545>-5:45") {
      EXPECT_FALSE(transitions.empty()) << zone;
    }
    // Each second around a transition, visited in a scattered order so that quarter
    // hours are met first at every position within them.
    constexpr int64_t kAround = 960;
    for (const int64_t at : transitions) {
      for (int64_t i = 0; i < 2 * kAround; ++i) {
        const int64_t t = at - kAround + (i * 1237) % (2 * kAround);
        ASSERT_EQ(Show(StampFromUnix(t)), Show(Reference(t)))
            << zone << " at " << t << " near " << at;
      }
    }
    // And times scattered over every century the calendar holds, some far beyond it.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
      const int64_t t = static_cast<int64_t>(random() % 40000000000ull) - 20000000000;
      ASSERT_EQ(Show(StampFromUnix(t)), Show(Reference(t))) << zone << " at " << t;
      ASSERT_EQ(Show(StampFromUnix(t + 1)), Show(Reference(t + 1))) << zone << " at " << t + 1;
    }
    for (const int64_t t : {INT64_MIN, INT64_MIN + 1, int64_t{-1} << 57, int64_t{1} << 57,
                            INT64_MAX - 1, INT64_MAX, int64_t{0}, int64_t{-1}}) {
      EXPECT_EQ(Show(StampFromUnix(t)), Show(Reference(t))) << zone << " at " << t;
      EXPECT_EQ(Show(StampFromUnix(t)), Show(Reference(t))) << zone << " at " << t;
    }
  }
}

TEST(LocalStampTest, AnotherZoneIsNoticed) {
  const int64_t summer = 1781870400;  // 19 June 2026, 12:00 universal time
  TimeStamp inNewYork, inSydney;      // the second call of each zone answers from memory
  {
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    StampFromUnix(summer);
    inNewYork = StampFromUnix(summer);
    EXPECT_EQ(Show(inNewYork), Show({DayNumber(2026, 6, 19), SecondsOfDay(8, 0, 0)}));
  }
  {
    ScopedZone zone("AEST-10AEDT,M10.1.0,M4.1.0/3");
    inSydney = StampFromUnix(summer);
    EXPECT_EQ(Show(inSydney), Show({DayNumber(2026, 6, 19), SecondsOfDay(22, 0, 0)}));
    EXPECT_EQ(Show(StampFromUnix(summer)), Show(inSydney));
  }
}

TEST(LocalStampTest, YearsBefore1600HaveNoDayNumber) {
  ScopedZone zone("UTC0");
  struct Case {
    int64_t mtime;
    TimeStamp stamp;
  };
  const Case cases[] = {
      {-11676096000, {0, 0}},                   // 1 January 1600
      {-11676096000 - 1, {kBadDate, 86399}},    // the second before
      {-60576249600 + 3661, {kBadDate, 3661}},  // 1 June 50: no two-digit year 1950
      {0, {kEpochDay, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(StampFromUnix(c.mtime)), Show(c.stamp)) << c.mtime;
    EXPECT_EQ(Show(StampFromUnix(c.mtime)), Show(c.stamp)) << c.mtime;  // and when remembered
  }
}

}  // namespace
