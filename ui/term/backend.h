// What shows the cell buffer and delivers keys: a terminal, or memory for tests.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/term/screen.h"

namespace ui {

// A key or mouse click as a PC key code; clicks carry their 1-based cell position and the
// shift keys the terminal reported held with them (key::kShift, kCtrl, kAlt bits).
struct KeyEvent {
  uint16_t code = 0;
  int col = 0;
  int row = 0;
  uint8_t shift = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Brings the visible screen up to the buffer, writing only cells that changed.
  virtual void Present(const ScreenBuffer& buffer) = 0;
  // The next key or click if one is waiting; never blocks.
  virtual std::optional<KeyEvent> PollKey() = 0;
  // Shift, Ctrl and Alt held now (key::kShift, key::kCtrl, key::kAlt bits).
  virtual uint8_t ShiftState() = 0;
  virtual void Beep(int hz, int ms) = 0;
  virtual void SetCursor(int col, int row, bool visible) = 0;
  virtual bool IsColor() const = 0;
  // Lends the terminal to another program (normal screen) and takes it back (redraw all).
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True once after the terminal changed size; the caller resizes and redraws.
  virtual bool TakeResize() { return false; }
  // The next Present writes every cell: what the terminal shows may have been changed
  // behind the program's back (another program wrote over it).
  virtual void RepaintAll() {}
};

}  // namespace ui
