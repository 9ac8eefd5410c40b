// Tests of the function-key bar: buttons, key names, label layers, clicks and bindings.
#include "ui/screens/key_bar.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/terminal_backend.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

class KeyBarTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TKeyBar::ForgetShiftState();
    bar_ = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    bar_.reset();
    ScreenTest::TearDown();
  }
  // Lets the bar see the shift keys as they are now.
  void Poll() {
    term_->SetShiftState(shift_);
    bar_->KeyPressed();
  }
  void Hold(uint8_t shift) {
    shift_ = shift;
    Poll();
  }

  std::unique_ptr<TKeyBar> bar_;
  uint8_t shift_ = 0;
};

TEST_F(KeyBarTest, ButtonsHaveTheirFrameAndKeyNames) {
  // Single lines top and left, double lines bottom and right.
  EXPECT_EQ(TextAt(1, 23, 8), "┌F1────╖");
  EXPECT_EQ(CharAt(1, 24), "│");
  EXPECT_EQ(CharAt(8, 24), "║");
  EXPECT_EQ(TextAt(1, 25, 8), "╘══════╝");
  // F10 fills the three name cells; the last button ends at column 80.
  EXPECT_EQ(TextAt(73, 23, 8), "┌F10───╖");
  EXPECT_EQ(CharAt(80, 25), "╝");
}

TEST_F(KeyBarTest, BoundLabelsAreCentredAndHighlighted) {
  bar_->Bind(key::F(1), 31, "Help");
  bar_->Bind(key::F(4), 201, "Delete");
  EXPECT_EQ(TextAt(2, 24, 6), " Help ");
  EXPECT_EQ(TextAt(26, 24, 6), "Delete");
  for (int col = 2; col <= 7; ++col) EXPECT_EQ(AttrAt(col, 24), 0x74) << col;
  // An unbound button keeps its six blanks.
  EXPECT_EQ(TextAt(10, 24, 6), "      ");
}

TEST_F(KeyBarTest, SlashLabelsTakeTwoRowsWithTheirFirstLetterHighlighted) {
  struct Case {
    const char* label;
    const char* first;
    const char* second;
    int highlighted;  // leading characters of the first row in the highlight
  };
  const Case cases[] = {
      {"Mark/All", "Mark  ", "All   ", 1},
      {"Go/", "Go    ", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bar_->SetLabel(kLayerPlain, 3, c.label);
    EXPECT_EQ(TextAt(18, 24, 6), c.first);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(AttrAt(18 + i, 24), i < c.highlighted ? 0x74 : 0x70) << i;
    if (c.second != nullptr) {
      EXPECT_EQ(TextAt(18, 25, 6), c.second);
      EXPECT_EQ(AttrAt(18, 25), 0x74);
      EXPECT_EQ(AttrAt(19, 25), 0x70);
    }
  }
}

TEST_F(KeyBarTest, EachFunctionKeyRangeLabelsItsOwnLayer) {
  bar_->Bind(key::F(4), 201, "Delete");
  bar_->Bind(key::ShiftF(4), 210, "Shifty");
  bar_->Bind(key::CtrlF(4), 211, "Ctrl");
  bar_->Bind(key::AltF4, 4, "Exit");
  bar_->Bind(key::Del, 201, "Hidden");  // no button: only the binding
  EXPECT_EQ(bar_->Button(4).Label(kLayerPlain), "Delete");
  EXPECT_EQ(bar_->Button(4).Label(kLayerShift), "Shifty");
  EXPECT_EQ(bar_->Button(4).Label(kLayerCtrl), "Ctrl");
  EXPECT_EQ(bar_->Button(4).Label(kLayerAlt), "Exit");
  for (int n = 1; n <= 10; ++n)
    for (int layer = 0; layer < 4; ++layer) EXPECT_NE(bar_->Button(n).Label(layer), "Hidden");
  EXPECT_EQ(bar_->Lookup(key::Del), 201);
}

TEST_F(KeyBarTest, HoldingShiftShowsTheShiftLayerUntilReleased) {
  bar_->Bind(key::F(1), 31, "Help");
  Hold(key::kLeftShift);
  EXPECT_EQ(TextAt(2, 23, 3), "SF1");
  EXPECT_EQ(TextAt(2, 24, 6), "      ");  // no Shift label set
  // SF10 runs one cell further over the top line than F10.
  EXPECT_EQ(TextAt(73, 23, 8), "┌SF10──╖");
  Hold(0);
  EXPECT_EQ(TextAt(1, 23, 8), "┌F1────╖");
  EXPECT_EQ(TextAt(2, 24, 6), " Help ");
}

TEST_F(KeyBarTest, CtrlWinsTheLabelsButAltWinsTheClick) {
  bar_->Bind(key::CtrlF(4), 211, "Ctrl");
  bar_->Bind(key::AltF4, 4, "Exit");
  Hold(key::kCtrl | key::kAlt);
  EXPECT_EQ(TextAt(26, 23, 3), "CF4");
  EXPECT_EQ(TextAt(26, 24, 6), " Ctrl ");
  term_->PushMouse(key::MouseLeft, 28, 24);
  EXPECT_EQ(bar_->GetKey(), key::AltF4);
  // Alt alone shows the Alt layer.
  Hold(key::kAlt);
  EXPECT_EQ(TextAt(26, 23, 3), "AF4");
  EXPECT_EQ(TextAt(26, 24, 6), " Exit ");
}

TEST_F(KeyBarTest, ClicksOnAButtonIncludingItsBorderGiveItsKey) {
  struct Case {
    int col, row;
    uint8_t shift;
    uint16_t key;
  };
  const Case cases[] = {
      {25, 23, 0, key::F(4)},  // top-left corner of button 4
      {32, 25, 0, key::F(4)},  // bottom-right corner
      {24, 24, 0, key::F(3)},  // right border of button 3
      {80, 24, 0, key::F(10)},
      {1, 25, key::kRightShift, key::ShiftF(1)},
      {9, 24, key::kCtrl, key::CtrlF(2)},
      {9, 24, key::kShift | key::kAlt, key::AltF(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.col << "," << c.row);
    Hold(c.shift);
    term_->PushMouse(key::MouseLeft, c.col, c.row);
    EXPECT_EQ(bar_->GetKey(), c.key);
  }
}

TEST_F(KeyBarTest, OtherMouseEventsPassThroughUnchanged) {
  term_->PushMouse(key::MouseLeft, 10, 10);  // on the list above the bar
  EXPECT_EQ(bar_->GetKey(), key::MouseLeft);
  EXPECT_EQ(bar_->LastEvent().col, 10);
  EXPECT_EQ(bar_->LastEvent().row, 10);
  term_->PushMouse(key::MouseRight, 4, 24);  // right button on a button
  EXPECT_EQ(bar_->GetKey(), key::MouseRight);
  term_->PushKey(key::Esc);
  EXPECT_EQ(bar_->GetKey(), key::Esc);
}

TEST_F(KeyBarTest, BindingsWinOverTheKeyTable) {
  auto bar = TKeyBar::Create(DialogKeyTable(), 25);  // binds Del to deleting a character
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Lookup(key::Del), cmd::DeleteChar);
  bar->Bind(key::Del, 201, "");
  term_->PushKey(key::Del);
  EXPECT_EQ(bar->GetCommand(), 201);
  // Keys it does not hold still come from the table.
  term_->PushKey(key::Tab);
  EXPECT_EQ(bar->GetCommand(), cmd::NextField);
}

TEST_F(KeyBarTest, DestroyingTheBarRestoresTheScreenUnderIt) {
  bar_.reset();
  Buf().Fill(Rect{1, 23, 80, 25}, U'x', 0x1F);
  bar_ = TKeyBar::Create(PickKeyTable(), 25);
  ASSERT_NE(bar_, nullptr);
  EXPECT_EQ(CharAt(1, 23), "┌");
  bar_->Bind(key::F(1), 31, "Help");
  bar_.reset();
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(CharAt(col, 24), "x") << col;
    EXPECT_EQ(AttrAt(col, 24), 0x1F) << col;
  }
}

TEST_F(KeyBarTest, ALabelForAMissingButtonBeeps) {
  term_->ClearBeeps();
  bar_->SetLabel(kLayerPlain, 11, "None");
  ASSERT_EQ(term_->Beeps().size(), 1u);
  EXPECT_EQ(term_->Beeps()[0], std::make_pair(700, 100));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// The bar over a real terminal backend on a pseudo-terminal, where the shift state is
// what the keys and clicks themselves report.
class KeyBarOnTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    setenv("TERM", "xterm-256color", 1);
    Type(Answers());  // the replies to the start-up queries, typed ahead
    auto backend = TerminalBackend::Open(slave_, slave_);
    ASSERT_NE(backend, nullptr);
    InstallDisplay(std::move(backend));
    IdleProc = [] {};
    TKeyBar::ForgetShiftState();
    bar_ = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    bar_.reset();
    RemoveDisplay();
    close(master_);
    close(slave_);
  }
  // The device attributes only: a terminal without the kitty protocol.
  virtual std::string Answers() const { return "\x1b[?62c"; }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string KeyName(int button) {
    std::string out;
    const ScreenBuffer& b = TheDisplay()->Buffer();
    for (int col = 8 * button - 6; col <= 8 * button - 4; ++col) AppendUtf8(out, b.At(col, 23).ch);
    return out;
  }

  platform::FakeClock clock_;
  platform::ScopedClock useClock_{clock_};
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<TKeyBar> bar_;
};

TEST_F(KeyBarOnTerminalTest, AClickUsesItsOwnModifiersNotThoseOfTheKeyBefore) {
  Type("\x1b[1;5P");  // Ctrl+F1
  EXPECT_EQ(bar_->GetKey(), key::CtrlF(1));
  Type("\x1b[<4;10;24M\x1b[<4;10;24m");  // a click with Shift on button 2
  EXPECT_EQ(bar_->GetKey(), key::ShiftF(2));
  Type("\x1b[<0;10;24M\x1b[<0;10;24m");  // and one without
  EXPECT_EQ(bar_->GetKey(), key::F(2));
  Type("\x1b[<16;10;24M\x1b[<16;10;24m");  // with Ctrl
  EXPECT_EQ(bar_->GetKey(), key::CtrlF(2));
}

TEST_F(KeyBarOnTerminalTest, AModifiedKeyHoldsItsLayerOnlyUntilTheNextPoll) {
  Type("\x1b[13;5u");  // Ctrl+Enter
  EXPECT_EQ(bar_->GetKey(), key::CtrlEnter);
  EXPECT_EQ(KeyName(1), "CF1");
  bar_->KeyPressed();  // nothing more typed: the keys count as released
  EXPECT_EQ(KeyName(1), "F1─");
}

// A terminal that speaks the kitty protocol reports the shift keys: the layer follows them.
class KittyKeyBarTest : public KeyBarOnTerminalTest {
 protected:
  std::string Answers() const override { return "\x1b[?0u\x1b[?62c"; }
};

TEST_F(KittyKeyBarTest, TheLayerFollowsTheShiftKeyItselfAcrossPolls) {
  Type("\x1b[57442;5u\x1b[13;5u\x1b[13;5:3u");  // Ctrl down, Ctrl+Enter down and up
  EXPECT_EQ(bar_->GetKey(), key::CtrlEnter);
  bar_->KeyPressed();
  bar_->KeyPressed();
  EXPECT_EQ(KeyName(1), "CF1");  // Ctrl is still held
  Type("\x1b[57442;1:3u");
  bar_->KeyPressed();
  EXPECT_EQ(KeyName(1), "F1─");
}

}  // namespace
}  // namespace ui
