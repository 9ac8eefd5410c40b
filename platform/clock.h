// Wall clock, midnight-based counters and sleeping, behind a seam that tests replace.
#pragma once

#include <cstdint>

namespace platform {

// A broken-down local time, whole fields as people read them.
struct LocalTime {
  int year = 1600;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
  int weekday = 0;     // 0 = Sunday .. 6 = Saturday
};

// Where time comes from. The real source reads the system clock and sleeps with
// nanosleep; a test installs a FakeClock whose time moves only when told (or slept).
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual LocalTime Now() = 0;
  // A monotonic millisecond counter, for measuring intervals.
  virtual int64_t MonotonicMs() = 0;
  virtual void SleepMs(int ms) = 0;
};

// The clock everything uses. SetClock(nullptr) goes back to the system clock.
ClockSource& Clock();
void SetClock(ClockSource* source);

// Shorthands over Clock().
LocalTime Now();
int32_t MillisSinceMidnight();
int32_t HundredthsSinceMidnight();
int64_t MonotonicMs();
void SleepMs(int ms);

// A clock for tests: starts at the given local time; SleepMs and Advance move it.
class FakeClock : public ClockSource {
 public:
  explicit FakeClock(LocalTime start = {2026, 12, 18, 9, 0, 0, 0, 5});
  LocalTime Now() override;
  int64_t MonotonicMs() override { return elapsedMs_; }
  void SleepMs(int ms) override { Advance(ms); }
  void Advance(int64_t ms) { elapsedMs_ += ms; }
  int64_t SleptMs() const { return elapsedMs_; }

 private:
  LocalTime start_;
  int64_t elapsedMs_ = 0;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
 public:
  explicit ScopedClock(ClockSource& source) { SetClock(&source); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
