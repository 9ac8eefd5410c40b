// The busy window: width rules, the show delay, marker steps and Esc only at a step.
#include <gtest/gtest.h>

#include "msg/busy.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/busy_window.h"

namespace ui {
namespace {

using testing::ScreenTest;

class BusyWindowTest : public ScreenTest {};

TEST_F(BusyWindowTest, InnerLineWidthFollowsTitleAndMinimum) {
  struct Case {
    std::string title;
    int minWidth;
    int lineWidth;
  };
  const Case cases[] = {{std::string(30, 'T'), 10, 33}, {"abc", 10, 11}, {"abc", 20, 21}};
  for (const Case& c : cases) {
    TBusyWindow busy(c.title, c.minWidth);
    EXPECT_EQ(busy.LineWidth(), c.lineWidth) << c.title;
    EXPECT_EQ(busy.Inner().Width(), c.lineWidth) << c.title;
    EXPECT_EQ(busy.Inner().y1, 12);  // screen height div 2
    EXPECT_EQ(busy.Inner().x1, (80 - (c.lineWidth - 1)) / 2);
  }
}

TEST_F(BusyWindowTest, NothingIsDrawnWithinTheShowDelay) {
  const std::string before = RowText(12);
  TBusyWindow busy("Scanning", 10);
  for (int i = 0; i < 150; ++i) {
    EXPECT_FALSE(busy.Tick());
    clock_.Advance(10);  // up to 1.5 s in all
  }
  EXPECT_FALSE(busy.Shown());
  EXPECT_EQ(RowText(12), before);
  clock_.Advance(10);
  busy.Tick();
  EXPECT_TRUE(busy.Shown());
  EXPECT_NE(RowText(11).find("Scanning"), std::string::npos);
}

TEST_F(BusyWindowTest, MarkerStepsEveryHalfSecondAndCrossesTheLine) {
  TBusyWindow busy("abc", 10);  // 11 cells
  clock_.Advance(1600);
  busy.Tick();
  const int x = busy.Inner().x1;
  EXPECT_EQ(busy.MarkerPos(), 1);
  EXPECT_EQ(TextAt(x, 12, 4), "*☼*•");
  busy.Tick();  // no time has passed: no step
  EXPECT_EQ(busy.MarkerPos(), 1);
  clock_.Advance(500);
  busy.Tick();  // exactly half a second is not yet more than 50 hundredths
  EXPECT_EQ(busy.MarkerPos(), 1);
  clock_.Advance(10);
  busy.Tick();
  EXPECT_EQ(busy.MarkerPos(), 2);
  EXPECT_EQ(TextAt(x, 12, 5), "•*☼*•");
  // The marker leaves at the right edge and wraps after LineWidth + 1 positions.
  EXPECT_EQ(TBusyWindow::MarkerLine(11, 10), "•••••••••*☼");
  EXPECT_EQ(TBusyWindow::MarkerLine(11, 0), "☼*•••••••••");
  for (int i = 0; i < 10; ++i) {
    clock_.Advance(510);
    busy.Tick();
  }
  EXPECT_EQ(busy.MarkerPos(), 0);
}

TEST_F(BusyWindowTest, EscIsHonouredOnlyAtAMarkerStep) {
  TBusyWindow busy("Reading", 10);
  term_->PushKey(key::Esc);
  clock_.Advance(1000);
  EXPECT_FALSE(busy.Tick());  // not shown yet: no key is read
  EXPECT_EQ(term_->PendingKeys(), 1u);
  clock_.Advance(600);
  EXPECT_TRUE(busy.Tick());  // shown and stepped: Esc read
  term_->PushKey(key::Esc);
  EXPECT_FALSE(busy.Tick());  // between steps the key waits
  EXPECT_EQ(term_->PendingKeys(), 1u);
  clock_.Advance(510);
  EXPECT_TRUE(busy.Tick());
}

TEST_F(BusyWindowTest, OtherKeysAtAStepAreLost) {
  TBusyWindow busy("Reading", 10);
  clock_.Advance(1600);
  term_->PushKey(0x1E61);
  EXPECT_FALSE(busy.Tick());
  EXPECT_EQ(term_->PendingKeys(), 0u);
}

TEST_F(BusyWindowTest, SetTitleRecentresAndShowsAtOnce) {
  TBusyWindow busy(std::string(40, 'L'), 10);
  clock_.Advance(1600);
  busy.Tick();
  busy.SetTitle("ab");
  EXPECT_TRUE(busy.Shown());
  EXPECT_EQ(busy.LineWidth(), 11);                      // at least 10 wide
  EXPECT_EQ(RowText(11).find('L'), std::string::npos);  // the old, wider window is gone
  EXPECT_NE(RowText(11).find("ab"), std::string::npos);
}

TEST_F(BusyWindowTest, DestroyingAShownWindowRestoresTheScreen) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  const std::string before = RowText(12);
  {
    TBusyWindow busy("Reading", 10);
    clock_.Advance(1600);
    busy.Tick();
    EXPECT_NE(RowText(12), before);
  }
  EXPECT_EQ(RowText(12), before);
}

TEST_F(BusyWindowTest, FactoryIsInstalledForTheMessageLayer) {
  InstallBusyWindowFactory();
  auto ticker = CreateBusyWindow("Compiling", 10);
  ASSERT_NE(ticker, nullptr);
  EXPECT_NE(dynamic_cast<TBusyWindow*>(ticker.get()), nullptr);
  MakeBusyWindow = nullptr;
}

}  // namespace
}  // namespace ui
