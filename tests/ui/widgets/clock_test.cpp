// Tests of the idle clock: its blinking colon, how often it redraws, and no screen.
#include "ui/widgets/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg/screen_port.h"
#include "platform/clock.h"

namespace {

class RecordingPort : public ScreenPort {
 public:
  void WriteText(int col, int row, std::string_view text, uint8_t attr) override {
    writes.push_back({col, row, std::string(text), attr});
  }
  void ShowErrorBox(std::string_view, std::string_view) override {}
  int Width() const override { return 80; }
  int Height() const override { return 25; }

  struct Write {
    int col, row;
    std::string text;
    uint8_t attr;
  };
  std::vector<Write> writes;
};

TEST(ShowClockTest, BlinksEveryHalfSecondAndRedrawsAtMostTenTimesASecond) {
  RecordingPort port;
  SetScreenPort(&port);
  platform::FakeClock clock({2026, 12, 18, 9, 7, 0, 0, 5});
  platform::ScopedClock scoped(clock);
  ResetClock();

  std::vector<std::string> shown;  // one entry per idle call: the text drawn, or ""
  for (int call = 0; call < 24; ++call) {
    const size_t before = port.writes.size();
    ShowClock();
    shown.push_back(port.writes.size() > before ? port.writes.back().text : "");
    clock.Advance(50);
  }
  SetScreenPort(nullptr);

  const std::string colon = "Fri 18-Dec-2026 09:07    ";
  const std::string blank = "Fri 18-Dec-2026 09 07    ";
  // The first call flips the blink flag and draws; then a draw every third call (more
  // than 100 ms apart), the colon changing whenever more than 500 ms have passed.
  for (size_t call = 0; call < shown.size(); ++call) {
    if (call % 3 != 0) {
      EXPECT_EQ(shown[call], "") << call;
      continue;
    }
    const bool withColon = (call / 11) % 2 == 1;
    EXPECT_EQ(shown[call], withColon ? colon : blank) << call;
  }
  for (const auto& write : port.writes) {
    EXPECT_EQ(write.col, 1);
    EXPECT_EQ(write.row, 1);
    EXPECT_EQ(write.attr, 0x70);
  }
}

TEST(ShowClockTest, DrawsNothingWithoutAScreen) {
  SetScreenPort(nullptr);
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  ResetClock();
  ShowClock();  // must not crash
  SUCCEED();
}

}  // namespace
