// The user's country settings: locale start-up, thousands separator, date order.
#pragma once

namespace platform {

// Adopts the user's locale (setlocale(LC_ALL, "")) once; later calls do nothing. The
// numeric category then goes back to "C", so strtod, printf and the like keep a '.'
// point; the user's thousands separator is remembered for ThousandsSeparator.
void InitLocale();
// The work of InitLocale, done again on every call (tests, a changed environment).
void AdoptUserLocale();

// The user's thousands separator (LC_NUMERIC); ',' when it has none or it is not one
// plain byte. Before InitLocale, that of the locale currently in force.
char ThousandsSeparator();

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };
// From the locale's date format; the C locale (and anything unrecognised) is month-day-year.
DateOrder LocaleDateOrder();
// The same rule over a given strftime format text such as "%d.%m.%Y".
DateOrder DateOrderFromFormat(const char* format);

// Whether the current character set is UTF-8.
bool LocaleIsUtf8();

}  // namespace platform
