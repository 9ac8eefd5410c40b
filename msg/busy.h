// The progress-and-cancel seam that long work reports through; the busy window implements it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

// Long operations call Tick regularly. The screen's busy window shows itself after a
// delay and answers true once the user has pressed Esc; without a screen (tests, the
// printing mode) the ticker never asks to stop.
class BusyTicker {
 public:
  virtual ~BusyTicker() = default;
  // True when the user asked to stop. The caller then sets LastStatus to 10300.
  virtual bool Tick() = 0;
  virtual void SetTitle(std::string_view title) = 0;
  // Takes the window off the screen; it stays in existence.
  virtual void Hide() {}
};

// The busy window of the running search (none outside a run). Engine code calls
// TickBusy() rather than testing this itself.
extern BusyTicker* BusyWindow;

// Ticks BusyWindow if there is one; true when the user asked to stop.
bool TickBusy();

// Makes a busy window with a title and a minimum width. The screen layer installs its
// own; until then (tests, the printing mode) it makes nothing and answers nullptr.
using BusyWindowFactory =
    std::function<std::unique_ptr<BusyTicker>(std::string_view title, int minWidth)>;
extern BusyWindowFactory MakeBusyWindow;
// MakeBusyWindow if one is installed, else nullptr.
std::unique_ptr<BusyTicker> CreateBusyWindow(std::string_view title, int minWidth);
