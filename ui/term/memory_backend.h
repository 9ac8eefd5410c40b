// A backend in memory for tests: keys pushed in, presented cells read back.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/term/backend.h"
#include "ui/term/screen.h"

namespace ui {

class MemoryBackend : public Backend {
 public:
  explicit MemoryBackend(int width = 80, int height = 25);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const ScreenBuffer& buffer) override;
  std::optional<KeyEvent> PollKey() override;
  uint8_t ShiftState() override { return shiftState_; }
  void Beep(int hz, int ms) override { beeps_.emplace_back(hz, ms); }
  void SetCursor(int col, int row, bool visible) override;
  bool IsColor() const override { return color_; }
  void Suspend() override { ++suspends_; }
  void Resume() override;
  bool TakeResize() override;
  void RepaintAll() override { repaintAll_ = true; }

  // Input the screens will read.
  void PushKey(uint16_t code);
  void PushKeys(std::initializer_list<uint16_t> codes);
  void PushMouse(uint16_t button, int col, int row, uint8_t shift = 0);
  void SetShiftState(uint8_t state) { shiftState_ = state; }
  size_t PendingKeys() const { return keys_.size(); }

  // Test controls: colour or monochrome, and a change of size as a terminal would report.
  void SetColor(bool color) { color_ = color; }
  void SimulateResize(int width, int height);
  // Another program writes over the shown screen: the cells change on the "terminal"
  // only, until a repaint writes them again.
  void Scribble(int col, int row, std::string_view text);

  // What was shown: the cells of the last Present (blank until the first).
  const ScreenBuffer& Shown() const { return shown_; }
  std::string Row(int row) const { return shown_.RowText(row); }
  const std::vector<std::pair<int, int>>& Beeps() const { return beeps_; }
  void ClearBeeps() { beeps_.clear(); }

  // Counters: Present calls, cells that differed from what was shown (all of them after
  // Resume or a resize), and the total over all calls.
  int Presents() const { return presents_; }
  int LastChangedCells() const { return lastChanged_; }
  long TotalChangedCells() const { return totalChanged_; }

  int CursorCol() const { return cursorCol_; }
  int CursorRow() const { return cursorRow_; }
  bool CursorVisible() const { return cursorVisible_; }

  int Suspends() const { return suspends_; }
  int Resumes() const { return resumes_; }

 private:
  int width_;
  int height_;
  ScreenBuffer shown_;
  ScreenBuffer presented_;  // what the program last sent, as a terminal's program knows it
  std::map<std::pair<int, int>, Cell> scribbled_;  // cells another program wrote, by place
  bool repaintAll_ = true;
  std::deque<KeyEvent> keys_;
  uint8_t shiftState_ = 0;
  bool color_ = true;
  bool resized_ = false;
  std::vector<std::pair<int, int>> beeps_;
  int presents_ = 0;
  int lastChanged_ = 0;
  long totalChanged_ = 0;
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = false;
  int suspends_ = 0;
  int resumes_ = 0;
};

}  // namespace ui
