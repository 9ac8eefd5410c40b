// The busy window's show delay, marker steps and the Esc check at each step.
#include "ui/widgets/busy_window.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/screen.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {
constexpr int32_t kStepInterval = 50;  // hundredths: the marker moves every half second
constexpr uint8_t kDot = 7;
constexpr uint8_t kSun = 15;
constexpr uint8_t kEscChar = 27;
// Work ticks once per file, hundreds of thousands of times a second: the clock of the show
// delay and the marker steps (a local time) is read at most once per this many
// milliseconds of the cheap monotonic one, its own resolution.
constexpr int64_t kLookIntervalMs = 10;
}  // namespace

constexpr int kTitleLimit = 80;

TBusyWindow::TBusyWindow(std::string_view title, int minWidth)
    : title_(TextPrefix(title, kTitleLimit)) {
  createdAt_ = platform::HundredthsSinceMidnight();
  // Starting level with createdAt_ means the tick that first draws the window, past 150
  // hundredths, is also past the 50 of a step and moves the marker.
  lastStep_ = createdAt_;
  Place(std::max(minWidth, TextWidth(title_) + 2));
}

TBusyWindow::~TBusyWindow() = default;  // the window restores the screen if shown

void TBusyWindow::Place(int width) {
  lineWidth_ = width + 1;
  const int x = (ScreenWidth() - width) / 2;
  const int row = ScreenHeight() / 2;
  window_ = std::make_unique<Window>(Rect{x, row, x + width, row}, FixedColors());
  window_->SetFrame(kSingleFrame);
  window_->AddHeader(title_, HeaderPos::TopCenter);
}

std::string TBusyWindow::MarkerLine(int lineWidth, int pos) {
  std::string line;
  for (int i = 1; i <= lineWidth; ++i) {
    uint8_t code = kDot;
    // The three signs slide in and out at the edges as pos runs from 0 to lineWidth: with 5 cells,
    // pos 0 shows only the last two and pos 5 only the first '*'.
    if (i == pos || i == pos + 2) code = '*';
    if (i == pos + 1) code = kSun;
    AppendUtf8(line, Cp437ToUnicode(code));  // UTF-8, so the line can go through WriteText
  }
  return line;
}

void TBusyWindow::TryDraw() {
  if (kShowDelay != 0 && std::abs(platform::HundredthsSinceMidnight() - createdAt_) <= kShowDelay)
    return;
  window_->Draw();
  FlushScreen();
  shown_ = true;
}

bool TBusyWindow::Tick() {
  const int64_t nowMs = platform::MonotonicMs();
  if (looked_ && nowMs - lastLookMs_ < kLookIntervalMs) return false;
  looked_ = true;
  lastLookMs_ = nowMs;
  if (!shown_) TryDraw();
  bool stop = false;
  const int32_t now = platform::HundredthsSinceMidnight();
  if (shown_ && std::abs(now - lastStep_) > kStepInterval) {
    lastStep_ = now;
    markerPos_ = (markerPos_ + 1) % (lineWidth_ + 1);
    const std::string line = MarkerLine(lineWidth_, markerPos_);
    IdleProc();
    Canvas().WriteText(window_->Inner().x1, window_->Inner().y1, line, window_->Attr(Role::Text));
    FlushScreen();
    if (Display* display = TheDisplay()) {
      if (auto event = display->PollKey()) stop = (event->code & 0xFF) == kEscChar;
    }
  }
  return stop;
}

void TBusyWindow::SetTitle(std::string_view title) {
  title_ = TextPrefix(title, kTitleLimit);
  window_.reset();  // off the screen
  Place(std::max(10, TextWidth(title_) + 2));
  shown_ = false;
  lastStep_ = -1;
  looked_ = false;
  Tick();
}

void TBusyWindow::Hide() {
  window_->Erase();
  shown_ = false;
}

void InstallBusyWindowFactory() {
  MakeBusyWindow = [](std::string_view title, int minWidth) -> std::unique_ptr<BusyTicker> {
    return std::make_unique<TBusyWindow>(title, minWidth);
  };
}

}  // namespace ui
