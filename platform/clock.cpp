// The system clock, the fake clock for tests, and the process-wide clock seam.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

class SystemClock : public ClockSource {
 public:
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    // A leap second (60) is shown as the last ordinary second.
    t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    t.weekday = parts.tm_wday;
    return t;
  }

  int64_t MonotonicMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
  }

  void SleepMs(int ms) override {
    if (ms <= 0) return;
    timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    timespec left{};
    // A signal (a resize, a child ending) cuts nanosleep short; sleep the rest.
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
  }
};

SystemClock& SystemSource() {
  // Never destroyed, so code running during static destruction can still ask the time.
  static SystemClock* clock = new SystemClock;
  return *clock;
}

ClockSource* installed = nullptr;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr int64_t kMsPerDay = 86'400'000;

}  // namespace

ClockSource& Clock() { return installed ? *installed : SystemSource(); }
void SetClock(ClockSource* source) { installed = source; }

LocalTime Now() { return Clock().Now(); }

int32_t MillisSinceMidnight() {
  const LocalTime t = Now();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

int32_t HundredthsSinceMidnight() {
  const LocalTime t = Now();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

int64_t MonotonicMs() { return Clock().MonotonicMs(); }
void SleepMs(int ms) { Clock().SleepMs(ms); }

FakeClock::FakeClock(LocalTime start) : start_(start) {}

LocalTime FakeClock::Now() {
  const int64_t startMs =
      ((static_cast<int64_t>(start_.hour) * 60 + start_.minute) * 60 + start_.second) * 1000 +
      start_.hundredths * 10;
  const int64_t totalMs = startMs + elapsedMs_;
  const int64_t dayShift = FloorDiv(totalMs, kMsPerDay);
  const int64_t msOfDay = totalMs - dayShift * kMsPerDay;

  LocalTime t;
  CivilFromDays(DaysFromCivil(start_.year, start_.month, start_.day) + dayShift, t.year, t.month,
                t.day);
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  t.minute = static_cast<int>(msOfDay / 60'000 % 60);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.hundredths = static_cast<int>(msOfDay % 1000 / 10);
  // The weekday moves on from the one the start was given with.
  t.weekday = static_cast<int>(((start_.weekday + dayShift) % 7 + 7) % 7);
  return t;
}

}  // namespace platform
