// The busy window: shown when long work lasts, with a moving marker, noticing Esc as it steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msg/busy.h"
#include "ui/widgets/window.h"

namespace ui {

// A one-line framed window shown when long work has lasted 1.5 s, with a marker moving
// every half second; it notices Esc when the marker steps.
class TBusyWindow : public BusyTicker {
 public:
  // Width is the greater of minWidth and the title's length + 2; nothing is drawn yet.
  TBusyWindow(std::string_view title, int minWidth);
  ~TBusyWindow() override;

  // Once per unit of work. Draws the window once the show delay has passed, then steps
  // the marker at most every half second. Answers true when Esc was read at a marker
  // step (the work should stop); other keys read there are dropped.
  bool Tick() override;
  // A new title for the next phase: re-centred (width at least 10), taken off the screen
  // and shown again at once.
  void SetTitle(std::string_view title) override;
  void Hide() override;

  int LineWidth() const { return lineWidth_; }
  int MarkerPos() const { return markerPos_; }
  bool Shown() const { return shown_; }
  const Rect& Inner() const { return window_->Inner(); }
  // The marker line for a position: dots (code 7) with '*', code 15, '*' from `pos`.
  static std::string MarkerLine(int lineWidth, int pos);

  static constexpr int32_t kShowDelay = 150;  // hundredths of a second

 private:
  void Place(int width);
  void TryDraw();

  std::string title_;
  std::unique_ptr<Window> window_;
  int lineWidth_ = 0;
  int markerPos_ = 0;
  int32_t createdAt_ = 0;
  int32_t lastStep_ = 0;
  int64_t lastLookMs_ = 0;
  bool looked_ = false;
  bool shown_ = false;
};

// Makes MakeBusyWindow build TBusyWindow, so the engine's long work gets a busy window.
void InstallBusyWindowFactory();

}  // namespace ui
