// Test helper: a screen port that keeps the first line of every report instead of showing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msg/screen_port.h"

namespace ui::testing {

// Installed for its lifetime; the ERROR boxes a screen would show land in `reports`.
class ReportCatcher : public ScreenPort {
 public:
  ReportCatcher() { SetScreenPort(this); }
  ~ReportCatcher() override { SetScreenPort(nullptr); }
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view line1, std::string_view) override {
    reports.emplace_back(line1);
  }
  int Width() const override { return 80; }
  int Height() const override { return 25; }
  std::vector<std::string> reports;
};

}  // namespace ui::testing
