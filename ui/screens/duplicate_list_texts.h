// What the duplicate list's two files share: the texts they show, by number, and the
// list's beep.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "msg/msg_numbers.h"
#include "platform/beep.h"

namespace ui::duplicate_list_texts {

constexpr int32_t kHelpLeave = 300;

// The beep of the list and its boxes, when beeps are on.
inline void ListBeep() {
  if (Settings.Beeps != 0) ErrorBeep();
}

}  // namespace ui::duplicate_list_texts
