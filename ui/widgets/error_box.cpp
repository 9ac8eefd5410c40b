// The ERROR box of failure reports: width rules, placement, the timed wait.
#include "ui/widgets/error_box.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/widgets/window.h"

namespace ui {
namespace {
// Draws a framed box over the screen, holds it for a fixed time, and lets the Window's destructor
// restore what was covered. The cursor position is saved before the box exists and put back after
// it is gone.
constexpr int32_t kShowTime = 400;  // hundredths of a second
constexpr int kMinWidth = 18;
constexpr int kTopRow = 10;
}  // namespace

void ShowErrorBox(std::string_view line1, std::string_view line2) {
  Display* display = TheDisplay();
  const int cursorCol = display ? display->CursorCol() : 1;
  const int cursorRow = display ? display->CursorRow() : 1;

  const int screenWidth = ScreenWidth();
  std::string first(line1), second(line2);
  int longest = std::max(TextWidth(first), TextWidth(second));
  if (longest > screenWidth - 4) {
    // On an 80-column screen both lines are cut to 76 cells, which leaves room around the text for
    // the frame.
    first = TextPrefix(first, screenWidth - 4);
    second = TextPrefix(second, screenWidth - 4);
    longest = screenWidth - 4;
  }
  const int width = std::max(kMinWidth, longest);
  const int x = (screenWidth - width) / 2;
  const int lines = second.empty() ? 1 : 2;

  {
    Window box(Rect{x, kTopRow, x + width, kTopRow + lines}, FixedColors());
    box.SetFrame(kDoubleFrame);
    box.AddHeader("ERROR", HeaderPos::TopCenter);
    box.Draw();
    const uint8_t attr = box.Attr(Role::Text);
    Canvas().WriteText(x, kTopRow, first, attr);
    if (lines == 2) Canvas().WriteText(x, kTopRow + 1, second, attr);
    FlushScreen();

    // The clock falls back to 0 at midnight. The difference is then large and negative, and abs()
    // turns it into an early end of the wait rather than a very long one.
    const int32_t start = platform::HundredthsSinceMidnight();
    while (std::abs(platform::HundredthsSinceMidnight() - start) < kShowTime) platform::SleepMs(10);
  }  // the box puts back what it covered

  if (display) {
    display->GotoXY(cursorCol, cursorRow);
    display->Flush();
  }
}

}  // namespace ui
