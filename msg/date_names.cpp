// Month and day names loaded from the message catalogue, cut by characters.
#include "msg/date_names.h"

#include <string>

#include "msg/msg_file.h"
#include "msg/time/time_text.h"
#include "platform/utf8.h"

void LoadDateNames(int32_t firstMonthMsg, int32_t firstDayMsg) {
  for (size_t month = 1; month <= 12; ++month) {
    MonthNames[month] =
        utf8::FirstChars(GetMsg(firstMonthMsg + static_cast<int32_t>(month) - 1), 12);
  }
  for (size_t day = 0; day < 7; ++day) {
    DayNames[day] = utf8::FirstChars(GetMsg(firstDayMsg + static_cast<int32_t>(day)), 15);
  }
}
