// Day numbers, file times, stamp differences, duration and date texts.
#include "msg/time/time_text.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/utf8.h"

std::array<std::string, 13> MonthNames = {"",        "January",  "February", "March",  "April",
                                          "May",     "June",     "July",     "August", "September",
                                          "October", "November", "December"};
std::array<std::string, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};

namespace {

// Two-digit years below this (as 19yy) belong to the next century.
constexpr int kCenturyThreshold = 1950;
// 1 January 1600 was a Saturday.
constexpr int kWeekdayOfDayZero = 6;

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string Padded(int64_t value, size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

size_t RunLength(std::string_view picture, size_t pos) {
  size_t end = pos;
  while (end < picture.size() && picture[end] == picture[pos]) ++end;
  return end - pos;
}

std::string DateField(char letter, size_t count, const CalendarDate& date) {
  switch (letter) {
    case 'd': return Padded(date.day, count);
    case 'm': return Padded(date.month, count);
    case 'y': {
      if (count >= 4) return Padded(date.year, count);
      int64_t modulus = 1;
      for (size_t i = 0; i < count; ++i) modulus *= 10;
      return Padded(((date.year % modulus) + modulus) % modulus, count);
    }
    case 'n': return utf8::FitChars(MonthNames[static_cast<size_t>(date.month)], count);
    case 'w': return utf8::FitChars(DayNames[static_cast<size_t>(date.weekday)], count);
    default: return std::string(count, letter);
  }
}

std::string TimeField(char letter, size_t count, int32_t secs) {
  const int32_t s = ((secs % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  switch (letter) {
    case 'h': return Padded(s / 3600, count);
    case 'm': return Padded(s / 60 % 60, count);
    case 's': return Padded(s % 60, count);
    default: return std::string(count, letter);
  }
}

bool IsDateLetter(char c) { return c == 'd' || c == 'm' || c == 'y' || c == 'n' || c == 'w'; }
bool IsTimeLetter(char c) { return c == 'h' || c == 'm' || c == 's'; }

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Both difference operations: the later stamp first, the sign remembered.
int64_t OrderedDifference(TimeStamp a, TimeStamp b, int& sign) {
  sign = 1;
  if (a.Days > b.Days || (a.Days == b.Days && a.Secs > b.Secs)) {
    std::swap(a, b);
    sign = -1;
  }
  int64_t days = static_cast<int64_t>(b.Days) - a.Days;
  int64_t secs = static_cast<int64_t>(b.Secs) - a.Secs;
  if (secs < 0) {
    secs += kSecondsPerDay;
    days -= 1;
  }
  return days * kSecondsPerDay + secs;
}

std::string datePicture = "mm/dd/yyyy";

}  // namespace

int32_t DayNumber(int year, int month, int day) {
  if (year < 0) return kBadDate;
  if (year < 100) year += (1900 + year < kCenturyThreshold) ? 2000 : 1900;
  if (year < 1600 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return kBadDate;
  }
  if (year == 1600 && month <= 2) return month == 1 ? day - 1 : 30 + day;
  int64_t y = year;
  int64_t m = month;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  const int64_t days =
      (y - 1600) / 100 * 146097 / 4 + (y - 1600) % 100 * 1461 / 4 + (153 * m + 2) / 5 + day + 59;
  return days > std::numeric_limits<int32_t>::max() ? kBadDate : static_cast<int32_t>(days);
}

int32_t SecondsOfDay(int hours, int minutes, int seconds) {
  const int64_t secs =
      static_cast<int64_t>(hours % 24) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds;
  return static_cast<int32_t>(((secs % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay);
}

CalendarDate DateOfDayNumber(int32_t days) {
  // Civil date from a day count, with 400-year eras starting on 1 March (1600 is an era
  // start, and 1 March 1600 is day 60).
  const int64_t z = static_cast<int64_t>(days) - 60;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CalendarDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(1600 + yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  date.weekday = static_cast<int>(((static_cast<int64_t>(days) + kWeekdayOfDayZero) % 7 + 7) % 7);
  return date;
}

TimeStamp GetNow() {
  const platform::LocalTime now = platform::Now();
  return {DayNumber(now.year, now.month, now.day), SecondsOfDay(now.hour, now.minute, now.second)};
}

namespace {

// 1 January 1970, the epoch of file times, as a day number.
constexpr int32_t kEpochDay = 135140;

// The stamp of a broken-down local time. A year before 1600 has no day number; that
// includes the years 0 to 99, which DayNumber would take for two-digit years.
TimeStamp StampOfLocal(const std::tm& local) {
  const int32_t secs = SecondsOfDay(local.tm_hour, local.tm_min, local.tm_sec);
  const int64_t year = static_cast<int64_t>(local.tm_year) + 1900;
  if (year < 1600 || year > std::numeric_limits<int>::max()) return {kBadDate, secs};
  return {DayNumber(static_cast<int>(year), local.tm_mon + 1, local.tm_mday), secs};
}

// What localtime_r says, with `leapSecond` set when it names the 61st second of a minute.
TimeStamp LocalStamp(int64_t mtime, bool& leapSecond) {
  const auto seconds = static_cast<std::time_t>(mtime);
  std::tm local{};
  leapSecond = false;
  if (localtime_r(&seconds, &local) == nullptr) return {kBadDate, 0};
  leapSecond = local.tm_sec == 60;
  return StampOfLocal(local);
}

// Local time is a file time shifted by the zone's offset, and the offset changes only at
// the zone's transitions, which the tz database puts days apart. So the offset found for
// one quarter hour serves every second of it, once both its ends are seen to agree; a
// quarter hour holding a transition or a leap second is left to localtime_r. Files come
// in clusters of nearby times, so a small direct-mapped table of quarter hours spares
// nearly every localtime_r call of a scan, with answers identical to it.
class LocalOffsetCache {
 public:
  TimeStamp Stamp(int64_t mtime) {
    // Times far beyond any calendar are left alone, so the arithmetic below never overflows.
    if (mtime < -kFarSeconds || mtime > kFarSeconds) return Direct(mtime);
    ForgetOnZoneChange();
    const int64_t bucket = FloorDiv(mtime, kBucketSeconds);
    Slot& slot = slots_[static_cast<size_t>(bucket) & (kSlots - 1)];
    if (slot.bucket != bucket || slot.state == State::Empty) {
      // First sight of this quarter hour: answer as before and remember it; it is checked
      // when a second file falls into it.
      slot = {bucket, 0, State::Seen};
      return Direct(mtime);
    }
    if (slot.state == State::Seen) Check(slot);
    if (slot.state == State::Mixed) return Direct(mtime);
    return FromLocalSeconds(mtime + slot.offset);
  }

 private:
  static constexpr int64_t kBucketSeconds = 15 * 60;
  static constexpr size_t kSlots = 256;
  static constexpr int64_t kFarSeconds = int64_t{1} << 56;

  enum class State : uint8_t { Empty, Seen, Uniform, Mixed };
  struct Slot {
    int64_t bucket = 0;
    int32_t offset = 0;  // local seconds since the epoch minus the file time
    State state = State::Empty;
  };

  static TimeStamp Direct(int64_t mtime) {
    bool leapSecond = false;
    return LocalStamp(mtime, leapSecond);
  }

  // Local seconds since the epoch at `mtime`; false when localtime_r gives no valid day
  // or a leap second there.
  static bool LocalSeconds(int64_t mtime, int64_t& local) {
    bool leapSecond = false;
    const TimeStamp stamp = LocalStamp(mtime, leapSecond);
    if (leapSecond || stamp.Days == kBadDate) return false;
    local = (static_cast<int64_t>(stamp.Days) - kEpochDay) * kSecondsPerDay + stamp.Secs;
    return true;
  }

  static TimeStamp FromLocalSeconds(int64_t local) {
    const int64_t days = FloorDiv(local, kSecondsPerDay);
    return {static_cast<int32_t>(days + kEpochDay),
            static_cast<int32_t>(local - days * kSecondsPerDay)};
  }

  // Decides whether one offset holds for the whole quarter hour.
  static void Check(Slot& slot) {
    const int64_t first = slot.bucket * kBucketSeconds;
    const int64_t last = first + kBucketSeconds - 1;
    int64_t firstLocal = 0, lastLocal = 0;
    if (LocalSeconds(first, firstLocal) && LocalSeconds(last, lastLocal) &&
        firstLocal - first == lastLocal - last &&
        std::abs(firstLocal - first) <= std::numeric_limits<int32_t>::max()) {
      slot.offset = static_cast<int32_t>(firstLocal - first);
      slot.state = State::Uniform;
    } else {
      slot.state = State::Mixed;
    }
  }

  // Another zone means other offsets: everything remembered is dropped. The zone is told
  // by what tzset publishes, its names and standard offset, which localtime_r works
  // from; reading the environment on every call would cost as much as localtime_r.
  void ForgetOnZoneChange() {
    const Zone zone{tzname[0], tzname[1], timezone, daylight};
    if (zone == zone_) return;
    zone_ = zone;
    slots_.fill(Slot{});
  }

  struct Zone {
    const char* standardName = nullptr;
    const char* daylightName = nullptr;
    long standardOffset = 0;
    int hasDaylight = 0;
    friend bool operator==(const Zone&, const Zone&) = default;
  };

  std::array<Slot, kSlots> slots_{};
  Zone zone_;
};

}  // namespace

TimeStamp StampFromUnix(int64_t mtime) {
  // One table per thread: it is filled as it is read.
  thread_local LocalOffsetCache cache;
  return cache.Stamp(mtime);
}

TimeStamp UnpackFileTime(uint32_t packed) {
  const uint32_t date = packed >> 16;
  const uint32_t time = packed & 0xFFFF;
  return {DayNumber(static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 0x0F),
                    static_cast<int>(date & 0x1F)),
          SecondsOfDay(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F),
                       static_cast<int>((time & 0x1F) * 2))};
}

uint32_t PackFileTime(const TimeStamp& stamp) {
  const CalendarDate date = DateOfDayNumber(stamp.Days);
  if (stamp.Days < 0 || date.year < 1980 || date.year > 2107) return 0;
  const int32_t secs = ((stamp.Secs % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  const auto dateWord =
      static_cast<uint32_t>(((date.year - 1980) << 9) | (date.month << 5) | date.day);
  const auto timeWord =
      static_cast<uint32_t>(((secs / 3600) << 11) | ((secs / 60 % 60) << 5) | (secs % 60 / 2));
  return (dateWord << 16) | timeWord;
}

namespace {
template <typename Record>
auto& Pair(Record& record, int which) {
  switch (which) {
    case kFindCreation: return record.Creation;
    case kFindLastAccess: return record.LastAccess;
    default: return record.LastWrite;
  }
}
}  // namespace

TimeStamp GetFindStamp(int which, const FindRecord& record) {
  const FileDateTime& pair = Pair(record, which);
  return UnpackFileTime((static_cast<uint32_t>(pair.Date) << 16) | pair.Time);
}

void SetFindStamp(FindRecord& record, int which, const TimeStamp& stamp) {
  const uint32_t packed = PackFileTime(stamp);
  FileDateTime& pair = Pair(record, which);
  pair.Date = static_cast<uint16_t>(packed >> 16);
  pair.Time = static_cast<uint16_t>(packed & 0xFFFF);
}

int32_t SecondsBetween(const TimeStamp& a, const TimeStamp& b) {
  int sign = 1;
  return ClampToInt32(OrderedDifference(a, b, sign));
}

int32_t SecondsFromTo(const TimeStamp& a, const TimeStamp& b) {
  int sign = 1;
  const int64_t difference = OrderedDifference(a, b, sign);
  return ClampToInt32(difference * sign);
}

std::string DurationText(int32_t seconds) {
  const int64_t a = std::llabs(static_cast<int64_t>(seconds));
  std::string text;
  if (a / kSecondsPerDay > 0) text = std::to_string(a / kSecondsPerDay) + " Days, ";
  text += Padded(a / 3600 % 24, 2) + ":" + Padded(a / 60 % 60, 2) + ":" + Padded(a % 60, 2);
  return seconds < 0 ? "Minus " + text : text;
}

std::string ElapsedText(const TimeStamp& a, const TimeStamp& b) {
  return DurationText(SecondsFromTo(a, b));
}

std::string ElapsedSinceText(const TimeStamp& stamp) { return ElapsedText(stamp, GetNow()); }

std::string StampText(const TimeStamp& stamp) {
  return FormatDate(DatePicture(), stamp.Days) + FormatTime(" hh:mm:ss", stamp.Secs);
}

std::string NowText() { return StampText(GetNow()); }

const std::string& DatePicture() { return datePicture; }

void InitDatePicture() {
  switch (platform::LocaleDateOrder()) {
    case platform::DateOrder::DayMonthYear: datePicture = "dd/mm/yyyy"; break;
    case platform::DateOrder::YearMonthDay: datePicture = "yyyy/mm/dd"; break;
    case platform::DateOrder::MonthDayYear: datePicture = "mm/dd/yyyy"; break;
  }
}

void SetDatePicture(std::string_view picture) { datePicture = picture; }

std::string FormatDate(std::string_view picture, int32_t days) {
  const CalendarDate date = DateOfDayNumber(days);
  std::string out;
  for (size_t pos = 0; pos < picture.size();) {
    const size_t count = RunLength(picture, pos);
    if (IsDateLetter(picture[pos])) out += DateField(picture[pos], count, date);
    else out.append(picture.substr(pos, count));
    pos += count;
  }
  return out;
}

std::string FormatTime(std::string_view picture, int32_t secs) {
  std::string out;
  for (size_t pos = 0; pos < picture.size();) {
    const size_t count = RunLength(picture, pos);
    if (IsTimeLetter(picture[pos])) out += TimeField(picture[pos], count, secs);
    else out.append(picture.substr(pos, count));
    pos += count;
  }
  return out;
}

namespace {

// The number in `count` columns of `text` from `pos`: blanks before the digits, digits to
// the end of the columns. -1 when it is anything else or the text ends first.
int FieldValue(std::string_view text, size_t pos, size_t count) {
  if (pos + count > text.size()) return -1;
  const std::string_view field = text.substr(pos, count);
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return -1;
  int value = 0;
  for (const char c : field.substr(first)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Reads the fields of `letters` from the columns the picture gives them; false when one
// of them is no number. `values` receives the value of each letter found.
bool ReadFields(std::string_view picture, std::string_view text, std::string_view letters,
                int* values) {
  for (size_t pos = 0; pos < picture.size();) {
    const size_t count = RunLength(picture, pos);
    const size_t which = letters.find(picture[pos]);
    if (which != std::string_view::npos) {
      const int value = FieldValue(text, pos, count);
      if (value < 0) return false;
      values[which] = value;
    }
    pos += count;
  }
  return true;
}

}  // namespace

int32_t ReadDate(std::string_view picture, std::string_view text) {
  int values[3] = {-1, -1, -1};  // y, m, d
  if (!ReadFields(picture, text, "ymd", values)) return kBadDate;
  if (values[0] < 0 || values[1] < 0 || values[2] < 0) return kBadDate;
  return DayNumber(values[0], values[1], values[2]);
}

int32_t ReadTime(std::string_view picture, std::string_view text) {
  int values[3] = {0, 0, 0};  // h, m, s
  if (!ReadFields(picture, text, "hms", values)) return -1;
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return -1;
  return SecondsOfDay(values[0], values[1], values[2]);
}

std::string FormatPicture(std::string_view picture, const TimeStamp& stamp) {
  const CalendarDate date = DateOfDayNumber(stamp.Days);
  std::string out;
  bool afterHours = false;
  for (size_t pos = 0; pos < picture.size();) {
    const char letter = picture[pos];
    const size_t count = RunLength(picture, pos);
    if (letter == 'h') afterHours = true;
    if (letter == 'h' || letter == 's' || (letter == 'm' && afterHours)) {
      out += TimeField(letter, count, stamp.Secs);
    } else if (IsDateLetter(letter)) {
      out += DateField(letter, count, date);
    } else {
      out.append(picture.substr(pos, count));
    }
    pos += count;
  }
  return out;
}
