// The user's country settings: locale start-up, thousands separator, date order.
#include "platform/locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstring>
#include <mutex>

#include "platform/paths.h"

namespace platform {

namespace {

char SeparatorOfCurrentLocale() {
  const char* sep = ::nl_langinfo(THOUSEP);
  if (sep && sep[0] != 0 && sep[1] == 0 && static_cast<unsigned char>(sep[0]) < 0x80) return sep[0];
  return ',';
}

char userSeparator = 0;  // taken by InitLocale from the user's numeric settings

}  // namespace

void AdoptUserLocale() {
  std::setlocale(LC_ALL, "");
  userSeparator = SeparatorOfCurrentLocale();
  // Numbers in files and on the command line are read and written with a '.' point
  // whatever the country; only the grouping of shown amounts follows it.
  std::setlocale(LC_NUMERIC, "C");
  RefreshCaseTable();
}

void InitLocale() {
  static std::once_flag once;
  std::call_once(once, AdoptUserLocale);
}

char ThousandsSeparator() { return userSeparator ? userSeparator : SeparatorOfCurrentLocale(); }

DateOrder DateOrderFromFormat(const char* format) {
  int day = -1, month = -1, year = -1;
  int position = 0;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    // Flags and widths such as %-d, %02m or %Ey come before the conversion letter.
    while (*p && std::strchr("-_0^#EO123456789", *p)) ++p;
    if (!*p) break;
    switch (*p) {
      case 'd':
      case 'e':
        if (day < 0) day = position++;
        break;
      case 'm':
      case 'b':
      case 'B':
      case 'h':
        if (month < 0) month = position++;
        break;
      case 'y':
      case 'Y':
      case 'C':
      case 'G':
      case 'g':
        if (year < 0) year = position++;
        break;
      case 'D':  // %m/%d/%y
        if (day < 0 && month < 0 && year < 0) return DateOrder::MonthDayYear;
        break;
      case 'F':  // %Y-%m-%d
        if (day < 0 && month < 0 && year < 0) return DateOrder::YearMonthDay;
        break;
      default: break;
    }
  }
  if (day < 0 || month < 0 || year < 0) return DateOrder::MonthDayYear;
  if (year < month && year < day) return DateOrder::YearMonthDay;
  if (day < month) return DateOrder::DayMonthYear;
  return DateOrder::MonthDayYear;
}

DateOrder LocaleDateOrder() { return DateOrderFromFormat(::nl_langinfo(D_FMT)); }

bool LocaleIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
}

}  // namespace platform
