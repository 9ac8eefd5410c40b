// The ERROR box through the screen port: placement, width rules, four seconds, no keys.
#include <gtest/gtest.h>

#include "msg/screen_port.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/screen_port_impl.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Records the screen at the moment the box starts waiting (its first sleep).
class Snapshot : public platform::FakeClock {
 public:
  void SleepMs(int ms) override {
    if (!taken && TheDisplay()) {
      shown = TheDisplay()->Buffer();
      taken = true;
    }
    FakeClock::SleepMs(ms);
  }
  bool taken = false;
  ScreenBuffer shown{1, 1};
};

class ErrorBoxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InstallScreenServices();
  }
  void TearDown() override {
    RemoveScreenServices();
    ScreenTest::TearDown();
  }
  // Shows the box under a snapshot clock and answers the screen while it was shown.
  ScreenBuffer Show(std::string_view l1, std::string_view l2) {
    platform::ScopedClock guard(snap_);
    Screen()->ShowErrorBox(l1, l2);
    return snap_.shown;
  }
  static std::string Row(const ScreenBuffer& b, int row) { return b.RowText(row); }
  // ASCII cells of a row (anything else shows as '?').
  static std::string Cells(const ScreenBuffer& b, int col, int row, int len) {
    std::string out;
    for (int i = 0; i < len; ++i) {
      const char32_t c = b.At(col + i, row).ch;
      out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
  }
  Snapshot snap_;
};

TEST_F(ErrorBoxTest, ShortLinesGiveACentredBoxAtRowTen) {
  const ScreenBuffer shown = Show("Disk full", "etFatal + x");
  // Width 18 (the minimum), so the inner area spans columns 31..49, rows 10..12.
  EXPECT_EQ(shown.At(30, 9).ch, U'╔');
  EXPECT_EQ(shown.At(50, 9).ch, U'╗');
  EXPECT_EQ(shown.At(30, 13).ch, U'╚');
  EXPECT_NE(Row(shown, 9).find("ERROR"), std::string::npos);
  EXPECT_EQ(Cells(shown, 31, 10, 10), "Disk full ");
  EXPECT_EQ(Cells(shown, 30, 11, 13), "?etFatal + x ");
  EXPECT_EQ(shown.At(31, 10).attr, 0x3E);
}

TEST_F(ErrorBoxTest, OneLineWhenTheSecondIsEmpty) {
  const ScreenBuffer shown = Show("Only one", "");
  EXPECT_EQ(shown.At(30, 12).ch, U'╚');
}

TEST_F(ErrorBoxTest, LongLinesAreCutToScreenWidthMinusFour) {
  const std::string longLine(100, 'A');
  const ScreenBuffer shown = Show(longLine, "second");
  // L = 76: X = 2, inner columns 2..78, frame in columns 1 and 79.
  EXPECT_EQ(shown.At(1, 9).ch, U'╔');
  EXPECT_EQ(shown.At(79, 9).ch, U'╗');
  EXPECT_EQ(Cells(shown, 1, 10, 79), "?" + std::string(76, 'A') + " ?");
}

TEST_F(ErrorBoxTest, LastsFourSecondsReadsNoKeyAndRestoresTheScreen) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  TheDisplay()->GotoXY(5, 7);
  term_->PushKey(key::Esc);
  {
    platform::ScopedClock guard(snap_);
    const int64_t start = snap_.SleptMs();
    Screen()->ShowErrorBox("one", "two");
    EXPECT_GE(snap_.SleptMs() - start, 4000);
    EXPECT_LT(snap_.SleptMs() - start, 4020);
  }
  EXPECT_EQ(term_->PendingKeys(), 1u);
  for (int row = 9; row <= 13; ++row) EXPECT_EQ(RowText(row), std::string(80, 'x'));
  EXPECT_EQ(term_->Row(10), std::string(80, 'x'));  // also on the shown screen
  EXPECT_EQ(TheDisplay()->CursorCol(), 5);
  EXPECT_EQ(TheDisplay()->CursorRow(), 7);
}

TEST_F(ErrorBoxTest, TwoEmptyLinesStillShowABox) {
  const ScreenBuffer shown = Show("", "");
  EXPECT_NE(Row(shown, 9).find("ERROR"), std::string::npos);
}

TEST_F(ErrorBoxTest, PortWritesTextAndKnowsTheSize) {
  Screen()->WriteText(3, 1, "12:00", 0x70);
  EXPECT_EQ(TextAt(3, 1, 5), "12:00");
  EXPECT_EQ(Screen()->Width(), 80);
  EXPECT_EQ(Screen()->Height(), 25);
}

}  // namespace
}  // namespace ui
