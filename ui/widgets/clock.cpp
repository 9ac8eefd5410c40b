// The idle clock, drawn through the screen port whenever the program waits.
#include "ui/widgets/clock.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "msg/screen_port.h"
#include "msg/time/time_text.h"
#include "platform/clock.h"
#include "platform/utf8.h"

namespace {

// Draws the date and time while the program waits. Calls may come at any rate: the stamps kept
// here between calls limit how often the colon flips and the text is redrawn.
struct ClockState {
  int32_t lastDraw = 0;
  int32_t lastBlink = 0;
  bool blink = true;
};
ClockState clockState;

}  // namespace

void ShowClock() {
  const int32_t now = platform::MillisSinceMidnight();
  // The clock restarts at midnight, so the difference can be hugely negative; abs makes that count
  // as elapsed time instead of freezing the blink for a day.
  if (std::abs(now - clockState.lastBlink) > 500) {
    clockState.blink = !clockState.blink;
    clockState.lastBlink = now;
  }
  if (std::abs(now - clockState.lastDraw) > 100) {
    if (ScreenPort* port = Screen()) {
      const TimeStamp today = GetNow();
      std::string text = FormatDate("www dd-nnn-yyyy", today.Days) + " " +
                         FormatTime(clockState.blink ? "hh:mm" : "hh mm", today.Secs);
      if (const size_t shown = utf8::CountChars(text); shown < 25) text.append(25 - shown, ' ');
      port->WriteText(1, 1, text, 0x70);
    }
    clockState.lastDraw = now;
  }
}

void ResetClock() { clockState = ClockState{}; }
