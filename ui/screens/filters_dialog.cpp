// The search filters dialog: its layout, reading the sizes typed, and its loop.
#include "ui/screens/filters_dialog.h"

#include "config/size_text.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "ui/screens/options_dialog.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

// Edits a copy of the search filters and writes it back on OK. The constructor turns folders and
// sizes into text, Build binds the controls to those texts, and StoreFields parses them back into
// the copy. Process repeats the base dialog, moves the focus when the folder list asks for it, and
// leaves the caller's record untouched unless OK passes the checks.
constexpr Rect kDialogRect{11, 3, 70, 21};
constexpr int kSizePicture = 24;  // characters a size field may hold
constexpr int kSizeVisible = 14;
constexpr int kSizeColumn = 37;

// Help topics.
constexpr int32_t kFoldersHelp = 171, kMinSizeHelp = 172, kMaxSizeHelp = 173, kHiddenHelp = 174,
                  kOkHelp = 175, kCancelHelp = 176, kHelpHelp = 177;

}  // namespace

TFiltersDialog::TFiltersDialog(TSettings& settings)
    : Dialog(kDialogRect, SetupDialogColors(), SetupControlColors()), settings_(settings),
      work_(settings) {
  for (size_t i = 0; i < folders_.size(); ++i) folders_[i] = work_.SkipFolders[i].Str();
  minSize_ = SizeText(work_.MinFileSize);
  maxSize_ = SizeText(work_.MaxFileSize);
}

// RunFiltersDialog does not erase the dialog itself; it leaves the screen here, when the
// unique_ptr goes.
TFiltersDialog::~TFiltersDialog() { Erase(); }

std::unique_ptr<TFiltersDialog> TFiltersDialog::Create(TSettings& settings) {
  std::unique_ptr<TFiltersDialog> dialog(new TFiltersDialog(settings));
  dialog->SetProcessor(MakeMaskDialogProcessor());
  dialog->Build();
  if (dialog->LastError() != 0) {
    // A null result carries no reason, so the error is left in LastStatus, where RunFiltersDialog
    // reads it for its message.
    LastStatus = dialog->LastError();
    return nullptr;
  }
  return dialog;
}

void TFiltersDialog::Build() {
  SetFrame(kDoubleFrame);
  AddHeader(GetMsg(kMsgFiltersTitle), HeaderPos::TopCenter);
  AddHeader(GetMsg(kMsgF1Help), HeaderPos::BottomRight);
  SetShadow(true);

  AddText(1, 2, GetMsg(kMsgFiltersFolders));
  auto list = std::make_unique<TMaskEntry>(folders_, kFoldersHelp);
  // Taken before the list is moved into its control, which owns it from then on.
  folderList_ = list.get();
  folderControl_ = AddWindow(std::move(list), kFoldersHelp, 2, 2);

  AddText(10, 2, GetMsg(kMsgFiltersMinSize));
  AddEdit("", 10, kSizeColumn, &minSize_, kSizePicture, kSizeVisible, kMinSizeHelp);
  AddText(11, 2, GetMsg(kMsgFiltersMaxSize));
  AddEdit("", 11, kSizeColumn, &maxSize_, kSizePicture, kSizeVisible, kMaxSizeHelp);
  AddText(12, 2, GetMsg(kMsgFiltersSizesHint));

  AddText(14, 2, GetMsg(kMsgFiltersHidden));
  // The radio group writes straight into the working copy, which is why StoreFields has no step
  // for it.
  AddRadioGroup(15, 2, &work_.IncludeHidden, {{GetMsg(kMsgYesItem), 1}, {GetMsg(kMsgNoItem), 0}},
                kHiddenHelp);

  AddPushButton(GetMsg(kMsgOk), 18, 2, 8, kOkHelp, cmd::Select, true);
  AddPushButton(GetMsg(kMsgCancel), 18, 13, 8, kCancelHelp, cmd::Quit, false);
  AddPushButton(GetMsg(kMsgHelpLabel), 18, 24, 8, kHelpHelp, cmd::Help, false);
}

void TFiltersDialog::DrawContents() {
  Dialog::DrawContents();
  // The folder list places the text cursor in its field whenever it is drawn; it belongs
  // there only while the list has the focus.
  const int current = CurrentControl();
  // Another field that takes typing needs the cursor too. The index is tested first, so ControlAt
  // is not asked for a negative one.
  if (current != folderControl_ && !(current >= 0 && ControlAt(current).TakesTyping()))
    HideCursor();
}

bool TFiltersDialog::StoreFields() {
  uint64_t minSize = 0;
  uint64_t maxSize = 0;
  for (const auto& [text, size] :
       {std::pair{&minSize_, &minSize}, std::pair{&maxSize_, &maxSize}}) {
    // An emptied field is no limit, as 0 is.
    if (text->find_first_not_of(' ') == std::string::npos) continue;
    if (!ParseSize(*text, *size)) {
      ReportError(GetMsg(kMsgNotASize) + *text, "", false);
      return false;
    }
  }
  // A largest size of 0 is no limit: 500 with 0 passes, 500 with 100 is refused.
  if (maxSize != 0 && minSize > maxSize) {
    ReportError(GetMsg(kMsgMinAboveMax) + SizeText(minSize) + " > " + SizeText(maxSize), "", false);
    return false;
  }
  // Folders and sizes reach the working copy only after both sizes have passed.
  for (size_t i = 0; i < folders_.size(); ++i) work_.SkipFolders[i].Assign(folders_[i]);
  work_.MinFileSize = minSize;
  work_.MaxFileSize = maxSize;
  return true;
}

void TFiltersDialog::Process() {
  for (;;) {
    Dialog::Process();
    switch (LastCommand()) {
      case cmd::Select:
        // This break leaves the switch and not the loop: the dialog is drawn again and goes on
        // with the texts as typed.
        if (!StoreFields()) break;
        // Only the four filters are copied back, so the record's other settings keep whatever
        // values they have.
        settings_.SkipFolders = work_.SkipFolders;
        settings_.MinFileSize = work_.MinFileSize;
        settings_.MaxFileSize = work_.MaxFileSize;
        settings_.IncludeHidden = work_.IncludeHidden;
        return;
      case TMaskEntry::kNextControl: NextControl(); break;
      case TMaskEntry::kPrevControl: PrevControl(); break;
      default:
        // Cancel drops the working copy; the error command ends the dialog too.
        return;
    }
    Draw();
  }
}

void RunFiltersDialog(TSettings& settings) {
  std::unique_ptr<TFiltersDialog> dialog = TFiltersDialog::Create(settings);
  if (!dialog) {
    ReportError(GetMsg(kMsgDialogNotOpened), ErrorText(LastStatus), true);
    return;
  }
  dialog->Process();
}

}  // namespace ui
