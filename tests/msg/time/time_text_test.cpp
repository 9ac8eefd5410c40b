// Tests of day numbers, file times, stamp differences, duration and date texts.
#include "msg/time/time_text.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock.h"

namespace {

// Pins calendar and clock arithmetic to known numbers: dates become day numbers, stamps become
// differences, packed file times or text, and back again where a way back exists. A TimeStamp, a
// day number with seconds of that day, is what these steps pass along. Tests that read the current
// time install a FakeClock first. The date picture and the month names are shared state, so the
// tests that change them put the old value back.
TEST(TimeTextTest, DayNumbers) {
  struct Case {
    int year, month, day;
    int32_t days;
  };
  // Day 0 is 1 January 1600. Years of two digits are windowed: 50 and 70 mean 1950 and 1970, 0 and
  // 49 mean 2000 and 2049. What the calendar does not hold answers -1, such as 29 February 1900,
  // since that century year has no leap day.
  const Case cases[] = {
      {1600, 1, 1, 0},      {1600, 1, 31, 30},    {1600, 2, 1, 31},      {1600, 2, 29, 59},
      {1600, 3, 1, 60},     {1600, 12, 31, 365},  {1601, 1, 1, 366},     {1700, 3, 1, 36584},
      {1900, 1, 1, 109573}, {1970, 1, 1, 135140}, {2000, 2, 29, 146156}, {2026, 12, 18, 155945},
      {70, 1, 1, 135140},   {49, 1, 1, 163995},   {50, 1, 1, 127835},    {0, 1, 1, 146097},
      {2001, 2, 29, -1},    {1900, 2, 29, -1},    {2026, 13, 1, -1},     {2026, 0, 1, -1},
      {2026, 4, 31, -1},    {2026, 1, 0, -1},     {1599, 12, 31, -1},    {-5, 1, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.days)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(TimeTextTest, DayNumbersRoundTripThroughCalendarDates) {
  // Steps of seven from a Saturday land on Saturdays only, so this loop proves nothing about
  // weekdays; the two checks below do that.
  for (int32_t days = 0; days < 200000; days += 7) {
    const CalendarDate date = DateOfDayNumber(days);
    ASSERT_EQ(DayNumber(date.year, date.month, date.day), days) << days;
  }
  const CalendarDate friday = DateOfDayNumber(DayNumber(2026, 12, 18));
  // Day 155945 is 6 more than a multiple of 7, so it falls six weekdays after the Saturday of day
  // 0: a Friday, numbered 5.
  EXPECT_EQ(friday.weekday, 5);
  EXPECT_EQ(DateOfDayNumber(0).weekday, 6);  // 1 January 1600 was a Saturday
}

TEST(TimeTextTest, SecondsOfDay) {
  EXPECT_EQ(SecondsOfDay(14, 5, 9), 50709);
  EXPECT_EQ(SecondsOfDay(25, 0, 0), 3600);  // hours modulo 24
  EXPECT_EQ(SecondsOfDay(23, 59, 60), 0);   // and the result modulo a day
}

TEST(TimeTextTest, DurationTexts) {
  // Days appear only from 86400 seconds on: 90061 is one day and 3661 seconds. The smallest
  // int32_t has no positive counterpart in its type, so its size must be worked out without a
  // plain negation: 2147483648 is 24855 days and 11648 seconds, or 03:14:08.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "00:00:00"},
      {3725, "01:02:05"},
      {90061, "1 Days, 01:01:01"},
      {-61, "Minus 00:01:01"},
      {86400, "1 Days, 00:00:00"},
      {172800 + 59, "2 Days, 00:00:59"},
      {86399, "23:59:59"},
      {std::numeric_limits<int32_t>::min(), "Minus 24855 Days, 03:14:08"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DurationText(seconds), text) << seconds;
}

TEST(TimeTextTest, Differences) {
  const TimeStamp lateEvening{1000, 86399};
  const TimeStamp midnight{1001, 0};
  EXPECT_EQ(SecondsFromTo(lateEvening, midnight), 1);
  EXPECT_EQ(SecondsFromTo(midnight, lateEvening), -1);
  EXPECT_EQ(SecondsBetween(midnight, lateEvening), 1);
  // Two days forward less the half hour by which the clock time is earlier: 172800 - 1800 =
  // 171000.
  EXPECT_EQ(SecondsFromTo({10, 3600}, {12, 1800}), 2 * 86400 - 1800);
  EXPECT_EQ(SecondsFromTo({10, 50}, {10, 50}), 0);
  EXPECT_EQ(ElapsedText({10, 0}, {11, 3661}), "1 Days, 01:01:01");
  EXPECT_EQ(ElapsedText({11, 3661}, {10, 0}), "Minus 1 Days, 01:01:01");
}

TEST(TimeTextTest, ElapsedSinceUsesTheClock) {
  platform::FakeClock clock({2026, 12, 18, 23, 59, 59, 0, 5});
  platform::ScopedClock scoped(clock);
  const TimeStamp start = GetNow();
  EXPECT_EQ(start, (TimeStamp{DayNumber(2026, 12, 18), 86399}));
  // One second past 23:59:59 is second 0 of the next day, so the difference has to count the day
  // change and not just subtract the seconds.
  clock.Advance(1000);
  EXPECT_EQ(ElapsedSinceText(start), "00:00:01");
  // A start ten seconds ahead of the clock gives a negative time, not zero.
  EXPECT_EQ(ElapsedSinceText({start.Days + 1, 10}), "Minus 00:00:10");
}

TEST(TimeTextTest, PackedFileTimes) {
  // 18 December 2026 14:05:08: date word (46 << 9 | 12 << 5 | 18), time word (14 << 11 | 5 << 5 | 4).
  const uint32_t packed =
      (uint32_t{(46u << 9) | (12u << 5) | 18u} << 16) | ((14u << 11) | (5u << 5) | 4u);
  // The time word counts seconds in twos, so its 4 comes back as 8; the 46 in the date word counts
  // years from 1980.
  const TimeStamp stamp = UnpackFileTime(packed);
  EXPECT_EQ(stamp, (TimeStamp{DayNumber(2026, 12, 18), SecondsOfDay(14, 5, 8)}));
  EXPECT_EQ(PackFileTime(stamp), packed);
  EXPECT_EQ(PackFileTime({DayNumber(2026, 12, 18), SecondsOfDay(14, 5, 9)}),
            packed);                      // odd second rounds down
  EXPECT_EQ(UnpackFileTime(0).Days, -1);  // month 0 is no date
  // 1979 lies before the first year the date word can hold, so the answer is 0 and not a wrapped
  // year.
  EXPECT_EQ(PackFileTime({DayNumber(1979, 12, 31), 0}), 0u);
}

TEST(TimeTextTest, FindStampsSelectTheirPair) {
  FindRecord record;
  const TimeStamp write{DayNumber(2026, 12, 18), SecondsOfDay(9, 0, 1)};
  const TimeStamp creation{DayNumber(2001, 2, 3), SecondsOfDay(4, 5, 6)};
  const TimeStamp access{DayNumber(2099, 12, 31), SecondsOfDay(23, 59, 59)};
  // All three stamps are written before any is read, so a write that lands in the wrong pair shows
  // up below.
  SetFindStamp(record, kFindLastWrite, write);
  SetFindStamp(record, kFindCreation, creation);
  SetFindStamp(record, kFindLastAccess, access);
  // Odd seconds lose one on the way through the halved field: 09:00:01 returns as 09:00:00, while
  // the even 04:05:06 survives whole.
  EXPECT_EQ(GetFindStamp(kFindLastWrite, record), (TimeStamp{write.Days, write.Secs - 1}));
  EXPECT_EQ(GetFindStamp(kFindCreation, record), creation);
  EXPECT_EQ(GetFindStamp(kFindLastAccess, record), (TimeStamp{access.Days, access.Secs - 1}));
  EXPECT_EQ(record.LastWrite.Date, (46 << 9) | (12 << 5) | 18);
  EXPECT_EQ(record.Creation.Time, (4 << 11) | (5 << 5) | 3);
}

TEST(TimeTextTest, StampFromUnixIsLocalTime) {
  const std::time_t moment = 1766000000;
  std::tm local{};
  // The expected stamp comes from the C library, so the test holds in whatever zone the machine is
  // set to.
  localtime_r(&moment, &local);
  EXPECT_EQ(StampFromUnix(moment),
            (TimeStamp{DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       SecondsOfDay(local.tm_hour, local.tm_min, local.tm_sec)}));
}

TEST(TimeTextTest, Pictures) {
  // Month 03, day 07, minute 05 and second 09 all differ, so a mixed-up field cannot pass. "mm" is
  // the month in a date but the minutes after "hh", and a run of n cuts or pads the month name to
  // its length.
  const TimeStamp stamp{DayNumber(2026, 3, 7), SecondsOfDay(14, 5, 9)};
  const std::pair<const char*, const char*> cases[] = {
      {"mm/dd/yyyy", "03/07/2026"},
      {"dd/mm/yyyy", "07/03/2026"},
      {"yyyy/mm/dd", "2026/03/07"},
      {"www dd-nnn-yyyy", "Sat 07-Mar-2026"},
      {"dd nnn yyyy", "07 Mar 2026"},
      {"hh:mm", "14:05"},
      {"hh mm", "14 05"},
      {"dd nnn yyyy hh:mm:ss", "07 Mar 2026 14:05:09"},
      {"mm/dd/yy", "03/07/26"},
      {"nnnnnnnnn|", "March    |"},
  };
  for (const auto& [picture, text] : cases)
    EXPECT_EQ(FormatPicture(picture, stamp), text) << picture;
  EXPECT_EQ(FormatDate("mm", stamp.Days), "03");
  EXPECT_EQ(FormatTime("mm:ss", stamp.Secs), "05:09");
}

TEST(TimeTextTest, NamesFromTheCatalogueAreCutByCharacters) {
  const std::string saved = MonthNames[3];
  // The name is four characters in five bytes. Three n's must keep three characters, which are
  // four bytes; a cut after three bytes would drop the r.
  MonthNames[3] = "M\xC3\xA4rz";
  EXPECT_EQ(FormatDate("nnn", DayNumber(2026, 3, 1)), "M\xC3\xA4r");
  MonthNames[3] = saved;
}

TEST(TimeTextTest, StampTextFollowsTheDatePicture) {
  const TimeStamp stamp{DayNumber(2026, 12, 18), SecondsOfDay(14, 5, 9)};
  EXPECT_EQ(StampText(stamp), "12/18/2026 14:05:09");
  // Only the date half follows this setting; the time stays hh:mm:ss.
  SetDatePicture("dd/mm/yyyy");
  EXPECT_EQ(StampText(stamp), "18/12/2026 14:05:09");
  SetDatePicture("mm/dd/yyyy");
  platform::FakeClock clock({2026, 12, 18, 14, 5, 9, 50, 5});
  platform::ScopedClock scoped(clock);
  EXPECT_EQ(NowText(), "12/18/2026 14:05:09");
}

}  // namespace
