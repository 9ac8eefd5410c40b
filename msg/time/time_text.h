// Points in time as day number and seconds, file times, durations and dated texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A point in time: days since 1 January 1600 (day 0; -1 for an invalid date) and
// seconds since midnight (0..86399).
struct TimeStamp {
  int32_t Days = 0;
  int32_t Secs = 0;
  friend bool operator==(const TimeStamp&, const TimeStamp&) = default;
};

inline constexpr int32_t kBadDate = -1;
inline constexpr int32_t kSecondsPerDay = 86400;

// The day number of a calendar date (proleptic Gregorian), -1 when the date is invalid.
// A year below 100 is taken as 1900 + year, or 2000 + year when that is below 1950.
int32_t DayNumber(int year, int month, int day);
// Seconds since midnight, hours taken modulo 24 and the result modulo 86400.
int32_t SecondsOfDay(int hours, int minutes, int seconds);

// The calendar date of a day number (any day number, also before 1600).
struct CalendarDate {
  int year = 1600;
  int month = 1;
  int day = 1;
  int weekday = 6;  // 0 = Sunday .. 6 = Saturday
};
CalendarDate DateOfDayNumber(int32_t days);

// Now, from platform::Now() (so a FakeClock drives it).
TimeStamp GetNow();
// The stamp of a file time in seconds since the epoch, in local time.
TimeStamp StampFromUnix(int64_t mtime);

// A packed DOS file time: date word (year - 1980, month, day) in the high 16 bits, time
// word (hours, minutes, seconds / 2) in the low 16 bits.
TimeStamp UnpackFileTime(uint32_t packed);
// Packs a stamp (seconds rounded down to even; years outside 1980..2107 cannot be packed
// and give 0).
uint32_t PackFileTime(const TimeStamp& stamp);

// The three date/time pairs of a directory search record.
struct FileDateTime {
  uint16_t Date = 0;
  uint16_t Time = 0;
};
struct FindRecord {
  FileDateTime Creation;    // bytes 4-7 of the system's record
  FileDateTime LastAccess;  // bytes 8-11
  FileDateTime LastWrite;   // bytes 12-15
};
// Which: 0 last write, 1 creation, 2 last access.
enum : int { kFindLastWrite = 0, kFindCreation = 1, kFindLastAccess = 2 };
TimeStamp GetFindStamp(int which, const FindRecord& record);
void SetFindStamp(FindRecord& record, int which, const TimeStamp& stamp);

// |b - a| in seconds.
int32_t SecondsBetween(const TimeStamp& a, const TimeStamp& b);
// b - a in seconds (negative when b is earlier).
int32_t SecondsFromTo(const TimeStamp& a, const TimeStamp& b);

// "hh:mm:ss", with "n Days, " in front for a day or more and "Minus " for a negative.
std::string DurationText(int32_t seconds);
std::string ElapsedText(const TimeStamp& a, const TimeStamp& b);
std::string ElapsedSinceText(const TimeStamp& stamp);
// The date in DatePicture() and the time as " hh:mm:ss".
std::string StampText(const TimeStamp& stamp);
std::string NowText();

// The date picture of dated texts: "mm/dd/yyyy", "dd/mm/yyyy" or "yyyy/mm/dd" by the
// country's date order. "mm/dd/yyyy" until InitDatePicture runs (start-up, after the
// locale is set up).
const std::string& DatePicture();
void InitDatePicture();
void SetDatePicture(std::string_view picture);

// Date and time pictures. Date letters: d day, m month, y year (yy or yyyy), n month
// name, w weekday name (names cut or padded to the run's length). Time letters: h hours
// (24-hour clock), m minutes, s seconds. Any other character is copied.
std::string FormatDate(std::string_view picture, int32_t days);
std::string FormatTime(std::string_view picture, int32_t secs);
// The reverse: a date or time read from a text written in the picture, each letter's
// field taken from the same columns (leading blanks allowed; n and w are not read). Any
// other picture character only takes its column. kBadDate, or -1 for a time, when a field
// is not a number or the date or time does not exist.
int32_t ReadDate(std::string_view picture, std::string_view text);
int32_t ReadTime(std::string_view picture, std::string_view text);
// Both in one picture: an m that follows an h in the picture is minutes, otherwise month
// ("dd nnn yyyy hh:mm:ss").
std::string FormatPicture(std::string_view picture, const TimeStamp& stamp);

// Month names 1..12 (index 0 unused) and day names 0 (Sunday)..6, English until start-up
// loads them from the catalogue (LoadDateNames, msg/date_names.h).
extern std::array<std::string, 13> MonthNames;
extern std::array<std::string, 7> DayNames;
