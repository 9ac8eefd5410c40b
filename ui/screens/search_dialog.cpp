// The search setup dialog: its layout, drive availability, directory protection and its loop.
#include "ui/screens/search_dialog.h"

#include <algorithm>

#include "config/settings_file.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/program_file.h"
#include "ui/screens/options_dialog.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

// Edits the search settings in work_, a copy that Create takes from Settings before Build lays out
// the controls. The drive boxes and radio groups are given the addresses of fields in that copy,
// while the two directories pass through dir1_ and dir2_ and need LoadFields and StoreFields
// around them. Process repeats the base dialog's loop, since the options button ends a round
// without ending the dialog. The drive flags also steer the rest: they decide whether the
// directory fields are protected, and the focused box decides the bottom line.
constexpr Rect kDialogRect{2, 3, 79, 24};
constexpr int kDirPicture = 254;  // characters a search directory may hold
constexpr int kDirVisible = 25;
constexpr int kDrivesPerColumn = 9;
constexpr int kDriveLineCells = 60;  // leaves the bottom frame room for " F1 Help "

// Process finds this value in LastCommand after the options button, so it must stay distinct from
// cmd::Select and the other commands handled there.
constexpr uint8_t kOptionsCommand = 203;

// Help topics.
constexpr int32_t kDrivesHelp = 100, kDir1Help = 104, kDir2Help = 105, kMethodHelp = 106,
                  kReadOnlyHelp = 107, kProgressHelp = 110, kLogHelp = 111, kBeepsHelp = 112,
                  kTrashHelp = 108, kOkHelp = 114, kCancelHelp = 115, kHelpHelp = 116,
                  kOptionsHelp = 117;

std::vector<RadioGroup::Item> YesNo() {
  return {{GetMsg(kMsgYesItem), 1}, {GetMsg(kMsgNoItem), 0}};
}

}  // namespace

TSearchDialog::TSearchDialog(const std::vector<platform::MountEntry>& mounts, OptionsRunner options)
    : Dialog(kDialogRect, SetupDialogColors(), SetupControlColors()), mounts_(mounts),
      options_(std::move(options)) {
  if (!options_) options_ = [] { RunOptionsDialog(); };
}

// Erased here and not left to the base destructor: by the time that runs, work_ and the strings
// the controls point to are already destroyed.
TSearchDialog::~TSearchDialog() { Erase(); }

std::unique_ptr<TSearchDialog> TSearchDialog::Create(
    const std::vector<platform::MountEntry>& mounts, OptionsRunner options) {
  // The constructor is private, so std::make_unique could not call it; this static member can.
  std::unique_ptr<TSearchDialog> dialog(new TSearchDialog(mounts, std::move(options)));
  dialog->SetProcessor(MakeKeyWaitProcessor(DialogKeyTable()));
  // Must come before Build, which clears drive flags in the copy and loads the directory texts
  // from it.
  dialog->work_ = Settings;
  dialog->Build();
  if (dialog->LastError() != 0) {
    // The code is saved in LastStatus because the dialog that holds it is destroyed on return.
    LastStatus = dialog->LastError();
    return nullptr;
  }
  return dialog;
}

// The order of the controls matters: the three drive clusters must come first as 0 to 2 and the
// two edit fields next as 3 and 4, since kDriveClusters, kDir1Field and kDir2Field address them by
// index. New controls belong after these.
void TSearchDialog::Build() {
  SetFrame(kDoubleFrame);
  AddHeader(GetMsg(kMsgSearchSetupTitle), HeaderPos::TopCenter);
  AddHeader(GetMsg(kMsgF1Help), HeaderPos::BottomRight);
  // Starts empty; the index is kept so that UpdateDriveLine can replace the text later.
  driveHeader_ = AddHeader({}, HeaderPos::BottomLeft);
  SetShadow(true);

  // Drive boxes in three columns, A-I, J-R and S-Z. A letter with no file system cannot
  // be searched: its box is disabled and its flag cleared.
  AddText(2, 2, GetMsg(kMsgSearchDrives));
  for (int column = 0; column < 3; ++column) {
    std::vector<CheckBoxes::Item> items;
    // The last column is shorter: it starts at 18 and would run to 27, past the letter Z, without
    // this limit.
    const int end = std::min(kDriveCount, (column + 1) * kDrivesPerColumn);
    for (int i = column * kDrivesPerColumn; i < end; ++i) {
      const char letter = DriveLetter(i);
      const bool present = !platform::DriveRoot(letter, mounts_).empty();
      // A flag left from settings saved while the drive was mounted would otherwise keep the
      // directory fields protected, with a disabled box that cannot be unmarked.
      if (!present) work_.DriveSelected[i] = 0;
      items.push_back({std::string(1, letter) + ":", &work_.DriveSelected[i], !present});
    }
    const int index = AddCheckBoxes(3, 2 + 9 * column, std::move(items), kDrivesHelp);
    if (!static_cast<CheckBoxes&>(ControlAt(index)).AnyEnabled()) Protect(index, true);
  }
  LoadFields();
  AddText(15, 2, GetMsg(kMsgFirstSearchDir));
  AddEdit("", 16, 2, &dir1_, kDirPicture, kDirVisible, kDir1Help);
  AddText(17, 2, GetMsg(kMsgSecondSearchDir));
  AddEdit("", 18, 2, &dir2_, kDirPicture, kDirVisible, kDir2Help);

  AddText(2, 29, GetMsg(kMsgCompareBy));
  AddRadioGroup(
      3, 29, &work_.CompareMethod,
      {{GetMsg(kMsgMethodSignature), 2}, {GetMsg(kMsgMethodSize), 1}, {GetMsg(kMsgMethodName), 0}},
      kMethodHelp);
  AddText(7, 29, GetMsg(kMsgAskReadOnly));
  AddRadioGroup(8, 29, &work_.AskReadOnly, YesNo(), kReadOnlyHelp);
  AddText(2, 48, GetMsg(kMsgShowProgress));
  AddRadioGroup(3, 48, &work_.ShowProgress, YesNo(), kProgressHelp);
  AddText(5, 48, GetMsg(kMsgActivityLog));
  AddRadioGroup(6, 48, &work_.LogLevel,
                {{GetMsg(kMsgLogOff), 0},
                 {GetMsg(kMsgLogStatistics), 1},
                 {GetMsg(kMsgLogDeletions), 2},
                 {GetMsg(kMsgLogEveryFile), 3}},
                kLogHelp);
  AddText(11, 48, GetMsg(kMsgBeeps));
  AddRadioGroup(12, 48, &work_.Beeps, YesNo(), kBeepsHelp);
  AddText(11, 59, GetMsg(kMsgArchiveBitCheck));
  AddRadioGroup(12, 59, &work_.AskArchiveBit, YesNo(), kBeepsHelp);
  // Below the read-only question, in rows the rest of the layout leaves free.
  AddText(11, 29, GetMsg(kMsgDeleteToTrash));
  AddRadioGroup(12, 29, &work_.DeleteToTrash, YesNo(), kTrashHelp);

  AddPushButton(GetMsg(kMsgOk), 21, 2, 8, kOkHelp, cmd::Select, true);
  AddPushButton(GetMsg(kMsgCancel), 21, 13, 8, kCancelHelp, cmd::Quit, false);
  AddPushButton(GetMsg(kMsgHelpLabel), 21, 24, 8, kHelpHelp, cmd::Help, false);
  AddPushButton(GetMsg(kMsgOptions), 21, 69, 8, kOptionsHelp, kOptionsCommand, false);

  // Drives already marked in the loaded settings must protect the directory fields from the start.
  UpdateProtection();
}

void TSearchDialog::LoadFields() {
  dir1_ = work_.SearchDir1.Str();
  dir2_ = work_.SearchDir2.Str();
}

void TSearchDialog::StoreFields() {
  // A leading tilde stands for the home folder, as in a shell.
  work_.SearchDir1.Assign(platform::ExpandHome(dir1_));
  work_.SearchDir2.Assign(platform::ExpandHome(dir2_));
}

void TSearchDialog::UpdateProtection() {
  const bool anyDrive = std::any_of(work_.DriveSelected.begin(), work_.DriveSelected.end(),
                                    [](uint8_t flag) { return flag != 0; });
  ControlAt(kDir1Field).SetProtected(anyDrive);
  ControlAt(kDir2Field).SetProtected(anyDrive);
}

void TSearchDialog::UpdateDriveLine() {
  std::string line;
  const int current = CurrentControl();
  if (IsDriveCluster(current)) {
    const int box = static_cast<CheckBoxes&>(ControlAt(current)).Current();
    // Boxes count from 0 within their cluster: box 3 of the second cluster is 1 * 9 + 3 = 12, the
    // letter M.
    const char letter = DriveLetter((current - kDriveClusters) * kDrivesPerColumn + box);
    const std::string root = platform::DriveRoot(letter, mounts_);
    // The file system seen at the mount point is the one mounted there last.
    auto mount = std::find_if(mounts_.rbegin(), mounts_.rend(),
                              [&](const platform::MountEntry& m) { return m.mountPoint == root; });
    if (!root.empty()) {
      std::string text = std::string(1, letter) + ": " + GetMsg(kMsgMountedAt) + root;
      if (mount != mounts_.rend()) text += " (" + mount->fsType + ")";
      line = " " + TextPrefix(text, kDriveLineCells) + " ";
    }
  }
  // This runs after every command handled, so an unchanged line returns before the frame is
  // redrawn.
  if (line == driveLine_) return;
  driveLine_ = line;
  ChangeHeader(driveHeader_, driveLine_);
  if (IsShown()) DrawFrame();
}

void TSearchDialog::DrawContents() {
  UpdateProtection();
  Dialog::DrawContents();
}

void TSearchDialog::ControlLeft(int index) {
  // Marking a box does not itself change the protection; it is brought up to date when the focus
  // leaves the cluster.
  if (IsDriveCluster(index)) UpdateProtection();
}

void TSearchDialog::HandleCommand(uint8_t command) {
  // The base class goes first, as the command may move the focus that the bottom line describes.
  Dialog::HandleCommand(command);
  UpdateDriveLine();
}

void TSearchDialog::Process() {
  for (;;) {
    UpdateDriveLine();
    Dialog::Process();
    switch (LastCommand()) {
      case cmd::Select:
        StoreFields();
        Settings = work_;
        SaveSettings();
        return;
      case kOptionsCommand:
        // The options dialog works on Settings: what was set here so far becomes current.
        Erase();
        // The edited directories must reach work_ before it is copied to Settings, or the reload
        // after the options dialog would bring back the old texts.
        StoreFields();
        Settings = work_;
        options_();
        // Assigned in place, so the addresses given to the controls stay valid and they see what
        // the options dialog changed. Only the directory strings need the separate reload.
        work_ = Settings;
        LoadFields();
        Draw();
        break;
      default:
        // Cancel drops the working copy; the error command ends the dialog too.
        return;
    }
  }
}

bool RunSearchDialog() {
  // The mounts are read anew each time the dialog opens, and the dialog keeps that list until it
  // closes.
  std::unique_ptr<TSearchDialog> dialog = TSearchDialog::Create(platform::ReadMounts());
  if (!dialog) {
    ReportError(GetMsg(kMsgDialogNotOpened), ErrorText(LastStatus), true);
    return true;
  }
  dialog->Process();
  return dialog->LastCommand() != cmd::Error;
}

}  // namespace ui
