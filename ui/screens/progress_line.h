// The progress line of the screens: the engine's progress seam drawn on the fourth line from the bottom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/seams/progress.h"

// The progress line drawn through the installed ScreenPort, on row H - 3 (rows counted
// from 1, H the screen height). A file found shows in attribute 0x30, an archive member
// in 0x35, a file being signed in 0x2E, a deletion under way in 0x30; the clearing bar
// is the first `filled` cells shaded dark (0xB2), the rest light (0xB0), in 0x24; a
// cleared line is the medium shade (0xB1) in 0x70. Draws nothing while no port is
// installed.
class ScreenProgressLine : public ProgressLine {
 public:
  int Width() const override;
  void Show(std::string_view text, ProgressKind kind) override;
  void Bar(int filled) override;
  void Clear() override;
};

// The progress line at the screen's pace: a scan or a signature pass reports every file,
// far more often than anyone can read, and laying out a line costs more than finding a
// small file. A found file, archive member or file being signed is drawn when kPaceMs
// have passed since the last text was drawn; otherwise it is held, and the one held last
// is drawn when the pace allows or when the screen is about to be shown on the terminal
// or covered by a box (DrawHeld, which the run calls before every flush and question), so
// that what the terminal shows is what drawing every text would have shown. A deletion's
// text, the bar and the cleared line are drawn at once and drop what was held.
class PacedProgressLine : public ProgressLine {
 public:
  static constexpr int64_t kPaceMs = 50;

  explicit PacedProgressLine(ProgressLine& line) : line_(line) {}
  int Width() const override { return line_.Width(); }
  void Show(std::string_view text, ProgressKind kind) override;
  void Bar(int filled) override;
  void Clear() override;
  // Draws the text held back, if any.
  void DrawHeld();
  bool Holding() const { return holding_; }

 private:
  ProgressLine& line_;
  std::string held_;  // its buffer is kept from one text to the next
  ProgressKind heldKind_ = ProgressKind::Found;
  bool holding_ = false;
  bool drawnOnce_ = false;
  int64_t lastDrawnMs_ = 0;
};
