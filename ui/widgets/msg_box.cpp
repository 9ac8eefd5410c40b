// The message box: fitting, button slots, labels, time-out, AskYesNoCancel and ShowMessage.
#include "ui/widgets/msg_box.h"

#include <algorithm>
#include <cstdio>

#include "msg/msg_file.h"
#include "platform/utf8.h"
#include "ui/term/keys.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

// Builds a box of text lines and up to three buttons, runs it and turns the closing command into
// an answer. Create installs the key-waiting processor, checks the buttons and sets the starting
// width; labels, subtitle, time-out and lines follow. Added lines go through AddLineAttr, which
// widens contentWidth_ where needed and has Fit size and centre the box. The first Draw places the
// buttons, because their row and columns depend on the final size. CommandOf links a button to its
// command, which AskYesNoCancel reads back through LastCommand after Process.
constexpr int kCloseSpotWidth = 3;  // "[■]" on the top frame line closes the box

// Ok and Yes share Select, so a caller cannot tell them apart by the command.
uint8_t CommandOf(ButtonKind kind) {
  switch (kind) {
    case ButtonKind::Ok:
    case ButtonKind::Yes: return cmd::Select;
    case ButtonKind::No: return cmd::No;
    case ButtonKind::Cancel: return cmd::Quit;
    case ButtonKind::Help: return cmd::Help;
    case ButtonKind::None: break;
  }
  return cmd::None;
}

// Ok only in the left slot; Cancel and Help never there.
bool AllowedInSlot(ButtonKind kind, int slot) {
  if (slot == 0) return kind != ButtonKind::Cancel && kind != ButtonKind::Help;
  return kind != ButtonKind::Ok;
}

}  // namespace

// The rectangle is provisional; Fit replaces it as soon as a line is added.
TMsgBox::TMsgBox(std::string_view title, std::array<ButtonKind, 3> kinds, int32_t helpIndex)
    : Dialog(Rect{2, 2, ScreenWidth() - 4, ScreenHeight() - 4}, MsgBoxColors(), DialogColors()),
      title_(title), kinds_(kinds), helpIndex_(helpIndex) {}

std::unique_ptr<TMsgBox> TMsgBox::Create(std::string_view title, ButtonKind button1,
                                         ButtonKind button2, ButtonKind button3,
                                         int32_t helpIndex) {
  std::unique_ptr<TMsgBox> box(new TMsgBox(title, {button1, button2, button3}, helpIndex));
  auto processor = MakeKeyWaitProcessor(MsgBoxKeyTable());
  box->SetProcessor(std::move(processor));

  const int buttons = static_cast<int>(std::count_if(
      box->kinds_.begin(), box->kinds_.end(), [](ButtonKind k) { return k != ButtonKind::None; }));
  if (buttons == 0) {
    std::puts("No buttons!");
    return nullptr;
  }
  box->contentWidth_ =
      static_cast<uint8_t>(std::min(255, std::max({TextWidth(box->title_) + 2, 2, 12 * buttons})));
  box->buttonRows_ = 2;
  box->SetFrame(kDoubleFrame);
  box->AddHeader("[\xE2\x96\xA0]", HeaderPos::TopLeft);  // the close spot, 0xFE
  if (!box->title_.empty()) box->AddHeader(" " + box->title_ + " ", HeaderPos::TopCenter);
  box->SetShadow(true);
  return box;
}

void TMsgBox::SetSubtitle(std::string_view subtitle) {
  subtitle_ = subtitle;
  if (subtitleHeader_ < 0)
    subtitleHeader_ = AddHeader(" " + subtitle_ + " ", HeaderPos::BottomCenter);
  else ChangeHeader(subtitleHeader_, " " + subtitle_ + " ");
  contentWidth_ =
      static_cast<uint8_t>(std::min(255, std::max<int>(contentWidth_, TextWidth(subtitle_) + 2)));
}

bool TMsgBox::AddLine(std::string_view text, uint8_t align) {
  return AddLineAttr(text, align, Attr(Role::Text));
}

bool TMsgBox::AddLineAttr(std::string_view text, uint8_t align, uint8_t attr) {
  // Cut by cells, so on a screen 80 wide a line keeps at most 72.
  std::string stored = TextPrefix(text, ScreenWidth() - 8);
  const int len = TextWidth(stored);
  lines_.push_back({std::move(stored), align, attr});
  contentWidth_ = static_cast<uint8_t>(std::min(255, std::max<int>(contentWidth_, len)));
  Fit();
  return true;
}

// On an 80 by 25 screen, one line with a content width of 36 gives x1 = (80 - 38) / 2 = 21, x2 =
// 59, y1 = (25 - 3) / 2 = 11 and y2 = 14, so buttonRow_ becomes 3. Each further line moves the
// button row down by one.
void TMsgBox::Fit() {
  const int n = LineCount();
  const int x1 = (ScreenWidth() - (contentWidth_ + 2)) / 2;
  const int y1 = (ScreenHeight() - (n + buttonRows_)) / 2;
  const int x2 = x1 + contentWidth_ + 2;
  const int y2 = y1 + n + buttonRows_;
  MoveTo(Rect{x1, y1, x2, y2});
  buttonRow_ = y2 - y1;
}

void TMsgBox::SetButtonTexts(int32_t okMsg, int32_t noMsg, int32_t yesMsg, int32_t cancelMsg,
                             int32_t helpMsg) {
  const std::pair<ButtonKind, int32_t> texts[] = {{ButtonKind::Ok, okMsg},
                                                  {ButtonKind::No, noMsg},
                                                  {ButtonKind::Yes, yesMsg},
                                                  {ButtonKind::Cancel, cancelMsg},
                                                  {ButtonKind::Help, helpMsg}};
  for (const auto& [kind, msg] : texts)
    if (msg != -1) labels_[static_cast<int>(kind)] = utf8::FirstChars(GetMsg(msg), 7);
}

void TMsgBox::SetTimeout(int32_t milliseconds) {
  // The cast relies on the processor Create installed; one of another type must not take its
  // place.
  auto* processor = static_cast<TKeyWaitProcessor*>(Processor());
  // The time-out hands back this same key, so it has to be bound to Select for the box to accept
  // by itself.
  processor->AddCommand(cmd::Select, key::PadMinus);
  if (milliseconds > 0) processor->SetTimeout(key::PadMinus, milliseconds);
}

void TMsgBox::PlaceButtons() {
  const int span = Inner().x2 - Inner().x1;
  const int cols[3] = {2, span / 2 - 4, span - 8};
  for (int slot = 0; slot < 3; ++slot) {
    const ButtonKind kind = kinds_[slot];
    if (kind == ButtonKind::None) continue;
    if (!AllowedInSlot(kind, slot)) {
      ErrorBeep();
      continue;
    }
    AddPushButton(labels_[static_cast<int>(kind)], buttonRow_, cols[slot], kButtonWidth, helpIndex_,
                  CommandOf(kind), slot == 0);
  }
  if (ControlCount() > 0) SetCurrent(0);
}

void TMsgBox::Draw() {
  if (buttonsPending_) {
    // Cleared first and never set again, so redrawing does not add the buttons twice.
    buttonsPending_ = false;
    PlaceButtons();
  }
  Dialog::Draw();
}

void TMsgBox::DrawContents() {
  const int span = Inner().x2 - Inner().x1;
  for (int i = 0; i < LineCount(); ++i) {
    const Line& line = lines_[static_cast<size_t>(i)];
    if (line.text.empty()) continue;
    const int len = TextWidth(line.text);
    int col = 2;
    // With a span of 38 and a text of 10 cells, right alignment starts at column 29 and ends at
    // 38; centring starts at (38 + 2 - 10) / 2 = 15.
    if (line.align == kAlignRight) col = span - len + 1;
    if (line.align == kAlignCenter) col = (span + 2 - len) / 2;
    WriteInner(col, i + 1, line.text, line.attr);
  }
  Dialog::DrawContents();
}

bool TMsgBox::HandleClick(int col, int row) {
  const Rect outer = Outer();
  // The corner cell itself is left out: with outer.x1 at 20, columns 21 to 23 close the box.
  if (row == outer.y1 && col > outer.x1 && col <= outer.x1 + kCloseSpotWidth) {
    Finish(cmd::Quit);
    return true;
  }
  return Dialog::HandleClick(col, row);
}

void TMsgBox::HandleCommand(uint8_t command) { Dialog::HandleCommand(command); }

int AskYesNoCancel(std::string_view title, std::string_view text, bool defaultYes, int32_t yesMsg,
                   int32_t noMsg, int32_t cancelMsg, int32_t helpIndex, int32_t timeoutSeconds,
                   int /*timeoutKind*/) {
  auto box =
      defaultYes
          ? TMsgBox::Create(title, ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, helpIndex)
          : TMsgBox::Create(title, ButtonKind::No, ButtonKind::Yes, ButtonKind::Cancel, helpIndex);
  if (!box) return 3;
  box->SetButtonTexts(-1, noMsg, yesMsg, cancelMsg, -1);
  box->SetTimeout(timeoutSeconds * 1000);
  box->AddLine(text, kAlignLeft);
  box->Process();
  switch (box->LastCommand()) {
    case cmd::Select: return 1;
    case cmd::No: return 2;
    default: return 3;
  }
}

void ShowMessage(std::string_view text, std::string_view title, int32_t buttonMsg) {
  auto box = TMsgBox::Create(title, ButtonKind::Ok, ButtonKind::None, ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(-1, -1, buttonMsg, -1, -1);
  box->AddLine(text, kAlignLeft);
  box->Process();
}

}  // namespace ui
