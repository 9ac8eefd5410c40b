// The month and day names of dated texts, taken from the message catalogue.
#pragma once

#include <cstdint>

// Replaces MonthNames and DayNames (msg/time/time_text.h) by catalogue texts: months from
// firstMonthMsg on (cut to 12 characters), days from firstDayMsg on (cut to 15). Start-up
// passes 382 and 394.
void LoadDateNames(int32_t firstMonthMsg, int32_t firstDayMsg);
