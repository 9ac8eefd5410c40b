// The process's screen: the cell buffer, the backend that shows it, resize and cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/term/backend.h"
#include "ui/term/screen.h"

namespace ui {

class Display {
 public:
  explicit Display(std::unique_ptr<Backend> backend);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  ScreenBuffer& Buffer() { return buffer_; }
  Backend& Out() { return *backend_; }
  int Width() const { return buffer_.Width(); }
  int Height() const { return buffer_.Height(); }
  bool IsColor() const { return backend_->IsColor(); }
  uint8_t ShiftState() { return backend_->ShiftState(); }

  // Shows the buffer on the backend (only changed cells reach a terminal), after the
  // before-flush callback has drawn what it holds back.
  void Flush();
  using BeforeFlushFn = std::function<void()>;
  void SetBeforeFlush(BeforeFlushFn beforeFlush) { beforeFlush_ = std::move(beforeFlush); }
  // The next key or click if one is waiting. A resize noticed on the way resizes the
  // buffer (cleared) and calls the redraw callback before the key is answered.
  // While the terminal is smaller than the minimum size, it shows only the notice,
  // keys are swallowed and the buffer keeps its size; once it is large enough again
  // the screen comes back as it was (redrawn when the size differs).
  std::optional<KeyEvent> PollKey();

  // The smallest terminal the screens can be drawn on, and the notice shown on one
  // that shrinks below it.
  void SetMinimumSize(int width, int height, std::string notice);
  bool TooSmall() const { return tooSmall_; }

  // Called after a resize, with the buffer already at the new size.
  using RedrawFn = std::function<void(int width, int height)>;
  void SetRedraw(RedrawFn redraw) { redraw_ = std::move(redraw); }

  // The text cursor: 1-based position; hidden unless shown.
  void ShowCursor(int col, int row);
  void HideCursor();
  void GotoXY(int col, int row);
  bool CursorVisible() const { return cursorVisible_; }
  int CursorCol() const { return cursorCol_; }
  int CursorRow() const { return cursorRow_; }

 private:
  void ApplyCursor();
  void FollowResize();
  void ShowNotice();

  std::unique_ptr<Backend> backend_;
  ScreenBuffer buffer_;
  RedrawFn redraw_;
  BeforeFlushFn beforeFlush_;
  int minWidth_ = 0;
  int minHeight_ = 0;
  std::string notice_;
  bool tooSmall_ = false;
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = false;
};

// The installed display, or nullptr when the program runs without a screen.
Display* TheDisplay();
// Makes the backend the process's screen and routes platform::Beep to it.
void InstallDisplay(std::unique_ptr<Backend> backend);
// Drops the screen (the backend's destructor restores a terminal) and silences beeps.
void RemoveDisplay();

}  // namespace ui
