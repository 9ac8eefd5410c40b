// The user's country settings: locale start-up, thousands separator, date order.
#pragma once

namespace platform {

// Adopts the user's locale (setlocale(LC_ALL, "")) once; later calls do nothing.
void InitLocale();

// The locale's thousands separator; ',' when it has none or it is not one byte.
char ThousandsSeparator();

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };
// From the locale's date format; the C locale (and anything unrecognised) is month-day-year.
DateOrder LocaleDateOrder();
// The same rule over a given strftime format text such as "%d.%m.%Y".
DateOrder DateOrderFromFormat(const char* format);

// Whether the current character set is UTF-8.
bool LocaleIsUtf8();

}  // namespace platform
