// The message box: fitting, buttons, hot letters, help, the time-out and the ready-made forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Builds message boxes on an 80 by 25 test screen, feeds them queued keys and clicks, and checks
// their size, cells, beeps and answers. A box is created with three button slots, gets its lines
// one at a time, and is then drawn or run by Process, which leaves the closing command in
// LastCommand. Adding a line can move the box, so the tests read Inner() only after the lines they
// measure are in. The ready-made forms do all of this in one call, so their keys are queued
// beforehand.
class MsgBoxTest : public ScreenTest {
 protected:
  using Beeps = std::vector<std::pair<int, int>>;
};

// The buttons, not the ten-character line, set the width: the content is 36 wide, x2 - x1 is two
// more, and centring gives x1 = (80 - 38) / 2 = 21 and x2 = 59.
TEST_F(MsgBoxTest, ThreeButtonsNeedThirtySixColumns) {
  auto box = TMsgBox::Create("Q", ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, 0);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->AddLine("0123456789", kAlignLeft));
  EXPECT_EQ(box->ContentWidth(), 36);
  EXPECT_EQ(box->Inner().x2 - box->Inner().x1, 38);
  EXPECT_EQ(box->Inner().x1, (80 - 38) / 2);
  EXPECT_EQ(box->Inner().y1, (25 - 3) / 2);
  EXPECT_EQ(box->Inner().y2, box->Inner().y1 + 3);
  // Rows count from 1 inside the box. With one line y1 is 11, so button row 3 is screen row 13.
  EXPECT_EQ(box->ButtonRow(), 3);
}

TEST_F(MsgBoxTest, ALongLineWidensTheBoxAndLinesAreCutAtScreenWidthMinusEight) {
  struct Case {
    int length;
    int stored;
    int contentWidth;
  };
  // The limit is 80 - 8 = 72: a line of exactly 72 is kept whole, and one of 90 is stored as 72,
  // which also caps the content width.
  const Case cases[] = {{60, 60, 60}, {72, 72, 72}, {90, 72, 72}};
  for (const Case& c : cases) {
    auto box = TMsgBox::Create("T", ButtonKind::Ok, ButtonKind::None, ButtonKind::None, 0);
    ASSERT_NE(box, nullptr);
    box->AddLine(std::string(static_cast<size_t>(c.length), 'a'), kAlignLeft);
    EXPECT_EQ(static_cast<int>(box->LineText(0).size()), c.stored) << c.length;
    EXPECT_EQ(box->ContentWidth(), c.contentWidth) << c.length;
  }
}

TEST_F(MsgBoxTest, RefitsAfterEveryLine) {
  auto box = TMsgBox::Create("T", ButtonKind::Ok, ButtonKind::None, ButtonKind::None, 0);
  ASSERT_NE(box, nullptr);
  box->AddLine("one", kAlignLeft);
  const int y1 = box->Inner().y1;
  box->AddLine("two", kAlignLeft);
  box->AddLine("three", kAlignLeft);
  // Three lines put the buttons on row 5 and y1 at (25 - 5) / 2 = 10, one row higher than the 11
  // of a single line.
  EXPECT_EQ(box->Inner().y1, (25 - 5) / 2);
  EXPECT_LT(box->Inner().y1, y1);
  EXPECT_EQ(box->ButtonRow(), 5);
}

TEST_F(MsgBoxTest, LinesAreAlignedAndButtonsPlacedInTheirSlots) {
  auto box = TMsgBox::Create("Title", ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, 0);
  ASSERT_NE(box, nullptr);
  box->AddLine("left", kAlignLeft);
  box->AddLine("mid", kAlignCenter);
  box->AddLine("right", kAlignRight);
  box->Draw();
  const Rect in = box->Inner();  // columns 21..59, span 38
  EXPECT_EQ(TextAt(in.x1 + 1, in.y1, 4), "left");
  // The centring rounds down: (38 + 2 - 3) / 2 is 18, so "mid" starts at column 21 + 18 - 1 = 38.
  EXPECT_EQ(TextAt(in.x1 + (38 + 2 - 3) / 2 - 1, in.y1 + 1, 3), "mid");
  EXPECT_EQ(TextAt(in.x1 + 38 - 5, in.y1 + 2, 5), "right");
  // With y1 = 10 and button row 5 this is screen row 14. The buttons are eight cells wide whatever
  // their label, and start at columns 22, 35 and 50.
  const int row = in.y1 + box->ButtonRow() - 1;
  EXPECT_EQ(TextAt(in.x1 + 1, row, 8), "  Yes   ");
  EXPECT_EQ(TextAt(in.x1 + 38 / 2 - 5, row, 8), "   No   ");
  EXPECT_EQ(TextAt(in.x1 + 38 - 9, row, 8), " Cancel ");
  EXPECT_NE(RowText(in.y1 - 1).find(" Title "), std::string::npos);
  EXPECT_TRUE(term_->Beeps().empty());
}

TEST_F(MsgBoxTest, AKindNotAllowedInItsSlotGetsNoButtonAndBeeps) {
  struct Case {
    std::array<ButtonKind, 3> kinds;
    int buttons;
  };
  const Case cases[] = {
      {{ButtonKind::Cancel, ButtonKind::Yes, ButtonKind::No}, 2},
      {{ButtonKind::Help, ButtonKind::Ok, ButtonKind::None}, 0},  // both refused
      {{ButtonKind::Yes, ButtonKind::Ok, ButtonKind::Ok}, 1},
  };
  for (const Case& c : cases) {
    term_->ClearBeeps();
    auto box = TMsgBox::Create("T", c.kinds[0], c.kinds[1], c.kinds[2], 0);
    ASSERT_NE(box, nullptr);
    box->AddLine("x", kAlignLeft);
    box->Draw();
    EXPECT_EQ(box->ControlCount(), c.buttons);
    // Each kind asked for but refused costs one beep, and None does not count as refused. Yes, Ok,
    // Ok asks for three and gets one button, so two beeps are expected.
    const size_t refused =
        static_cast<size_t>(std::count_if(c.kinds.begin(), c.kinds.end(),
                                          [](ButtonKind k) { return k != ButtonKind::None; }) -
                            c.buttons);
    EXPECT_EQ(term_->Beeps(), Beeps(refused, {700, 100}));
  }
}

// An empty request gives a null pointer, unlike a request whose kinds are all refused, which still
// gives a box without buttons. Callers of Create therefore have to check the result.
TEST_F(MsgBoxTest, NoButtonsMeansNoBox) {
  EXPECT_EQ(TMsgBox::Create("T", ButtonKind::None, ButtonKind::None, ButtonKind::None, 0), nullptr);
}

TEST_F(MsgBoxTest, AskYesNoCancelAnswers) {
  struct Case {
    bool defaultYes;
    std::vector<uint16_t> keys;
    int answer;
  };
  // The answers are 1 for Yes, 2 for No and 3 for Cancel; Esc counts as Cancel whichever button is
  // the default.
  const Case cases[] = {
      {false, {key::Enter}, 2},  // No is the default button
      {false, {key::Esc}, 3},
      {true, {key::Enter}, 1},
      {true, {key::PadMinus}, 1},            // keypad minus accepts
      {true, {key::Tab, key::Enter}, 2},     // moved to No
      {false, {key::Right, key::Enter}, 1},  // moved to Yes
      {true, {0x316E /* n */}, 2},           // hot letters
      {false, {0x1579 /* y */}, 1},
      {false, {0x2E63 /* c */}, 3},
  };
  for (const Case& c : cases) {
    for (uint16_t k : c.keys) term_->PushKey(k);
    EXPECT_EQ(AskYesNoCancel("Leave", "Really leave?", c.defaultYes, -1, -1, -1, 300, -1), c.answer)
        << "defaultYes " << c.defaultYes << " first key " << std::hex << c.keys[0];
    // An empty queue shows that the box stayed open until the last key of the case, and that
    // nothing is left over for the next one.
    EXPECT_EQ(term_->PendingKeys(), 0u);
  }
}

// The last argument is in seconds: 15 has to show up as a little over 15000 ms on the test's
// clock. No key is queued, so only the time-out can end the call, and with defaultYes false it
// answers 2.
TEST_F(MsgBoxTest, TimeOutAnswersTheDefaultWithOneBeep) {
  const int64_t start = clock_.SleptMs();
  EXPECT_EQ(AskYesNoCancel("Q", "Wait", false, -1, -1, -1, 0, 15), 2);
  EXPECT_GT(clock_.SleptMs() - start, 15000);
  EXPECT_LT(clock_.SleptMs() - start, 15200);
  EXPECT_EQ(term_->Beeps(), Beeps(1, {700, 100}));
}

TEST_F(MsgBoxTest, ClickOnAButtonPressesIt) {
  auto box = TMsgBox::Create("Q", ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, 0);
  ASSERT_NE(box, nullptr);
  box->AddLine("0123456789", kAlignLeft);
  box->Draw();
  const Rect in = box->Inner();
  // The middle button covers columns 35 to 42, so this click at 21 + 19 - 5 + 3 = 38 lands inside
  // it.
  term_->PushMouse(key::MouseLeft, in.x1 + 38 / 2 - 5 + 3, in.y1 + box->ButtonRow() - 1);
  box->Process();
  EXPECT_EQ(box->LastCommand(), cmd::No);
}

TEST_F(MsgBoxTest, ClickOnTheCloseSpotCancels) {
  auto box = TMsgBox::Create("Q", ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, 0);
  ASSERT_NE(box, nullptr);
  box->AddLine("text", kAlignLeft);
  box->Draw();
  EXPECT_EQ(CharAt(box->Outer().x1 + 2, box->Outer().y1), "■");
  // The close spot is on the top frame row, two columns in from the corner, and clicking it gives
  // the same command as Esc.
  term_->PushMouse(key::MouseLeft, box->Outer().x1 + 2, box->Outer().y1);
  box->Process();
  EXPECT_EQ(box->LastCommand(), cmd::Quit);
}

TEST_F(MsgBoxTest, HelpButtonAndF1AskForTheBoxTopic) {
  auto box = TMsgBox::Create("Info", ButtonKind::Ok, ButtonKind::Help, ButtonKind::None, 77);
  ASSERT_NE(box, nullptr);
  std::vector<int32_t> asked;
  box->Processor()->SetHelpHook([&](int32_t topic) { asked.push_back(topic); });
  box->AddLine("text", kAlignLeft);
  // F1 and the Help button's hot letter both call the hook and leave the box running; it takes the
  // Esc to end Process.
  term_->PushKeys({key::F(1), 0x2368 /* h */, key::Esc});
  box->Process();
  EXPECT_EQ(asked, (std::vector<int32_t>{77, 77}));
  EXPECT_EQ(box->LastCommand(), cmd::Quit);
}

TEST_F(MsgBoxTest, ButtonTextsComeFromTheCatalogueCutToSevenCharacters) {
  ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  auto box = TMsgBox::Create("T", ButtonKind::Yes, ButtonKind::No, ButtonKind::None, 0);
  ASSERT_NE(box, nullptr);
  // 15 is the No label; 177 is a long question, cut to its first 7 characters.
  box->SetButtonTexts(-1, kMsgNo, kMsgLeaveQuestion, -1, -1);
  EXPECT_EQ(box->Label(ButtonKind::No), GetMsg(kMsgNo));
  EXPECT_EQ(box->Label(ButtonKind::Yes), GetMsg(kMsgLeaveQuestion).substr(0, 7));
  EXPECT_EQ(box->Label(ButtonKind::Ok), "&Ok");
  EXPECT_EQ(box->Label(ButtonKind::Cancel), "&Cancel");
  // The catalogue is shared by the whole program, so it is dropped here to keep its texts out of
  // later tests.
  MsgFile.reset();
}

TEST_F(MsgBoxTest, ButtonTextsAreCutByCharactersNotBytes) {
  const std::filesystem::path source =
      std::filesystem::temp_directory_path() / "gemellix-msg-box-labels.MSG";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // catalogue reads it. The literal is split because the "b" and "e" of "bern" are hex digits and
  // would be taken into the \x9C escape.
  std::ofstream(source) << "1 '&\xC3\x9C"
                           "bern\xC3\xA4hme'\n";  // "&" and nine letters, two of them two bytes
  ASSERT_TRUE(UseCatalogueForTests(source.string()));
  std::filesystem::remove(source);
  auto box = TMsgBox::Create("T", ButtonKind::Yes, ButtonKind::No, ButtonKind::None, 0);
  ASSERT_NE(box, nullptr);
  box->SetButtonTexts(-1, -1, 1, -1, -1);
  // Seven characters, counting the "&", take nine bytes here. A cut at seven bytes would end after
  // the "n" and lose the last letter.
  EXPECT_EQ(box->Label(ButtonKind::Yes),
            "&\xC3\x9C"
            "bern\xC3\xA4");
  MsgFile.reset();
}

TEST_F(MsgBoxTest, ShowMessageWaitsForItsButtonAndRestoresTheScreen) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  // Down must not close the box: if it did, Enter would still be pending after the call.
  term_->PushKeys({key::Down, key::Enter});
  ShowMessage("Done.", "Notice", kMsgYes);
  EXPECT_EQ(term_->PendingKeys(), 0u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, 'x'));
}

}  // namespace
}  // namespace ui
