// The memory backend: a recorded screen and a queue of keys for screen tests.
#include "ui/term/memory_backend.h"

namespace ui {

// Plays the terminal for screen tests: Present takes frames in, and PollKey hands out queued keys
// in the order they were pushed. The last frame sent and the visible screen are kept apart, since
// Scribble changes only the visible one. A repaint request lasts until the next Present, which
// then rewrites every cell.
MemoryBackend::MemoryBackend(int width, int height)
    : width_(width), height_(height), shown_(width, height), presented_(width, height) {}

void MemoryBackend::Present(const ScreenBuffer& buffer) {
  ++presents_;
  if (shown_.Width() != buffer.Width() || shown_.Height() != buffer.Height()) {
    shown_.Resize(buffer.Width(), buffer.Height());
    repaintAll_ = true;
  }
  // As a terminal: only cells that differ from what was sent are written, so whatever
  // another program wrote stays until every cell is written again.
  int changed = 0;
  // Cells are compared only between frames of equal size; a full 80 by 25 repaint counts 2000
  // changes, the same frame again 0.
  const bool all =
      repaintAll_ || presented_.Width() != buffer.Width() || presented_.Height() != buffer.Height();
  for (int row = 1; row <= buffer.Height(); ++row) {
    for (int col = 1; col <= buffer.Width(); ++col) {
      const Cell& cell = buffer.At(col, row);
      if (!all && presented_.At(col, row) == cell) continue;
      ++changed;
      scribbled_.erase({col, row});  // written again
    }
  }
  presented_ = buffer;
  shown_ = buffer;
  // The copy above covered the foreign cells too, so those this call did not write are put back.
  for (const auto& [place, cell] : scribbled_)
    shown_.Restore(
        SavedArea{Rect{place.first, place.second, place.first, place.second}, {cell}, {}});
  repaintAll_ = false;
  lastChanged_ = changed;
  totalChanged_ += changed;
}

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

void MemoryBackend::Resume() {
  ++resumes_;
  repaintAll_ = true;
}

// Reading clears the flag, so two size changes before one call are reported once.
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

// The last sent frame is left alone, so Present finds no difference here and the text survives.
// Three cells from column 5 are stored under columns 5, 6 and 7.
void MemoryBackend::Scribble(int col, int row, std::string_view text) {
  const int cells = shown_.WriteText(col, row, text, 0x07);
  for (int c = col; c < col + cells; ++c) scribbled_[{c, row}] = shown_.At(c, row);
}

// The shown cells keep their old size until a frame of the new size is presented.
void MemoryBackend::SimulateResize(int width, int height) {
  width_ = width;
  height_ = height;
  resized_ = true;
}

}  // namespace ui
