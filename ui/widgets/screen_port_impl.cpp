// The screen port over the display: texts, the ERROR box and the size for the message layer.
#include "ui/widgets/screen_port_impl.h"

#include "msg/busy.h"
#include "ui/widgets/busy_window.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/window.h"

namespace ui {

void DisplayScreenPort::WriteText(int col, int row, std::string_view text, uint8_t attr) {
  Canvas().WriteText(col, row, text, attr);
}

void DisplayScreenPort::ShowErrorBox(std::string_view line1, std::string_view line2) {
  ui::ShowErrorBox(line1, line2);
}

int DisplayScreenPort::Width() const { return ScreenWidth(); }
int DisplayScreenPort::Height() const { return ScreenHeight(); }

namespace {
DisplayScreenPort& ThePort() {
  static DisplayScreenPort port;
  return port;
}
}  // namespace

void InstallScreenServices() {
  SetScreenPort(&ThePort());
  InstallBusyWindowFactory();
}

void RemoveScreenServices() {
  if (Screen() == &ThePort()) SetScreenPort(nullptr);
  MakeBusyWindow = [](std::string_view, int) -> std::unique_ptr<BusyTicker> { return nullptr; };
}

}  // namespace ui
