// The main window: its layout, its items and bindings, and the loop that acts on what is chosen.
#include "ui/screens/main_window.h"

#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "ui/screens/about_box.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/msg_box.h"

namespace ui {

namespace {

constexpr uint8_t kTitleAttr = 0x70;
constexpr int kStageDelayMs = 6;
// Both top corners of a pull-down are tee pieces that join the bar's bottom line.
constexpr Frame kPullDownFrame{194, 192, 194, 217, 196, 196, 179, 179};

// Starts from the shared status colours and replaces the text pair alone: 0x1E on a colour
// display, 0x07 on a monochrome one.
ColorSet StatusLineColors() {
  ColorSet colors = StatusColors();
  colors[Role::Text] = {0x1E, 0x07};
  return colors;
}

// Worked out from the current screen size on each call, so Repaint gets the new bottom row after a
// resize.
Rect StatusRect() { return Rect{1, ScreenHeight(), ScreenWidth(), ScreenHeight()}; }

}  // namespace

TMainMenu::TMainMenu(MainMenuActions actions)
    : TMenu(Rect{2, 3, 79, 3}, MenuColors()), actions_(std::move(actions)) {}

// Drops the status window first, while the menu base is still whole.
TMainMenu::~TMainMenu() { status_.reset(); }

// Build returns nothing, so its failures are read from LastError afterwards. The code is copied to
// LastStatus because the menu that holds it is destroyed on the null return.
std::unique_ptr<TMainMenu> TMainMenu::Create(MainMenuActions actions) {
  std::unique_ptr<TMainMenu> menu(new TMainMenu(std::move(actions)));
  menu->DrawTitleRow();
  menu->Build();
  if (menu->LastError() != 0) {
    LastStatus = menu->LastError();
    return nullptr;
  }
  return menu;
}

void TMainMenu::Build() {
  status_ = std::make_unique<Window>(StatusRect(), StatusLineColors());

  // These keys bypass the items: each ends Process with its command, which Run then maps to the
  // same Act call as the matching item.
  auto processor = MakeKeyWaitProcessor(MenuKeyTable());
  processor->AddCommand(main_cmd::Setup, key::CtrlF(2));
  processor->AddCommand(main_cmd::Search, key::CtrlF(3));
  processor->AddCommand(main_cmd::Leave, key::AltF4);
  processor->AddCommand(main_cmd::HelpIndex, key::CtrlF(5));
  processor->AddCommand(main_cmd::HelpIndex2, key::CtrlF(6));
  processor->AddCommand(main_cmd::About, key::CtrlF(7));
  SetProcessor(std::move(processor));

  SetFrame(kSingleFrame);
  AddHeader(GetMsg(kMsgMainMenuTitle), HeaderPos::TopCenter);
  SetShadow(true);
  SetStageDelay(kStageDelayMs);

  AddItem(GetMsg(kMsgFileItem), 2, 1, main_item::File, GetMsg(kMsgFileHint));
  // The bar's text is on row 3 and its bottom line on row 4. A pull-down whose text starts on row
  // 5 therefore has its top border on that same line, where the tee corners join. Rows 5 to 7 hold
  // the three items added before CloseSubMenu.
  OpenSubMenu(Rect{4, 5, 13, 7}, kPullDownFrame, true, kStageDelayMs);
  AddItem(GetMsg(kMsgSetupItem), 1, 1, main_item::Setup, GetMsg(kMsgSetupHint));
  AddItem(GetMsg(kMsgRunItem), 2, 1, main_item::Run, GetMsg(kMsgRunHint));
  AddItem(GetMsg(kMsgExitItem), 3, 1, main_item::Exit, GetMsg(kMsgExitHint));
  CloseSubMenu();
  AddItem(GetMsg(kMsgRunItem), 8, 1, main_item::BarRun, GetMsg(kMsgRunHint));
  AddItem(GetMsg(kMsgHelpLabel), 13, 1, main_item::Help, GetMsg(kMsgHelpHint));
  OpenSubMenu(Rect{15, 5, 38, 6}, kPullDownFrame, true, kStageDelayMs);
  AddItem(GetMsg(kMsgContentsItem), 1, 1, main_item::Contents, GetMsg(kMsgContentsHint));
  AddItem(GetMsg(kMsgAboutItem), 2, 1, main_item::About, GetMsg(kMsgAboutHint));
  CloseSubMenu();
}

void TMainMenu::DrawTitleRow() {
  const int width = ScreenWidth();
  ScreenBuffer& canvas = Canvas();
  canvas.Fill(Rect{1, 1, width, 1}, U' ', kTitleAttr);
  const std::string title = GetMsg(kMsgProgramTitle);
  // Ends in the column before the last.
  canvas.WriteText(width - TextWidth(title), 1, title, kTitleAttr);
}

// The text is kept even while the window is hidden, so that Repaint can write it again. Filling
// the line first removes the rest of a longer earlier hint, and text wider than the window is cut.
void TMainMenu::WriteStatus(const std::string& text) {
  statusText_ = text;
  if (!status_ || !status_->IsShown()) return;
  const Rect line = status_->Inner();
  const uint8_t attr = status_->Attr(Role::Text);
  Canvas().Fill(line, U' ', attr);
  Canvas().WriteText(line.x1, line.y1, TextPrefix(text, line.Width()), attr);
}

void TMainMenu::ItemChanged(const MenuItem* item) {
  WriteStatus(item != nullptr ? item->help : std::string());
  TMenu::ItemChanged(item);
}

void TMainMenu::Repaint() {
  DrawTitleRow();
  if (status_) {
    // Read before Erase, which would otherwise hide the answer. WriteStatus has to follow Draw, as
    // it writes nothing to a window that isn't shown.
    const bool shown = status_->IsShown();
    status_->Erase();
    status_->MoveTo(StatusRect());
    if (shown) {
      status_->Draw();
      WriteStatus(statusText_);
    }
  }
  if (IsShown()) Draw();
  FlushScreen();
}

// Answers whether Run should go on. Setup passes on its callback's answer, or true when none is
// set; Exit answers false, and unknown keys are ignored.
bool TMainMenu::Act(int itemKey) {
  switch (itemKey) {
    case main_item::Setup:
      LogLine(GetMsg(kMsgSetupOpenedLog), 1);
      return !actions_.searchSetup || actions_.searchSetup();
    case main_item::Run:
    case main_item::BarRun:
      if (actions_.runSearch) actions_.runSearch();
      return true;
    case main_item::Exit: return false;
    case main_item::Contents: ShowHelp(kHelpContentsTopic); return true;
    case main_item::About:
      if (actions_.about) actions_.about();
      else ShowAboutBox();
      return true;
    default: return true;
  }
}

// Each pass shows the menu, waits in Process, and erases the menu before acting, so an action
// never runs with it on screen. The status line stays up until the loop ends.
void TMainMenu::Run() {
  bool running = true;
  while (running) {
    status_->Draw();
    const MenuItem* current = Current();
    WriteStatus(current != nullptr ? current->help : std::string());
    Draw();
    Process();
    Erase();

    switch (LastCommand()) {
      case cmd::Select: running = Act(ChosenKey()); break;
      case cmd::Quit:
        // Only answer 1 ends the loop; any other brings the menu back. The Exit item and
        // main_cmd::Leave go without asking.
        running = AskYesNoCancel(GetMsg(kMsgPleaseConfirm), GetMsg(kMsgLeaveQuestion),
                                 /*defaultYes=*/false, kMsgYes, kMsgNo, kMsgCancel,
                                 kLeaveQuestionTopic, 0) != 1;
        break;
      case main_cmd::Setup: running = Act(main_item::Setup); break;
      case main_cmd::Search: running = Act(main_item::Run); break;
      case main_cmd::Leave: running = false; break;
      case main_cmd::HelpIndex:
      case main_cmd::HelpIndex2: running = Act(main_item::Contents); break;
      case main_cmd::About: running = Act(main_item::About); break;
      default:
        // The error command, or anything the loop cannot act on: the menu cannot go
        // on, so leave rather than spin.
        running = false;
        break;
    }
  }
  status_->Erase();
  FlushScreen();
}

}  // namespace ui
