// The desktop: the whole screen in a light shade, under every window of the program.
#pragma once

#include <memory>

#include "ui/widgets/window.h"

namespace app {

class TDesktop : public ui::Window {
 public:
  // A desktop over the whole screen, drawn at once.
  static std::unique_ptr<TDesktop> Create();
  // Covers the screen again after its size changed.
  void Refit();

  static constexpr uint8_t kShadeChar = 0xB1;
  static constexpr uint8_t kAttr = 0x70;  // black on light grey

 protected:
  void DrawContents() override;

 private:
  TDesktop();
};

}  // namespace app
