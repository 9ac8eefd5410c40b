// The process's screen: one Display, installed at start-up, removed at the end.
#include "ui/term/display.h"

#include "platform/beep.h"

namespace ui {

namespace {
std::unique_ptr<Display>& Installed() {
  static std::unique_ptr<Display> display;
  return display;
}
}  // namespace

Display::Display(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), buffer_(backend_->Width(), backend_->Height()) {
  ApplyCursor();
}

void Display::Flush() { backend_->Present(buffer_); }

std::optional<KeyEvent> Display::PollKey() {
  if (backend_->TakeResize()) {
    buffer_.Resize(backend_->Width(), backend_->Height());
    if (redraw_) redraw_(buffer_.Width(), buffer_.Height());
  }
  return backend_->PollKey();
}

void Display::ShowCursor(int col, int row) {
  cursorCol_ = col;
  cursorRow_ = row;
  cursorVisible_ = true;
  ApplyCursor();
}

void Display::HideCursor() {
  cursorVisible_ = false;
  ApplyCursor();
}

void Display::GotoXY(int col, int row) {
  cursorCol_ = col;
  cursorRow_ = row;
  ApplyCursor();
}

void Display::ApplyCursor() { backend_->SetCursor(cursorCol_, cursorRow_, cursorVisible_); }

Display* TheDisplay() { return Installed().get(); }

void InstallDisplay(std::unique_ptr<Backend> backend) {
  // The old screen goes first: two backends must never hold the terminal at once.
  RemoveDisplay();
  Installed() = std::make_unique<Display>(std::move(backend));
  platform::SetBeepHandler([](int hz, int ms) {
    if (Display* display = TheDisplay()) display->Out().Beep(hz, ms);
  });
}

void RemoveDisplay() {
  platform::SetBeepHandler({});
  Installed().reset();
}

}  // namespace ui
