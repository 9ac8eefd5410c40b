// Shared set-up for screen tests: a memory display, a fake clock, and cell helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "msg/status.h"
#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/memory_backend.h"
#include "ui/term/screen.h"
#include "ui/widgets/idle.h"

namespace ui::testing {

// A fake clock with a watchdog: a screen still waiting after an hour of test time is
// waiting for a key the test never sends; Esc keys are fed until it lets go.
class WatchdogClock : public platform::FakeClock {
 public:
  void SleepMs(int ms) override {
    FakeClock::SleepMs(ms);
    if (SleptMs() > kLimitMs && TheDisplay() != nullptr) {
      if (!fired_) ADD_FAILURE() << "the screen waited for a key that never came";
      fired_ = true;
      static_cast<MemoryBackend&>(TheDisplay()->Out()).PushKey(0x011B);
    }
  }
  static constexpr int64_t kLimitMs = 3600 * 1000;

 private:
  bool fired_ = false;
};

// Installs a memory display of the given size and a fake clock for each test; every
// wait of the code under test advances the fake clock instead of sleeping.
class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(int width = 80, int height = 25) : width_(width), height_(height) {}

  void SetUp() override {
    auto backend = std::make_unique<MemoryBackend>(width_, height_);
    term_ = backend.get();
    InstallDisplay(std::move(backend));
    LastStatus = 0;
    IdleProc = [] {};
  }
  void TearDown() override { RemoveDisplay(); }

  ScreenBuffer& Buf() { return TheDisplay()->Buffer(); }
  // The character of a cell in the drawing buffer as UTF-8.
  std::string CharAt(int col, int row) {
    std::string out;
    AppendUtf8(out, Buf().At(col, row).ch);
    return out;
  }
  uint8_t AttrAt(int col, int row) { return Buf().At(col, row).attr; }
  std::string RowText(int row) { return Buf().RowText(row); }
  // The text of `len` cells of a row from a column.
  std::string TextAt(int col, int row, int len) {
    std::string out;
    for (int i = 0; i < len; ++i) out += CharAt(col + i, row);
    return out;
  }

  WatchdogClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  MemoryBackend* term_ = nullptr;
  int width_;
  int height_;
};

}  // namespace ui::testing
