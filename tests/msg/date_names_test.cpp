// Tests of the month and day names taken from the message catalogue.
#include "msg/date_names.h"

#include <gtest/gtest.h>

#include <string>

#include "msg/msg_file.h"
#include "msg/time/time_text.h"
#include "msg_test_support.h"

namespace {

// Compiles a small catalogue of twelve month names and seven day names, loads both runs into the
// MonthNames and DayNames globals, and checks how over-long names are cut and what FormatDate
// makes of them.
TEST(DateNamesTest, LoadedFromTheCatalogueAndCut) {
  TempDir dir;
  std::string source;
  const char* months[] = {"Januar",    "Februar", "M\xC3\xA4rz", "April",
                          "Mai",       "Juni",    "Juli",        "August",
                          "September", "Oktober", "November",    "Dezemberdezember"};
  for (int i = 0; i < 12; ++i) source += std::to_string(i + 1) + " '" + months[i] + "'\n";
  const char* days[] = {"Sonntag",
                        "Montag",
                        "Dienstag",
                        "Mittwoch",
                        "Donnerstag",
                        "Freitag",
                        "Sonnabend-und-Samstag"};
  for (int i = 0; i < 7; ++i) source += std::to_string(i + 13) + " '" + days[i] + "'\n";
  WriteText(dir.File("NAMES.MSG"), source);
  ASSERT_TRUE(UseCatalogueForTests(dir.File("NAMES.MSG")));
  // Both tables are shared by the whole process, so they are copied here and put back at the end.
  const auto savedMonths = MonthNames;
  const auto savedDays = DayNames;
  LoadDateNames(1, 13);
  EXPECT_EQ(MonthNames[3], "M\xC3\xA4rz");
  // Months are cut at 12 characters, days at 15.
  EXPECT_EQ(MonthNames[12], "Dezemberdeze");
  EXPECT_EQ(DayNames[0], "Sonntag");
  EXPECT_EQ(DayNames[6], "Sonnabend-und-S");
  // 7 March 2026 is a Saturday, so "Son" comes from Sonnabend.
  EXPECT_EQ(FormatDate("www dd-nnn-yyyy", DayNumber(2026, 3, 7)), "Son 07-M\xC3\xA4r-2026");
  MonthNames = savedMonths;
  DayNames = savedDays;
  MsgFile.reset();
}

}  // namespace
