// The file category dialog: adding, changing and removing one category's extensions.
#include "ui/screens/category_dialog.h"

#include <algorithm>

#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

constexpr Rect kDialogWindow{15, 8, 56, 19};
constexpr Rect kListWindow{2, 2, 34, 6};  // moved into place by the dialog
constexpr Rect kBoxWindow{10, 10, 24, 10};

constexpr int32_t kBoxHelp = 350, kAddHelp = 351, kRemoveHelp = 352, kOkHelp = 353, kHelpHelp = 354,
                  kListHelp = 355, kRemoveQuestionHelp = 300;
constexpr int kButtonWidth = 8;

// Blanks around a text taken off (blanks alone are no extension).
std::string Trimmed(const std::string& text) {
  // Only the ends are cut, blanks inside the text stay. For " AB " the first kept position is 1
  // and the last is 2, so two characters are copied. A text of blanks alone has to leave before
  // the subtraction, as there is no position to count from.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// ---- the extension list ----

TExtensionList::TExtensionList(TSettingsFile* settings, int category)
    : TPickList(kListWindow, MenuColors(), 0, kItemWidth), settings_(settings),
      category_(category) {
  SetFrame(kSingleFrame);
  SetScrollBar(176, 178);
  SetColumnLayout(true);
  SetHelpTopic(kListHelp);
  // The text is asked for by item number whenever the list needs it and no copy is kept here, so
  // only the item count can go stale. That is why Refresh must follow every change in the settings
  // object.
  SetItemText([this](int item, ItemMode&) {
    return settings_ ? settings_->GetExtension(category_, item) : std::string();
  });
  SetProcessor(MakeKeyWaitProcessor(PickKeyTable()));
  Refresh();
  SetCurrent(1, 1);
}

void TExtensionList::Refresh() {
  SetItemCount(settings_ ? settings_->ExtensionCount(category_) : 0);
}

std::string TExtensionList::Highlighted() {
  // Items count from 1, so a current item below 1 means there is nothing to read. Callers also
  // rely on the empty answer for null settings.
  if (settings_ == nullptr || Current() < 1) return {};
  return settings_->GetExtension(category_, Current());
}

void TExtensionList::HandleCommand(uint8_t command) {
  // The base class gets every command first, and only a mouse selection goes on to the hit test
  // below.
  TPickList::HandleCommand(command);
  if (command != cmd::MouseSelect) return;
  const Rect in = Inner();
  const int col = Event().col, row = Event().row;
  // Cells to the right of the last full column belong to no item. Without this test they would
  // count as the first item of the next row.
  if (!in.Contains(col, row) || (col - in.x1) / kItemWidth >= Columns()) return;
  // Items run row by row. With three columns, the first shown item 1, and a click two rows down
  // and seven cells in, this gives 1 + 2 * 3 + 7 / 6 = 8.
  const int item = FirstShown() + (row - in.y1) * Columns() + (col - in.x1) / kItemWidth;
  // A click on the unused places after the last item gives a number above the count and is
  // ignored.
  if (item <= ItemCount()) Finish(cmd::Select);
}

// ---- the extension box ----

TExtensionEntry::TExtensionEntry(std::string* text) : TEntryScreen(kBoxWindow, MenuColors()) {
  SetFrame(kSingleFrame);
  AddHeader(GetMsg(kMsgExtensionTitle), HeaderPos::TopLeft);
  AddStringField(1, 2, 4, text, "XXXX", kBoxHelp);
  SetProcessor(MakeKeyWaitProcessor(EntryKeyTable()));
}

void TExtensionEntry::Process() {
  SetCurrentField(0);  // the cursor after the text it starts with
  // The entry screen may return for other commands too. It is started again until one of these
  // three ends it, and the text typed so far stays in the caller's string.
  do {
    TEntryScreen::Process();
  } while (LastCommand() != cmd::Error && LastCommand() != cmd::Quit && LastCommand() != cmd::Done);
  Erase();
}

// ---- the dialog ----

TCategoryDialog::TCategoryDialog(TSettingsFile* settings, int category)
    : Dialog(kDialogWindow, DialogWindowColors(), DialogColors()), settings_(settings),
      category_(static_cast<uint8_t>(std::clamp(category, 0, kCategoryCount - 1))) {}

std::unique_ptr<TCategoryDialog> TCategoryDialog::Create(TSettingsFile* settings, int category) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<TCategoryDialog> dialog(new TCategoryDialog(settings, category));
  TCategoryDialog& d = *dialog;
  // The box writes through this pointer into the dialog's own member, so the text can be read
  // there after each run of the box.
  d.box_ = std::make_unique<TExtensionEntry>(&d.editText_);
  auto list = std::make_unique<TExtensionList>(settings, d.category_);
  // The plain pointer is taken before the list is moved into its control below. It stays valid as
  // long as that control owns the list.
  d.list_ = list.get();

  d.SetFrame(kDoubleFrame);
  d.SetStageDelay(6);
  d.SetProcessor(MakeKeyWaitProcessor(DialogKeyTable()));
  d.AddHeader(GetMsg(kMsgExtensionsTitle) + std::string(CategoryName(d.category_)) + " ",
              HeaderPos::TopCenter);
  d.AddHeader(GetMsg(kMsgF1Help), HeaderPos::BottomRight);
  d.SetShadow(true);
  d.AddText(2, 5, GetMsg(kMsgExtensionsInCategory));
  // Choosing in the list answers with a command of its own, since cmd::Select is the OK button's
  // and would end the dialog.
  d.AddWindow(std::move(list), kListHelp, 3, 5, category_cmd::Choose);
  d.AddPushButton(GetMsg(kMsgAdd), 11, 2, kButtonWidth, kAddHelp, category_cmd::Add, false);
  d.AddPushButton(GetMsg(kMsgRemove), 11, 12, kButtonWidth, kRemoveHelp, category_cmd::Remove,
                  false);
  d.AddPushButton(GetMsg(kMsgOk), 11, 22, kButtonWidth, kOkHelp, cmd::Select, true);
  d.AddPushButton(GetMsg(kMsgHelpLabel), 11, 32, kButtonWidth, kHelpHelp, cmd::Help, false);
  return dialog;
}

std::string TCategoryDialog::TypedExtension() const { return Trimmed(editText_); }

void TCategoryDialog::ChangeChosen() {
  // A copy of the old text is needed: it still has to name the entry in the settings after the box
  // has changed editText_. When it is not empty, settings_ cannot be null, so the calls below need
  // no test.
  const std::string old = list_->Highlighted();
  if (old.empty()) {
    AddNew();  // Enter on an empty list: nothing to change, so it adds
    return;
  }
  editText_ = old;
  box_->Process();
  const std::string typed = TypedExtension();
  // Clearing the text in the box removes the extension. How the box was closed is not asked, so
  // its text counts after Esc as well.
  if (typed.empty()) settings_->DeleteExtension(category_, old);
  else settings_->ReplaceExtension(category_, old, typed);
}

void TCategoryDialog::AddNew() {
  editText_.clear();
  box_->Process();
  const std::string typed = TypedExtension();
  if (typed.empty() || settings_ == nullptr) return;
  if (settings_->AddExtension(category_, typed)) {
    // The count has to grow first, or ItemCount() would still name the item before the new one.
    list_->Refresh();
    list_->SetCurrent(list_->ItemCount());  // the new extension, at the end
  }
}

void TCategoryDialog::RemoveHighlighted() {
  const std::string old = list_->Highlighted();
  if (old.empty()) return;
  const int answer = AskYesNoCancel(GetMsg(kMsgPleaseConfirm),
                                    GetMsg(kMsgRemoveExtension) + old + GetMsg(kMsgFromCategory),
                                    true, kMsgYes, kMsgNo, kMsgCancel, kRemoveQuestionHelp, 0);
  // Any answer but 1 leaves the extension in place.
  if (answer == 1) settings_->DeleteExtension(category_, old);
}

void TCategoryDialog::Process() {
  // Each pass runs the dialog up to one command. The three ending commands return with
  // LastCommand() still set for the caller, the others do their work and the dialog is shown
  // again.
  for (;;) {
    Dialog::Process();
    switch (LastCommand()) {
      case cmd::Select:
      case cmd::Quit:
      case cmd::Error: return;
      case category_cmd::Choose: ChangeChosen(); break;
      case category_cmd::Add: AddNew(); break;
      case category_cmd::Remove: RemoveHighlighted(); break;
      default: break;
    }
    list_->Refresh();
    Draw();
  }
}

bool RunCategoryDialog(int category, TSettingsFile* settings) {
  auto dialog = TCategoryDialog::Create(settings, category);
  dialog->Process();
  dialog->Erase();
  return dialog->LastCommand() == cmd::Select;
}

}  // namespace ui
