// The process's screen: one Display, installed at start-up, removed at the end.
#include "ui/term/display.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/beep.h"
#include "ui/term/keys.h"

namespace ui {

namespace {
// A text broken into lines of at most `width` cells at its blanks; a word longer than
// a line is broken where it must be.
std::vector<std::string> WrapAtBlanks(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  auto addWord = [&](std::string_view word) {
    if (!line.empty() && TextCells(line) + 1 + TextCells(word) > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  };
  size_t pos = 0;
  while (pos < text.size() && width > 0) {
    size_t end = std::min(text.find(' ', pos), text.size());
    std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    while (TextCells(word) > width) {
      const size_t cut = std::max<size_t>(PrefixBytes(word, width), 1);
      addWord(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    if (!word.empty()) addWord(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::unique_ptr<Display>& Installed() {
  static std::unique_ptr<Display> display;
  return display;
}
}  // namespace

Display::Display(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), buffer_(backend_->Width(), backend_->Height()) {
  ApplyCursor();
}

void Display::Flush() {
  if (beforeFlush_) beforeFlush_();
  if (!tooSmall_) backend_->Present(buffer_);
}

std::optional<KeyEvent> Display::PollKey() {
  if (backend_->TakeResize()) FollowResize();
  if (!tooSmall_) {
    std::optional<KeyEvent> event = backend_->PollKey();
    // Ctrl+L writes the whole screen again, wherever the program is, as terminal
    // programs do: another program may have written over it.
    if (event && event->code == key::CtrlL) {
      backend_->RepaintAll();
      ApplyCursor();
      Flush();
      return std::nullopt;
    }
    return event;
  }
  // What a key does could not be seen: none reaches the screens meanwhile.
  while (backend_->PollKey()) {
  }
  return std::nullopt;
}

void Display::SetMinimumSize(int width, int height, std::string notice) {
  minWidth_ = width;
  minHeight_ = height;
  notice_ = std::move(notice);
}

void Display::FollowResize() {
  const int width = backend_->Width();
  const int height = backend_->Height();
  if (width < minWidth_ || height < minHeight_) {
    tooSmall_ = true;
    ShowNotice();
    return;
  }
  const bool wasTooSmall = tooSmall_;
  tooSmall_ = false;
  if (wasTooSmall && width == buffer_.Width() && height == buffer_.Height()) {
    // Back at the size the screen was drawn for: it is shown again as it stands.
    ApplyCursor();
    Flush();
    return;
  }
  buffer_.Resize(width, height);
  ApplyCursor();
  if (redraw_) redraw_(buffer_.Width(), buffer_.Height());
}

// The notice alone, in plain light grey on black, centred on the terminal as it is now.
void Display::ShowNotice() {
  const int width = backend_->Width();
  const int height = backend_->Height();
  ScreenBuffer notice(width, height);
  const std::vector<std::string> lines = WrapAtBlanks(notice_, width);
  const int top = std::max(1, (height - static_cast<int>(lines.size())) / 2 + 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int col = std::max(1, (width - TextCells(lines[i])) / 2 + 1);
    notice.WriteText(col, top + static_cast<int>(i), lines[i], 0x07);
  }
  backend_->SetCursor(1, 1, false);
  backend_->Present(notice);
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
