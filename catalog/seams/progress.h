// The progress line: the fourth line from the bottom, where long work shows what it is doing.
#pragma once

#include <cstdint>
#include <string_view>

// The engine writes the file it is working on, and the catalogue's clearing bar, through
// this seam; the screens install one. Without one (tests, the printing mode) nothing shows.
class ProgressLine {
 public:
  virtual ~ProgressLine() = default;
  // Cells across the line.
  virtual int Width() const = 0;
  // Writes `text` from column 1, cut or blank-padded to the width, in a PC attribute.
  virtual void Show(std::string_view text, uint8_t attr) = 0;
  // The clearing bar: the first `filled` cells shaded dark (0xB2), the rest light (0xB0),
  // attribute 0x24.
  virtual void Bar(int filled) = 0;
  // Overwrites the whole line with the medium shade (0xB1) in attribute 0x70.
  virtual void Clear() = 0;
};

// The installed progress line, or nullptr.
ProgressLine* CurrentProgressLine();
void SetProgressLine(ProgressLine* line);

// The progress line drawn through the installed ScreenPort, on row H - 3 (rows counted
// from 1, H the screen height). Draws nothing while no port is installed.
class ScreenProgressLine : public ProgressLine {
 public:
  int Width() const override;
  void Show(std::string_view text, uint8_t attr) override;
  void Bar(int filled) override;
  void Clear() override;
};
