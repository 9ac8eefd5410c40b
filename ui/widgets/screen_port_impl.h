// The message layer's view of the screen (ScreenPort) over the display.
#pragma once

#include <cstdint>
#include <string_view>

#include "msg/screen_port.h"

namespace ui {

class DisplayScreenPort : public ScreenPort {
 public:
  void WriteText(int col, int row, std::string_view text, uint8_t attr) override;
  void ShowErrorBox(std::string_view line1, std::string_view line2) override;
  int Width() const override;
  int Height() const override;
};

// Installs the display's screen port and the busy-window factory; call once the
// display is installed. RemoveScreenServices undoes both.
void InstallScreenServices();
void RemoveScreenServices();

}  // namespace ui
