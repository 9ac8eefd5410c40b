// The country settings: date order from date formats, separator and character set.
#include "platform/locale.h"

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "temp_dir.h"

namespace platform {
namespace {

// A format without a usable day, month and year, such as "%H:%M", an empty one or null, falls back
// to MonthDayYear. "%D" and "%F" are shorthands for whole dates, and a flag or modifier as in
// "%-d" or "%Ey" must not hide the letter behind it.
TEST(DateOrder, FromTheDateFormat) {
  const std::pair<const char*, DateOrder> cases[] = {
      {"%m/%d/%y", DateOrder::MonthDayYear},                                    // C and en_US
      {"%d.%m.%Y", DateOrder::DayMonthYear},                                    // de_DE
      {"%d/%m/%Y", DateOrder::DayMonthYear},                                    // en_GB
      {"%Y-%m-%d", DateOrder::YearMonthDay},                                    // sv_SE
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", DateOrder::YearMonthDay},  // ja_JP
      {"%e %B %Y", DateOrder::DayMonthYear},
      {"%-d/%-m/%y", DateOrder::DayMonthYear},
      {"%Ey/%m/%d", DateOrder::YearMonthDay},
      {"%D", DateOrder::MonthDayYear},
      {"%F", DateOrder::YearMonthDay},
      {"%%d %m %Y", DateOrder::MonthDayYear},  // "%%" is a literal percent, not a day
      {"", DateOrder::MonthDayYear},
      {"%H:%M", DateOrder::MonthDayYear},
      {nullptr, DateOrder::MonthDayYear},
  };
  // Streaming a null char pointer is undefined, so the null case gets a printable label.
  for (const auto& [format, order] : cases)
    EXPECT_EQ(DateOrderFromFormat(format), order) << (format ? format : "(null)");
}

TEST(Locale, CLocaleDefaults) {
  // The string is copied because later setlocale calls may overwrite the storage the pointer
  // refers to.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(ThousandsSeparator(), ',');  // C has none
  EXPECT_EQ(LocaleDateOrder(), DateOrder::MonthDayYear);
  EXPECT_FALSE(LocaleIsUtf8());
  if (std::setlocale(LC_ALL, "C.UTF-8")) {
    EXPECT_TRUE(LocaleIsUtf8());
  }
  std::setlocale(LC_ALL, old.c_str());
}

TEST(Locale, InitLocaleAdoptsTheUsersCharacterSetButKeepsThePoint) {
  // A successful probe also switches the locale, so the next line goes back to "C"; otherwise the
  // checks would pass without AdoptUserLocale doing anything.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  std::setlocale(LC_ALL, "C");
  {
    ScopedEnv lcAll("LC_ALL", "C.UTF-8");
    AdoptUserLocale();
  }
  EXPECT_TRUE(LocaleIsUtf8());
  // C.UTF-8 prints a point as well, so it is this query of the category's name that shows
  // LC_NUMERIC was left alone.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(ThousandsSeparator(), ',');
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 2.5);
  EXPECT_STREQ(text, "2.5");
  std::setlocale(LC_ALL, "C");
  RefreshCaseTable();
}

}  // namespace
}  // namespace platform
