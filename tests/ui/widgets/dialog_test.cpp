// Dialog boxes: moving between controls, each kind of control, the default button, help.
#include <gtest/gtest.h>

#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/pick_list.h"

namespace ui {
namespace {

using testing::ScreenTest;

constexpr uint16_t kA = 0x1E61, kB = 0x3062, kX = 0x2D78;

class DialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dialog_ = std::make_unique<Dialog>(Rect{2, 3, 79, 22}, MsgBoxColors(), DialogColors());
    dialog_->SetFrame(kDoubleFrame);
    auto processor = std::make_unique<TKeyWaitProcessor>(DialogKeyTable());
    processor->SetHelpHook([this](int32_t topic) { help_.push_back(topic); });
    dialog_->SetProcessor(std::move(processor));
    checks_ = dialog_->AddCheckBoxes(2, 2, {{"&Alpha", &alpha_}, {"&Beta", &beta_}}, 100);
    radio_ = dialog_->AddRadioGroup(2, 29, &method_,
                                    {{"&Signature", 2}, {"Si&ze", 1}, {"&Name", 0}}, 106);
    edit_ = dialog_->AddEdit("&Dir", 6, 2, &dir_, 10, 5, 103);
    ok_ = dialog_->AddPushButton("&Ok", 18, 2, 8, 120, cmd::Select, true);
    cancel_ = dialog_->AddPushButton("&Cancel", 18, 12, 8, 121, cmd::Quit, false);
    help_button_ = dialog_->AddPushButton("&Help", 18, 22, 8, 122, cmd::Help, false);
  }
  uint8_t Run(std::initializer_list<uint16_t> keys) {
    term_->PushKeys(keys);
    dialog_->Process();
    return dialog_->LastCommand();
  }
  std::unique_ptr<Dialog> dialog_;
  std::vector<int32_t> help_;
  uint8_t alpha_ = 0, beta_ = 1, method_ = 2;
  std::string dir_ = "/home";
  int checks_, radio_, edit_, ok_, cancel_, help_button_;
};

TEST_F(DialogTest, TabAndShiftTabWrapAroundAndSkipProtectedControls) {
  EXPECT_EQ(dialog_->CurrentControl(), checks_);
  dialog_->PrevControl();
  EXPECT_EQ(dialog_->CurrentControl(), help_button_);
  dialog_->NextControl();
  EXPECT_EQ(dialog_->CurrentControl(), checks_);
  dialog_->Protect(radio_, true);
  dialog_->Protect(edit_, true);
  dialog_->NextControl();
  EXPECT_EQ(dialog_->CurrentControl(), ok_);
  dialog_->Protect(ok_, true);  // protecting the current control moves on
  EXPECT_EQ(dialog_->CurrentControl(), cancel_);
  dialog_->Protect(edit_, false);
  dialog_->PrevControl();
  EXPECT_EQ(dialog_->CurrentControl(), edit_);
}

TEST_F(DialogTest, ProtectedControlsAreShownAsProtected) {
  dialog_->Protect(edit_, true);
  dialog_->Draw();
  EXPECT_EQ(AttrAt(3, 8), MsgBoxColors()[Role::ProPrompt].color);  // "Dir" at row 6
  EXPECT_EQ(AttrAt(7, 8), MsgBoxColors()[Role::ProField].color);
}

TEST_F(DialogTest, CheckBoxesToggleTheirBytes) {
  Run({key::Space, key::Down, key::Space, kA, key::Esc});
  EXPECT_EQ(alpha_, 0);  // Space, then its hot letter
  EXPECT_EQ(beta_, 0);
  dialog_->Draw();
  EXPECT_EQ(TextAt(3, 4, 9), "[ ] Alpha");
  EXPECT_EQ(TextAt(3, 5, 9), "[ ] Beta ");
}

TEST_F(DialogTest, RadioGroupsSetTheirByteToTheButtonsValue) {
  struct Case {
    std::vector<uint16_t> keys;
    uint8_t method;
  };
  const Case cases[] = {{{key::Tab, key::Down}, 1},
                        {{key::Tab, key::Down, key::Down, key::Down}, 0},
                        {{0x3100 /* Alt+N */}, 0},
                        {{key::Tab, 0x316E /* n */}, 0},
                        {{key::Tab, key::Up}, 2}};
  for (const Case& c : cases) {
    method_ = 2;
    dialog_->SetCurrent(checks_);
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run({key::Esc});
    EXPECT_EQ(method_, c.method) << c.keys.size();
  }
  dialog_->Draw();
  EXPECT_EQ(TextAt(30, 4, 14), "(\u2022) Signature ");
  EXPECT_EQ(TextAt(30, 6, 10), "( ) Name  ");
}

TEST_F(DialogTest, EditControlsEditWithinThePictureAndScroll) {
  dialog_->SetCurrent(edit_);
  Run({key::Backspace, kX, kA, key::Esc});  // "/home" -> "/homxa"
  EXPECT_EQ(dir_, "/homxa");
  Run({kB, kB, kB, kB, kB, key::Esc});  // 11 would be over the picture of 10
  EXPECT_EQ(dir_, "/homxabbbb");
  EXPECT_FALSE(TheDisplay()->CursorVisible());  // the cursor goes when the dialog ends
  EXPECT_EQ(term_->Beeps(), (std::vector<std::pair<int, int>>{{700, 100}}));
  dialog_->Draw();
  // Five cells show the tail with the cursor after it; typed letters are not hot letters.
  EXPECT_EQ(TextAt(7, 8, 5), "bbbb ");
  Run({key::Home, key::Del, key::Esc});
  EXPECT_EQ(dir_, "homxabbbb");
  dialog_->Draw();
  EXPECT_EQ(TextAt(7, 8, 5), "homxa");
}

TEST_F(DialogTest, AFieldThatGetsTheFocusIsReplacedByTheFirstTypedKey) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"a typed key replaces the whole text", {kX, kA}, "xa"},
      {"End first keeps it", {key::End, kX}, "/homex"},
      {"Home first keeps it", {key::Home, kX}, "x/home"},
      {"Left first keeps it", {key::Left, kX}, "/homxe"},
      {"Backspace edits it", {key::Backspace, kX}, "/homx"},
      {"Ctrl+U empties it", {key::CtrlU}, ""},
      {"Ctrl+Y empties it", {key::CtrlY, kA}, "a"},
      {"Ctrl+U after a move too", {key::Left, key::CtrlU, kB}, "b"},
      {"only the first key replaces", {kA, kB}, "ab"},
  };
  for (const Case& c : cases) {
    dir_ = "/home";
    dialog_->SetCurrent(checks_);
    dialog_->SetCurrent(edit_);
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run({key::Esc});
    EXPECT_EQ(dir_, c.value) << c.what;
  }
}

TEST_F(DialogTest, AFieldShowsItsTextSelectedUntilTheFirstKey) {
  dialog_->SetCurrent(edit_);
  dialog_->Draw();
  EXPECT_EQ(AttrAt(7, 8), dialog_->Attr(Role::Block));
  Run({key::End, key::Esc});
  dialog_->Draw();
  EXPECT_NE(AttrAt(7, 8), dialog_->Attr(Role::Block));
  // Coming back to the field selects it again.
  dialog_->SetCurrent(checks_);
  dialog_->SetCurrent(edit_);
  Run({kB, key::Esc});
  EXPECT_EQ(dir_, "b");
}

TEST_F(DialogTest, EnterPressesTheCurrentButtonOrTheDefaultOne) {
  EXPECT_EQ(Run({key::Enter}), cmd::Select);  // on the check boxes: the default button
  dialog_->SetCurrent(cancel_);
  EXPECT_EQ(Run({key::Enter}), cmd::Quit);
  EXPECT_EQ(Run({0x2E63 /* c */}), cmd::Quit);  // a button's hot letter presses it
}

TEST_F(DialogTest, HelpFollowsTheCurrentControl) {
  Run({key::F(1), key::Tab, key::F(1), key::Tab, key::F(1), 0x2300 /* Alt+H */, key::Esc});
  // The help button shows help for its own number and the dialog goes on.
  EXPECT_EQ(help_, (std::vector<int32_t>{100, 106, 103, 122}));
  EXPECT_EQ(dialog_->LastCommand(), cmd::Quit);
}

TEST_F(DialogTest, ClicksChooseControls) {
  dialog_->Draw();
  term_->PushMouse(key::MouseLeft, 31, 6);   // "Name" of the radio group, row 3 of it
  term_->PushMouse(key::MouseLeft, 4, 5);    // the Beta check box
  term_->PushMouse(key::MouseLeft, 14, 20);  // Cancel
  dialog_->Process();
  EXPECT_EQ(method_, 0);
  EXPECT_EQ(beta_, 0);
  EXPECT_EQ(dialog_->LastCommand(), cmd::Quit);
}

TEST_F(DialogTest, EmbeddedWindowTakesCommandsWhileCurrent) {
  auto list = std::make_unique<TPickList>(Rect{40, 10, 60, 14}, MenuColors(), 10, 20);
  list->SetItemText([](int i, ItemMode&) { return "item " + std::to_string(i); });
  TPickList* raw = list.get();
  const int index = dialog_->AddWindow(std::move(list), 130);
  dialog_->SetCurrent(index);
  Run({key::Down, key::Down, key::F(1), key::Tab, key::Esc});
  EXPECT_EQ(raw->Current(), 3);
  EXPECT_EQ(help_, std::vector<int32_t>{130});
  EXPECT_EQ(dialog_->CurrentControl(), checks_);  // Tab left the list, wrapping round
  // Alt+C presses Cancel from inside the list.
  dialog_->SetCurrent(index);
  EXPECT_EQ(Run({key::Down, 0x2E00 /* Alt+C */}), cmd::Quit);
  EXPECT_EQ(raw->Current(), 4);
}

TEST_F(DialogTest, EmbeddedWindowIsPlacedAndEndsTheDialogOnItsCommands) {
  struct Case {
    std::vector<uint16_t> keys;
    uint8_t endCommand;
    uint8_t dialogEnds;
  };
  const Case cases[] = {
      {{key::Enter}, 204, 204},                // chosen in the list: the control's command
      {{key::Enter}, cmd::None, cmd::Select},  // no command: the default button (Ok)
      {{key::F(5)}, cmd::None, 211},           // a program command of the list ends the dialog
  };
  for (const Case& c : cases) {
    Dialog d(Rect{2, 3, 79, 22}, MsgBoxColors(), DialogColors());
    auto processor = std::make_unique<TKeyWaitProcessor>(DialogKeyTable());
    processor->AddCommand(211, key::F(5));
    d.SetProcessor(std::move(processor));
    auto list = std::make_unique<TPickList>(Rect{10, 10, 20, 12}, MenuColors(), 5, 10);
    list->SetFrame(kSingleFrame);
    TPickList* raw = list.get();
    const int index = d.AddWindow(std::move(list), 355, 3, 5, c.endCommand);
    d.AddPushButton("&Ok", 18, 2, 8, 0, cmd::Select, true);
    EXPECT_EQ(raw->Outer().x1, 6);  // frame corner at row 3, column 5 of the dialog
    EXPECT_EQ(raw->Outer().y1, 5);
    d.SetCurrent(index);
    for (uint16_t k : c.keys) term_->PushKey(k);
    d.Process();
    EXPECT_EQ(d.LastCommand(), c.dialogEnds) << int(c.endCommand);
  }
}

TEST_F(DialogTest, ErasingPutsBackWhatTheDialogAndItsListsCovered) {
  Buf().Fill(Rect{1, 1, 80, 25}, U'x', 0x70);
  {
    auto list = std::make_unique<TPickList>(Rect{10, 10, 20, 12}, MenuColors(), 5, 10);
    list->SetFrame(kSingleFrame);
    dialog_->AddWindow(std::move(list), 355, 3, 5);
    dialog_->Draw();
    dialog_->Erase();
    dialog_.reset();
  }
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, 'x')) << row;
}

TEST_F(DialogTest, LeavingAControlIsToldToTheDialog) {
  struct Watching : Dialog {
    using Dialog::Dialog;
    void ControlLeft(int index) override { left.push_back(index); }
    std::vector<int> left;
  } d(Rect{2, 3, 79, 22}, MsgBoxColors(), DialogColors());
  uint8_t a = 0;
  d.AddCheckBoxes(2, 2, {{"A", &a}}, 0);
  d.AddPushButton("&Ok", 18, 2, 8, 0, cmd::Select, true);
  d.NextControl();
  d.SetCurrent(0);
  EXPECT_EQ(d.left, (std::vector<int>{0, 1}));
}

TEST_F(DialogTest, TheControlChosenIsLookedForAfterTheLeaveNotification) {
  // A dialog that protects its edit field while the box is set, as the box is left.
  struct Guarding : Dialog {
    using Dialog::Dialog;
    void ControlLeft(int index) override {
      if (index == 0) ControlAt(1).SetProtected(flag != 0);
    }
    uint8_t flag = 0;
  } d(Rect{2, 3, 79, 22}, MsgBoxColors(), DialogColors());
  std::string text;
  d.AddCheckBoxes(2, 2, {{"A", &d.flag}}, 0);
  d.AddEdit("", 4, 2, &text, 10, 10, 0);
  d.AddPushButton("&Ok", 18, 2, 8, 0, cmd::Select, true);
  d.flag = 1;
  d.NextControl();  // leaving the box protects the field it was heading for
  EXPECT_EQ(d.CurrentControl(), 2);
  d.PrevControl();  // over the protected field
  EXPECT_EQ(d.CurrentControl(), 0);
  d.flag = 0;
  d.NextControl();  // and frees it again
  EXPECT_EQ(d.CurrentControl(), 1);
}

TEST_F(DialogTest, AnOpenDialogIsDrawnAgainAfterTheScreenIsRepaintedBeneathIt) {
  // The program repaints its desktop after a resize, then the open dialogs.
  TheDisplay()->SetRedraw([](int width, int height) {
    Canvas().Fill(Rect{1, 1, width, height}, U'.', 0x07);
    RedrawOpenDialogs();
  });
  term_->SimulateResize(100, 30);
  Run({key::Esc});
  EXPECT_EQ(CharAt(1, 2), "╔");  // the frame's corner
  EXPECT_EQ(TextAt(3, 4, 9), "[ ] Alpha");
  EXPECT_EQ(CharAt(90, 28), ".");

  // Once its loop has ended it is not drawn again.
  Canvas().Fill(Rect{1, 1, 100, 30}, U'.', 0x07);
  RedrawOpenDialogs();
  EXPECT_EQ(CharAt(1, 2), ".");
}

TEST_F(DialogTest, DisabledCheckBoxesCannotBeSetAndAreSkipped) {
  uint8_t first = 0, second = 0, third = 0;
  Dialog d(Rect{2, 3, 79, 22}, MsgBoxColors(), DialogColors());
  d.SetProcessor(std::make_unique<TKeyWaitProcessor>(DialogKeyTable()));
  const int boxes = d.AddCheckBoxes(
      2, 2, {{"&First", &first, true}, {"&Second", &second, true}, {"&Third", &third}}, 0);
  d.AddPushButton("&Ok", 18, 2, 8, 0, cmd::Select, true);
  auto& cluster = static_cast<CheckBoxes&>(d.ControlAt(boxes));
  EXPECT_EQ(cluster.Current(), 2);  // the first box that can be set
  // Space on the third; a click and the hot letter on the second; Up finds no box above.
  term_->PushMouse(key::MouseLeft, 3, 5);
  term_->PushKeys({key::Space, 0x1F00 /* Alt+S */, key::Up, key::Esc});
  d.Process();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 1);
  EXPECT_EQ(d.CurrentControl(), 1);  // Up left the boxes
  d.Draw();
  EXPECT_EQ(AttrAt(7, 5), DialogColors()[DlgRole::ProCluster].color);
  EXPECT_NE(AttrAt(7, 6), DialogColors()[DlgRole::ProCluster].color);

  uint8_t none = 0;
  CheckBoxes allOff(2, 2, {{"X", &none, true}}, 0);
  EXPECT_FALSE(allOff.AnyEnabled());
}

TEST_F(DialogTest, HotLabelsMarkTheirLetter) {
  struct Case {
    const char* label;
    const char* text;
    int pos;
    char hot;
  };
  const Case cases[] = {
      {"&Yes", "Yes", 0, 'Y'}, {"Si&ze", "Size", 2, 'Z'}, {"None", "None", -1, 0}};
  for (const Case& c : cases) {
    const HotLabel l = HotLabel::Parse(c.label);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.hotPos, c.pos);
    EXPECT_EQ(l.hot, c.hot);
  }
}

}  // namespace
}  // namespace ui
