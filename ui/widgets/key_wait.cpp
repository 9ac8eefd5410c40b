// Key waiting: the idle procedure and a 50 ms sleep between polls, and the time-out key.
#include "ui/widgets/key_wait.h"

#include <cstdlib>

#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"

namespace ui {

TKeyWaitProcessor::TKeyWaitProcessor(const KeyTable& table) : CommandProcessor(table) {
  EnableMouse(true);
}

bool TKeyWaitProcessor::KeyPressed() {
  IdleProc();
  if (PollPending()) return true;
  platform::SleepMs(50);
  return false;
}

uint16_t TKeyWaitProcessor::GetKey() {
  Display* display = TheDisplay();
  // Without a screen nobody can answer: waiting would never end, so the wait is cancelled.
  if (display == nullptr) {
    lastEvent_ = KeyEvent{key::Esc, 0, 0};
    return key::Esc;
  }
  display->Flush();
  const int32_t start = platform::MillisSinceMidnight();
  while (!KeyPressed()) {
    if (timeout_ > 0 && std::abs(platform::MillisSinceMidnight() - start) > timeout_) {
      ErrorBeep();
      lastEvent_ = KeyEvent{timeoutKey_, 0, 0};
      return timeoutKey_;
    }
    display->Flush();  // what the idle procedure drew (the clock) shows at once
  }
  lastEvent_ = *pending_;
  pending_.reset();
  return lastEvent_.code;
}

void TKeyWaitProcessor::SetTimeout(uint16_t key, int32_t milliseconds) {
  timeoutKey_ = key;
  timeout_ = milliseconds;
}

std::unique_ptr<TKeyWaitProcessor> MakeKeyWaitProcessor(const KeyTable& table) {
  auto processor = std::make_unique<TKeyWaitProcessor>(table);
  processor->SetHelpHook([](int32_t topic) { ShowHelp(topic); });
  return processor;
}

}  // namespace ui
