// Windows: frame characters, headers, what a window covers coming back, children, the loop.
#include <gtest/gtest.h>

#include "ui/scoped_ctype.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/window.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Draws windows on the test screen and reads the cells back to check frames, headers, shadows,
// scroll bars and the restoring of what was covered. Rectangles give the inner area in screen
// columns and rows counted from 1, and the frame lies one cell outside it. The tests of the
// command loop attach a key processor first, queue keys that end with one that closes the loop,
// and then look at LastCommand after Process returns. Time is read from a test clock that adds up
// the milliseconds slept.
class WindowTest : public ScreenTest {};

TEST_F(WindowTest, FrameCharactersLandOnTheirCells) {
  // Distinct characters in the order top-left, bottom-left, top-right, bottom-right,
  // top, bottom, left, right show that each lands on its own edge.
  const Frame frame{'1', '2', '3', '4', 't', 'b', 'l', 'r'};
  Window w(Rect{10, 5, 14, 7}, MenuColors());
  w.SetFrame(frame);
  w.Draw();
  // The inner area is columns 10 to 14 and rows 5 to 7, so the corners are at columns 9 and 15 and
  // rows 4 and 8.
  EXPECT_EQ(CharAt(9, 4), "1");
  EXPECT_EQ(CharAt(9, 8), "2");
  EXPECT_EQ(CharAt(15, 4), "3");
  EXPECT_EQ(CharAt(15, 8), "4");
  EXPECT_EQ(TextAt(10, 4, 5), "ttttt");
  EXPECT_EQ(TextAt(10, 8, 5), "bbbbb");
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(CharAt(9, row), "l") << row;
    EXPECT_EQ(CharAt(15, row), "r") << row;
  }
  EXPECT_EQ(AttrAt(9, 4), MenuColors()[Role::Frame].color);
}

TEST_F(WindowTest, TeeCornersOfAPullDownAreCp437) {
  Window w(Rect{4, 5, 13, 7}, MenuColors());
  // The numbers are code page 437 codes in the order of the Frame fields, and they come out on the
  // screen as the matching Unicode characters: 194 is the tee, 192 and 217 the bottom corners.
  w.SetFrame(Frame{194, 192, 194, 217, 196, 196, 179, 179});
  w.Draw();
  EXPECT_EQ(CharAt(3, 4), "┬");
  EXPECT_EQ(CharAt(14, 4), "┬");
  EXPECT_EQ(CharAt(3, 8), "└");
  EXPECT_EQ(CharAt(14, 8), "┘");
}

TEST_F(WindowTest, HeadersSitAtTheirPlaces) {
  Window w(Rect{2, 3, 21, 5}, MenuColors());  // outer columns 1..22
  w.SetFrame(kSingleFrame);
  w.AddHeader("TOP", HeaderPos::TopCenter);
  w.AddHeader("BL", HeaderPos::BottomLeft);
  w.AddHeader("BR", HeaderPos::BottomRight);
  w.Draw();
  // Centred over the 20 inner columns, three letters leave 17 free; half of that, rounded down, is
  // 8, so the text starts at column 2 + 8 = 10.
  EXPECT_EQ(TextAt(10, 2, 3), "TOP");
  EXPECT_EQ(TextAt(2, 6, 2), "BL");
  // The right header ends on the last inner column, 21, which leaves the corner at 22 in place.
  EXPECT_EQ(TextAt(20, 6, 2), "BR");
  EXPECT_EQ(CharAt(22, 6), "┘");
}

TEST_F(WindowTest, EraseAndDestroyPutBackWhatWasCovered) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  {
    auto w = std::make_unique<Window>(Rect{5, 5, 10, 6}, MenuColors());
    w->SetFrame(kSingleFrame);
    w->SetShadow(true);
    // The child's rectangle is in screen coordinates too, not relative to its parent, and it is
    // drawn along with the parent.
    w->AddChild(std::make_unique<Window>(Rect{6, 5, 7, 5}, MsgBoxColors()));
    w->Draw();
    EXPECT_EQ(CharAt(4, 4), "┌");
    EXPECT_EQ(AttrAt(12, 6), MenuColors()[Role::Shadow].color);  // shadow right
    EXPECT_EQ(CharAt(12, 6), "x");                               // shadows keep the character
    EXPECT_EQ(AttrAt(6, 5), MsgBoxColors()[Role::Text].color);   // child drawn on top
    w->Erase();
    EXPECT_EQ(CharAt(4, 4), "x");
    EXPECT_EQ(AttrAt(12, 6), 0x70);
    // The window is drawn again so that it is on the screen when the scope ends; this time the
    // destructor has to put the cells back.
    w->Draw();
  }
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(RowText(row), std::string(80, 'x')) << row;
}

TEST_F(WindowTest, ABoxOverHalfOfAWideCharacterPutsBothHalvesBack) {
  testing::ScopedCtype utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  // Wide characters on columns 1-2, 3-4, ... of rows 5 to 8; boxes whose edges fall on
  // the right half (column 10) and on the left half (column 21) of one.
  for (int row = 5; row <= 8; ++row)
    for (int col = 1; col < 40; col += 2) Buf().WriteText(col, row, "\xe6\x97\xa5", 0x07);
  const std::string before = RowText(6);
  // The first box has its frame on columns 10 and 21 and splits a character at each side. The
  // second has it on 8 and 22, so it splits one only at the left and covers the pair 21-22 whole.
  for (const Rect& inner : {Rect{11, 6, 20, 6}, Rect{9, 6, 21, 6}}) {
    {
      Window box(inner, MsgBoxColors());
      box.SetFrame(kSingleFrame);
      box.Draw();
      EXPECT_NE(RowText(6), before);
    }
    for (int row = 5; row <= 8; ++row)
      EXPECT_EQ(RowText(row), RowText(5)) << inner.x1 << " row " << row;
    // The loop above only shows that the rows are alike; this ties them to the text from before
    // the box.
    EXPECT_EQ(RowText(6), before) << inner.x1;
  }
}

TEST_F(WindowTest, CtrlLWritesTheWholeScreenAgainOverWhatAnotherProgramWrote) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  TheDisplay()->Flush();
  // Scribble changes the terminal behind the display's back, so the screen buffer still holds the
  // x's and sees no difference to write.
  term_->Scribble(10, 12, "a viewer wrote this");
  EXPECT_NE(term_->Row(12), std::string(80, 'x'));
  TheDisplay()->Flush();  // an ordinary flush writes only what changed: the damage stays
  EXPECT_NE(term_->Row(12), std::string(80, 'x'));
  // The window covers rows 2 to 4 only, so drawing it cannot repair row 12; that is left to
  // Ctrl+L.
  Window w(Rect{2, 2, 20, 4}, MenuColors());
  w.SetProcessor(std::make_unique<TKeyWaitProcessor>(MenuKeyTable()));
  term_->PushKeys({key::CtrlL, key::Esc});
  w.Process();
  EXPECT_EQ(term_->Row(12), std::string(80, 'x'));
}

TEST_F(WindowTest, ScrollBarSliderFollowsTheValue) {
  Window w(Rect{2, 2, 20, 11}, MenuColors());  // ten rows, bar in column 21
  w.SetFrame(kSingleFrame);
  w.SetScrollBar(176, 178);
  // The bar has one cell for each of the ten rows 2 to 11, so value 1 of 10 puts the slider on row
  // 2 and value 10 on row 11.
  w.SetScrollValue(1, 10);
  w.Draw();
  EXPECT_EQ(CharAt(21, 2), "▓");
  EXPECT_EQ(CharAt(21, 3), "░");
  w.SetScrollValue(10, 10);
  w.Draw();
  EXPECT_EQ(CharAt(21, 2), "░");
  EXPECT_EQ(CharAt(21, 11), "▓");
}

TEST_F(WindowTest, OpeningAnimationWaitsBetweenStages) {
  Window w(Rect{10, 5, 30, 15}, MenuColors());
  w.SetFrame(kSingleFrame);
  w.SetStageDelay(6);
  const int64_t before = clock_.SleptMs();
  w.Draw();
  EXPECT_GT(clock_.SleptMs(), before);
  // Each stage sleeps the set 6 ms, so the total is a whole number of stages, however many there
  // are.
  EXPECT_EQ((clock_.SleptMs() - before) % 6, 0);
  // Drawing an open window again does not animate.
  const int64_t after = clock_.SleptMs();
  w.Draw();
  EXPECT_EQ(clock_.SleptMs(), after);
}

TEST_F(WindowTest, ProcessEndsOnFrameworkAndProgramCommandsOnly) {
  struct Case {
    uint16_t key;
    uint8_t command;
  };
  const Case cases[] = {{key::Enter, cmd::Select}, {key::Esc, cmd::Quit}, {key::F(5), 210}};
  for (const Case& c : cases) {
    Window w(Rect{2, 2, 10, 3}, MenuColors());
    auto processor = std::make_unique<TKeyWaitProcessor>(MenuKeyTable());
    // Commands added by the program, such as 210 here, end the loop just as Select and Quit do.
    processor->AddCommand(210, key::F(5));
    processor->AddCommand(cmd::Error, key::F(6));
    w.SetProcessor(std::move(processor));
    // Unbound keys and movement do not end the loop.
    term_->PushKeys({0x1E61, key::Up, c.key});
    w.Process();
    EXPECT_EQ(w.LastCommand(), c.command) << c.key;
    // Nothing pending means the loop passed over the first two keys and stopped only at the third.
    EXPECT_EQ(term_->PendingKeys(), 0u);
  }
}

TEST_F(WindowTest, HelpCommandAsksTheHookForTheWindowsTopicAndGoesOn) {
  Window w(Rect{2, 2, 10, 3}, MenuColors());
  auto processor = std::make_unique<TKeyWaitProcessor>(MenuKeyTable());
  std::vector<int32_t> asked;
  processor->SetHelpHook([&](int32_t topic) { asked.push_back(topic); });
  w.SetProcessor(std::move(processor));
  w.SetHelpTopic(250);
  // The help command calls the hook with the window's own topic and does not end the loop, so Esc
  // is needed to finish.
  term_->PushKeys({key::F(1), key::Esc});
  w.Process();
  EXPECT_EQ(asked, std::vector<int32_t>{250});
  EXPECT_EQ(w.LastCommand(), cmd::Quit);
}

// Without a processor no key could ever end the loop, so Process has to return by itself. The
// error is left both in the window and in the global LastStatus.
TEST_F(WindowTest, ProcessWithoutCommandProcessorIsAnError) {
  Window w(Rect{2, 2, 10, 3}, MenuColors());
  w.Process();
  EXPECT_EQ(w.LastCommand(), cmd::Error);
  EXPECT_EQ(w.LastError(), 8108);
  EXPECT_EQ(LastStatus, 8108);
}

}  // namespace
}  // namespace ui
