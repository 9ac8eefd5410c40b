// The process-wide values of the message layer: status word, busy window, screen port.
#include "msg/busy.h"
#include "msg/screen_port.h"
#include "msg/status.h"

thread_local int32_t LastStatus = 0;

namespace {
ScreenPort* installedPort = nullptr;
}  // namespace

BusyTicker* BusyWindow = nullptr;

bool TickBusy() { return BusyWindow != nullptr && BusyWindow->Tick(); }

BusyWindowFactory MakeBusyWindow = [](std::string_view, int) -> std::unique_ptr<BusyTicker> {
  return nullptr;
};

std::unique_ptr<BusyTicker> CreateBusyWindow(std::string_view title, int minWidth) {
  return MakeBusyWindow ? MakeBusyWindow(title, minWidth) : nullptr;
}

ScreenPort* Screen() { return installedPort; }
void SetScreenPort(ScreenPort* port) { installedPort = port; }
