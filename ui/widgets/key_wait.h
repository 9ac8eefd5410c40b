// The key-waiting command processor every window uses: idling, time-out and a chosen key.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/widgets/command_processor.h"

namespace ui {

// Idles between polls, and can give up waiting after a time-out and hand back a chosen
// key as if it had been pressed.
class TKeyWaitProcessor : public CommandProcessor {
 public:
  // Works on its own copy of the table; the mouse is switched on.
  explicit TKeyWaitProcessor(const KeyTable& table);

  // Calls IdleProc, then answers whether a key or click is waiting; when none is, it
  // sleeps 50 ms first, so a waiting window does not spin.
  bool KeyPressed() override;
  // Waits for a key. With a time-out set, a wait longer than the time-out on the
  // millisecond clock sounds the error beep and answers the time-out key instead.
  uint16_t GetKey() override;

  // A time-out of 0 or less means none.
  void SetTimeout(uint16_t key, int32_t milliseconds);
  uint16_t TimeoutKey() const { return timeoutKey_; }
  int32_t Timeout() const { return timeout_; }

 private:
  uint16_t timeoutKey_ = 0;
  int32_t timeout_ = -1;
};

// A key-waiting processor over a table with the help window as its help hook: the
// command processor every window of the program starts from.
std::unique_ptr<TKeyWaitProcessor> MakeKeyWaitProcessor(const KeyTable& table);

}  // namespace ui
