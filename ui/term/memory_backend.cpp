// The memory backend: a recorded screen and a queue of keys for screen tests.
#include "ui/term/memory_backend.h"

namespace ui {

MemoryBackend::MemoryBackend(int width, int height)
    : width_(width), height_(height), shown_(width, height) {}

// The first call counts the whole buffer, since repaintAll_ starts true: 2000 cells at 80 by 25.
void MemoryBackend::Present(const ScreenBuffer& buffer) {
  ++presents_;
  if (shown_.Width() != buffer.Width() || shown_.Height() != buffer.Height()) {
    shown_.Resize(buffer.Width(), buffer.Height());
    // Resize leaves blanks, which equal the new buffer's blank cells; without the flag those would
    // go uncounted.
    repaintAll_ = true;
  }
  int changed = 0;
  for (int row = 1; row <= buffer.Height(); ++row) {
    for (int col = 1; col <= buffer.Width(); ++col) {
      const Cell& cell = buffer.At(col, row);
      if (repaintAll_ || !(shown_.At(col, row) == cell)) ++changed;
    }
  }
  // Copied only after the count, which needs the previous contents.
  shown_ = buffer;
  repaintAll_ = false;
  lastChanged_ = changed;
  totalChanged_ += changed;
}

// The event's shift does not reach ShiftState(), unlike in the terminal backend; a test sets that
// through SetShiftState.
std::optional<KeyEvent> MemoryBackend::PollKey() {
  if (keys_.empty()) return std::nullopt;
  KeyEvent event = keys_.front();
  keys_.pop_front();
  return event;
}

void MemoryBackend::SetCursor(int col, int row, bool visible) {
  cursorCol_ = col;
  cursorRow_ = row;
  cursorVisible_ = visible;
}

// Counts and forces a repaint even with no Suspend before it, and reports no resize.
void MemoryBackend::Resume() {
  ++resumes_;
  repaintAll_ = true;
}

bool MemoryBackend::TakeResize() {
  bool was = resized_;
  resized_ = false;
  return was;
}

void MemoryBackend::PushKey(uint16_t code) { keys_.push_back(KeyEvent{code, 0, 0}); }

void MemoryBackend::PushKeys(std::initializer_list<uint16_t> codes) {
  for (uint16_t code : codes) PushKey(code);
}

void MemoryBackend::PushMouse(uint16_t button, int col, int row, uint8_t shift) {
  keys_.push_back(KeyEvent{button, col, row, shift});
}

// Width() and Height() change at once, shown_ only at the next Present. Several calls before one
// TakeResize are reported once, with the last size.
void MemoryBackend::SimulateResize(int width, int height) {
  width_ = width;
  height_ = height;
  resized_ = true;
}

}  // namespace ui
