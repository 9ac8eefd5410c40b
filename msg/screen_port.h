// What the message layer needs of the screen: a line of text, the ERROR box, the size.
#pragma once

#include <cstdint>
#include <string_view>

// The text-mode layer installs a port over the real screen; without one (tests, the
// printing mode) texts go nowhere and the ERROR box becomes two lines on standard error.
class ScreenPort {
 public:
  virtual ~ScreenPort() = default;
  // Writes UTF-8 text at a 1-based column and row in a PC attribute.
  virtual void WriteText(int col, int row, std::string_view text, uint8_t attr) = 0;
  // Shows the timed ERROR box (4 s, no keys read) and restores what was under it.
  virtual void ShowErrorBox(std::string_view line1, std::string_view line2) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// The installed port, or nullptr.
ScreenPort* Screen();
void SetScreenPort(ScreenPort* port);
