// The program options dialog: layout, mask list, browse and extension buttons, its loop.
#include "ui/screens/options_dialog.h"

#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/program_file.h"
#include "ui/screens/category_dialog.h"
#include "ui/screens/file_dialog.h"
#include "ui/screens/filters_dialog.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/key_wait.h"

namespace ui {

// Shared by the table below and the button Build places, so that a press finds its row. Process
// tells the buttons apart by number alone, so the commands 203 to 215 of this dialog, the mask
// list's 213 and 214 among them, must stay distinct.
constexpr uint8_t kBrowseCatalogue = 204;

// A browse button: the field it fills, the title of the file selection and its mask.
struct OptionsBrowse {
  uint8_t command;
  int category;  // the viewer's category; -1 for the catalogue file
  int32_t titleMsg;
  const char* mask;
};
// On Linux the mask "*.EXE" stands for executable files of any name.
constexpr OptionsBrowse kBrowseTargets[] = {
    {kBrowseCatalogue, -1, kMsgChooseCatalogue, "*.STM"},
    {205, kCategoryGraphics, kMsgChooseGraphicsViewer, "*.EXE"},
    {207, kCategoryText, kMsgChooseTextViewer, "*.EXE"},
    {209, kCategoryBinary, kMsgChooseBinaryViewer, "*.EXE"},
    {211, kCategorySound, kMsgChooseSoundViewer, "*.EXE"},
};

namespace {

constexpr Rect kDialogRect{2, 3, 79, 24};
constexpr Rect kMaskListRect{2, 2, 43, 7};  // moved into place by the dialog
constexpr int kFieldPicture = 254;          // characters a mask, file or program may hold
constexpr int kFieldVisible = 55;
constexpr int kMaskWidth = 42;
constexpr uint8_t kBarChar = 176, kSliderChar = 178;

// Commands of the buttons.
constexpr uint8_t kDoneCommand = 203;
constexpr uint8_t kFiltersCommand = 215;

// Help topics.
constexpr int32_t kMaskHelp = TMaskEntry::kMaskHelp, kFiltersHelp = 178, kOkHelp = 151,
                  kCancelHelp = 152, kHelpHelp = 153, kArchivesHelp = 154, kFamilyHelp = 155,
                  kGraphicsFlagHelp = 156, kDoneHelp = 157, kCatalogueFileHelp = 158,
                  kBrowseHelp = 159, kModeHelp = 160, kExtensionsHelp = 161;

// An extension button and the category whose list it opens.
struct CategoryButton {
  // The numbers must agree with those Build hands to AddViewerRow; a button with a number missing
  // here would fall through to the closing branch of Process.
  uint8_t command;
  int category;
};
constexpr CategoryButton kCategoryButtons[] = {
    {206, kCategoryGraphics}, {208, kCategoryText}, {210, kCategoryBinary}, {212, kCategorySound}};

// Null means the command is no browse button, and Process then tries the extension buttons. The
// pointer stays valid because it points into a constant table.
const OptionsBrowse* BrowseTargetOf(uint8_t command) {
  for (const OptionsBrowse& target : kBrowseTargets)
    if (target.command == command) return &target;
  return nullptr;
}

const CategoryButton* CategoryButtonOf(uint8_t command) {
  for (const CategoryButton& button : kCategoryButtons)
    if (button.command == command) return &button;
  return nullptr;
}

}  // namespace

// Each field edits its element of `masks` directly, so there is no separate step that fetches the
// texts from the list.
TMaskEntry::TMaskEntry(std::array<std::string, kMaskCount>& masks, int32_t helpTopic)
    : TEntryScreen(kMaskListRect, MenuColors()) {
  // Tab, Shift+Tab and Alt+Tab are given commands of this class's own, which
  // TOptionsDialog::Process turns into a move between the dialog's controls.
  auto processor = MakeKeyWaitProcessor(EntryKeyTable());
  processor->AddCommand(kNextControl, key::Tab);
  processor->AddCommand(kPrevControl, key::ShiftTab);
  processor->AddCommand(kPrevControl, key::AltTab);
  SetProcessor(std::move(processor));
  SetFrame(kSingleFrame);
  SetScrollBar(kBarChar, kSliderChar);
  // One text to a row: element 0 goes on row 1 and element 31 on row 32, while the rectangle shows
  // rows 2 to 7, six at a time. A text may be longer than its 42 visible columns, up to 254
  // characters.
  for (int i = 0; i < kMaskCount; ++i)
    AddStringField(i + 1, 1, kMaskWidth, &masks[static_cast<size_t>(i)],
                   std::string(kFieldPicture, 'X'), helpTopic);
}

// Radio groups write straight into work_, but the text fields need std::string variables to edit,
// so the record's texts are unpacked here and StoreFields packs them again. The caller's record is
// only referenced until OK or Done.
TOptionsDialog::TOptionsDialog(TSettings& settings, OptionsPickers pickers)
    : Dialog(kDialogRect, SetupDialogColors(), SetupControlColors()), settings_(settings),
      pickers_(std::move(pickers)), work_(settings) {
  for (size_t i = 0; i < masks_.size(); ++i) masks_[i] = work_.Masks[i].Str();
  catalogueFile_ = work_.CatalogueFile.Str();
  for (size_t c = 0; c < viewers_.size(); ++c) viewers_[c] = work_.Viewers[c].Str();
}

TOptionsDialog::~TOptionsDialog() { Erase(); }

std::unique_ptr<TKeyWaitProcessor> MakeMaskDialogProcessor() {
  auto processor = MakeKeyWaitProcessor(DialogKeyTable());
  processor->AddCommand(cmd::PrevField, key::AltTab);
  return processor;
}

// Errors met while the controls are added are looked up once, after Build. On failure the reason
// moves to LastStatus before the dialog is destroyed, since the caller gets only a null pointer.
std::unique_ptr<TOptionsDialog> TOptionsDialog::Create(TSettings& settings,
                                                       OptionsPickers pickers) {
  std::unique_ptr<TOptionsDialog> dialog(new TOptionsDialog(settings, std::move(pickers)));
  dialog->SetProcessor(MakeMaskDialogProcessor());
  dialog->Build();
  if (dialog->LastError() != 0) {
    LastStatus = dialog->LastError();
    return nullptr;
  }
  return dialog;
}

// The controls receive addresses of this object's members, so the object must stay where it is
// once built; Create keeps it on the heap.
void TOptionsDialog::Build() {
  SetFrame(kDoubleFrame);
  AddHeader(GetMsg(kMsgOptionsTitle), HeaderPos::TopCenter);
  AddHeader(GetMsg(kMsgF1Help), HeaderPos::BottomRight);
  SetShadow(true);

  AddText(1, 2, GetMsg(kMsgLookIntoZips));
  // The number beside each item is the value stored in the working copy: Yes gives 1 and No gives
  // 0.
  AddRadioGroup(2, 2, &work_.LookInArchives, {{GetMsg(kMsgYesItem), 1}, {GetMsg(kMsgNoItem), 0}},
                kArchivesHelp);
  AddText(4, 2, GetMsg(kMsgArchiverFamily));
  AddRadioGroup(5, 2, &work_.ArchiverFamily, {{GetMsg(kMsgPkzip), 1}, {GetMsg(kMsgUnzipAndZip), 0}},
                kFamilyHelp);
  AddText(7, 2, GetMsg(kMsgGraphicsFlag));
  AddRadioGroup(8, 2, &work_.GraphicsFlag1, {{GetMsg(kMsgOn), 1}, {GetMsg(kMsgOff), 0}},
                kGraphicsFlagHelp);
  AddText(1, 21, GetMsg(kMsgCatalogueMode));
  AddRadioGroup(2, 21, &work_.CatalogueMode,
                {{GetMsg(kMsgCatalogueOff), 0},
                 {GetMsg(kMsgCatalogueRead), 1},
                 {GetMsg(kMsgCatalogueUpdate), 2}},
                kModeHelp);

  AddText(1, 34, GetMsg(kMsgFileMasks));
  auto maskList = std::make_unique<TMaskEntry>(masks_);
  // Taken before the move, because the unique_ptr is empty once AddWindow has received the list.
  maskList_ = maskList.get();
  // The index is kept so that DrawContents can tell whether the list has the focus.
  maskControl_ = AddWindow(std::move(maskList), kMaskHelp, 2, 34);

  AddText(10, 2, GetMsg(kMsgCatalogueFileLabel));
  AddEdit("", 11, 2, &catalogueFile_, kFieldPicture, kFieldVisible, kCatalogueFileHelp);
  AddPushButton(GetMsg(kMsgBrowse), 11, 59, 8, kBrowseHelp, kBrowseCatalogue, false);
  // Each viewer takes two rows, the prompt and then the field, so the rows go up by two: 12 and
  // 13, 14 and 15, and so on to 19. The last two numbers are the browse and extension commands,
  // which must match the two tables above.
  AddViewerRow(12, kMsgGraphicsViewer, &viewers_[kCategoryGraphics], 162, 205, 206);
  AddViewerRow(14, kMsgTextViewer, &viewers_[kCategoryText], 163, 207, 208);
  AddViewerRow(16, kMsgBinaryViewer, &viewers_[kCategoryBinary], 164, 209, 210);
  AddViewerRow(18, kMsgSoundViewer, &viewers_[kCategorySound], 165, 211, 212);

  AddPushButton(GetMsg(kMsgOk), 21, 2, 8, kOkHelp, cmd::Select, true);
  AddPushButton(GetMsg(kMsgCancel), 21, 13, 8, kCancelHelp, cmd::Quit, false);
  AddPushButton(GetMsg(kMsgHelpLabel), 21, 24, 8, kHelpHelp, cmd::Help, false);
  AddPushButton(GetMsg(kMsgDone), 21, 35, 8, kDoneHelp, kDoneCommand, false);
  AddPushButton(GetMsg(kMsgFiltersButton), 21, 46, 11, kFiltersHelp, kFiltersCommand, false);
}

void TOptionsDialog::AddViewerRow(int row, int32_t promptMsg, std::string* field, int32_t help,
                                  uint8_t browse, uint8_t extensions) {
  AddText(row, 2, GetMsg(promptMsg));
  // With 55 visible columns from column 2 the field ends at 56, which leaves room for the buttons
  // at 59 and 69, each 8 wide.
  AddEdit("", row + 1, 2, field, kFieldPicture, kFieldVisible, help);
  AddPushButton(GetMsg(kMsgBrowse), row + 1, 59, 8, kBrowseHelp, browse, false);
  AddPushButton(GetMsg(kMsgExtensionsButton), row + 1, 69, 8, kExtensionsHelp, extensions, false);
}

void TOptionsDialog::DrawContents() {
  Dialog::DrawContents();
  // The mask list places the text cursor in its field whenever it is drawn; it belongs
  // there only while the list has the focus (an edit field drawn later moves it itself).
  const int current = CurrentControl();
  // The test for a negative index comes before ControlAt, so that no control is looked up when
  // none is current.
  if (current != maskControl_ && !(current >= 0 && ControlAt(current).TakesTyping())) HideCursor();
}

// Brings the working copy up to date with the text fields; the caller's record is not touched.
// Only the catalogue name has its home folder expanded, while masks and viewer programs are stored
// as typed.
void TOptionsDialog::StoreFields() {
  for (size_t i = 0; i < masks_.size(); ++i) work_.Masks[i].Assign(masks_[i]);
  work_.CatalogueFile.Assign(platform::ExpandHome(catalogueFile_));
  for (size_t c = 0; c < viewers_.size(); ++c) work_.Viewers[c].Assign(viewers_[c]);
}

// The category is tested before it is used as an index, since the catalogue file's -1 would become
// a huge number as size_t. A cancelled selection leaves the field's text as it was.
void TOptionsDialog::Browse(const OptionsBrowse& target) {
  if (!pickers_.chooseFile) return;
  std::string& field =
      target.category < 0 ? catalogueFile_ : viewers_[static_cast<size_t>(target.category)];
  if (std::optional<std::string> chosen =
          pickers_.chooseFile(GetMsg(target.titleMsg), target.mask, field))
    field = *chosen;
}

// Dialog::Process returns at each command. Those that only move the focus or open another dialog
// break out of the switch, and the loop redraws and goes on; the others return and end the dialog.
void TOptionsDialog::Process() {
  for (;;) {
    Dialog::Process();
    const uint8_t command = LastCommand();
    switch (command) {
      case cmd::Select:
      case kDoneCommand:
        StoreFields();
        settings_ = work_;
        // Must follow the copy: it works on the caller's record, which holds the newly chosen
        // archiver family only now.
        ApplyArchiverDefaults(true, settings_);
        return;
      case TMaskEntry::kNextControl: NextControl(); break;
      case TMaskEntry::kPrevControl: PrevControl(); break;
      case kFiltersCommand:
        // The filters dialog works on work_, so texts typed so far have to be stored there first
        // or it would see the old ones. Its changes reach the caller's record only with OK or
        // Done.
        StoreFields();
        if (pickers_.editFilters) pickers_.editFilters(work_);
        break;
      default:
        // The tables are asked after the fixed commands. A command found in neither, such as
        // Cancel, reaches the return below.
        if (const OptionsBrowse* target = BrowseTargetOf(command)) {
          Browse(*target);
          break;
        }
        if (const CategoryButton* button = CategoryButtonOf(command)) {
          if (pickers_.editCategory) pickers_.editCategory(button->category);
          break;
        }
        // Cancel drops the working copy; the error command ends the dialog too.
        return;
    }
    // Shows what the step changed, such as a chosen file name in its field, before the dialog
    // waits for keys again.
    Draw();
  }
}

OptionsPickers DefaultPickers() {
  OptionsPickers pickers;
  pickers.chooseFile = [](const std::string& title, const std::string& mask,
                          const std::string& text) -> std::optional<std::string> {
    // BrowseForFile changes its argument in place, so it gets a copy that starts from the field's
    // text; the field itself changes only when Browse receives a name.
    std::string chosen = text;
    if (!BrowseForFile(title, mask, chosen)) return std::nullopt;
    return chosen;
  };
  pickers.editCategory = [](int category) { RunCategoryDialog(category); };
  pickers.editFilters = [](TSettings& work) { RunFiltersDialog(work); };
  return pickers;
}

// Returns nothing to the caller: an accepted dialog has already changed `settings`, and a
// cancelled one leaves the working copy behind. When the dialog cannot be built, the reason is
// read from LastStatus.
void RunOptionsDialog(TSettings& settings) {
  std::unique_ptr<TOptionsDialog> dialog = TOptionsDialog::Create(settings);
  if (!dialog) {
    ReportError(GetMsg(kMsgDialogNotOpened), ErrorText(LastStatus), true);
    return;
  }
  dialog->Process();
}

}  // namespace ui
