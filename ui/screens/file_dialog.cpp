// The file selection dialog: completing names, applying masks, entering directories, accepting a file.
#include "ui/screens/file_dialog.h"

#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

// Lets the user find a file by typing a name, a mask or a directory, or by picking from two lists.
// Moving the highlight in either list copies its name into the name field, so acceptance reads
// that one field. Names are completed against the directory field and then either relist the
// dialog through ApplyMask or end it through AcceptName. Process repeats the base dialog until
// SelectStands lets a name stand or another command ends it.
constexpr Rect kListWindow{1, 1, 16, 9};  // moved into place by the dialog
constexpr int kFieldWidth = 34;
constexpr int kButtonWidth = 8;
constexpr int kBrowseX = 10, kBrowseY = 5;
constexpr int32_t kBrowseHelpBase = 50;

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// A path that cannot be looked up counts as no directory, so AcceptName takes a name that does not
// exist yet as an answer.
bool IsDirectory(const std::string& path) {
  platform::DirEntry entry;
  int32_t status = 0;
  return platform::StatTarget(path, entry, status) && entry.type == platform::EntryType::Directory;
}

}  // namespace

// ---- the two lists ----

TDirectoryList::TDirectoryList(const Rect& inner, std::string suffix)
    : TPickList(inner, MenuColors(), 0, inner.Width()), suffix_(std::move(suffix)) {
  SetFrame(kSingleFrame);
  SetScrollBar(176, 254);
  // Items count from 1 and the vector from 0. The callback reads names_ when it is called, so
  // SetNames can replace the names without setting it again.
  SetItemText(
      [this](int item, ItemMode&) { return names_[static_cast<size_t>(item - 1)] + suffix_; });
}

void TDirectoryList::SetNames(std::vector<std::string> names) {
  names_ = std::move(names);
  SetItemCount(static_cast<int>(names_.size()));
  SetCurrent(1, 1);
  if (IsShown()) Draw();
}

std::string TDirectoryList::Highlighted() const {
  if (Current() < 1 || Current() > static_cast<int>(names_.size())) return {};
  return names_[static_cast<size_t>(Current() - 1)];
}

void TDirectoryList::HandleCommand(uint8_t command) {
  const int before = Current();
  TPickList::HandleCommand(command);
  // Compared after the base list has handled the command, so moved_ finds the new highlight. A key
  // that moves nothing leaves a typed name alone.
  if (Current() != before && moved_) moved_();
}

// ---- the dialog ----

TFileDialog::TFileDialog(const Rect& inner) : Dialog(inner, MsgBoxColors(), DialogColors()) {}

std::unique_ptr<TFileDialog> TFileDialog::Create(int x, int y, std::string_view mask,
                                                 std::string_view title, int32_t helpBase) {
  std::unique_ptr<TFileDialog> dialog(new TFileDialog(Rect{x, y, x + 47, y + 16}));
  TFileDialog& d = *dialog;
  d.SetFrame(kDoubleFrame);
  d.SetProcessor(MakeKeyWaitProcessor(DialogKeyTable()));
  // A title without blanks of its own gets one each side, clear of the frame.
  const bool padded = title.empty() || title.front() == ' ';
  d.AddHeader(padded ? std::string(title) : " " + std::string(title) + " ", HeaderPos::TopCenter);
  d.AddHeader(GetMsg(kMsgF1Help), HeaderPos::BottomRight);
  d.SetShadow(true);

  auto directories = std::make_unique<TDirectoryList>(kListWindow, "/");
  auto files = std::make_unique<TDirectoryList>(kListWindow, "");
  // Taken before AddWindow moves the lists into their controls; the pointers do not own them.
  d.directories_ = directories.get();
  d.files_ = files.get();
  // Capturing the dialog by reference holds because it lives on the heap and stays there when the
  // unique_ptr is handed to the caller.
  d.directories_->OnMove([&d] {
    d.fileName_ = d.directories_->Highlighted();
    d.NameChanged();
  });
  d.files_->OnMove([&d] {
    d.fileName_ = d.files_->Highlighted();
    d.NameChanged();
  });

  // The controls have to be added in this order: SelectStands and NameChanged address them by the
  // header's fixed indexes, 0 for the name field to 6 for Help.
  d.AddEdit(GetMsg(kMsgFileNameLabel), 2, 2, &d.fileName_, kMaxTyped, kFieldWidth, helpBase + 1);
  d.AddEdit(GetMsg(kMsgDirectoryLabel), 4, 2, &d.directory_, kMaxTyped, kFieldWidth, helpBase + 2);
  d.AddText(6, 2, GetMsg(kMsgDirectoriesLabel));
  d.AddText(6, 20, GetMsg(kMsgFilesLabel));
  d.AddWindow(std::move(directories), helpBase + 3, 7, 2, file_cmd::EnterDirectory);
  d.AddWindow(std::move(files), helpBase + 4, 7, 20, cmd::Select);
  d.AddPushButton(GetMsg(kMsgSelect), 7, 38, kButtonWidth, helpBase + 5, cmd::Select, true);
  d.AddPushButton(GetMsg(kMsgCancel), 10, 38, kButtonWidth, helpBase + 6, cmd::Quit, false);
  d.AddPushButton(GetMsg(kMsgHelpLabel), 13, 38, kButtonWidth, helpBase + 7, cmd::Help, false);

  const std::string full = platform::FullPath(mask.empty() ? std::string_view("*.*") : mask);
  if (!d.ApplyMask(full)) {
    // Reported; the user can still type another directory.
    d.directory_ = platform::JustDirName(full);
    // ApplyMask changes nothing when it fails, so the fields are filled here from the same full
    // mask.
    d.mask_ = d.fileName_ = platform::JustFileName(full);
  }
  return dialog;
}

void TFileDialog::SetName(std::string_view text) {
  fileName_ = text;
  NameChanged();
}

void TFileDialog::NameChanged() {
  // The casts rely on the first two controls being the edit fields that Create adds.
  static_cast<EditControl&>(ControlAt(kNameField)).CursorToEnd();
  static_cast<EditControl&>(ControlAt(kDirectoryField)).CursorToEnd();
  if (IsShown()) ControlAt(kNameField).Draw(*this, CurrentControl() == kNameField);
}

std::string TFileDialog::Completed(std::string_view name) const {
  // With "/home/docs" in the directory field, "../a.txt" becomes "/home/a.txt"; a name starting
  // with a slash ignores that field.
  if (name.starts_with('/')) return platform::FullPath(name);
  return platform::FullPath(platform::AddTrailingSeparator(directory_) + std::string(name));
}

bool TFileDialog::ApplyMask(const std::string& fullMask) {
  const std::string directory = platform::JustDirName(fullMask);
  const std::string mask = platform::JustFileName(fullMask);
  DirectoryListing listing;
  int32_t status = 0;
  // Read into a local listing first: after a failure the directory, the mask and both lists still
  // belong together.
  if (!ReadDirectoryListing(directory, mask, listing, status)) {
    ReportError(GetMsg(kMsgUnreadableDirectory) + directory, ErrorText(status));
    return false;
  }
  directory_ = directory;
  // The mask replaces whatever stood in the name field, so no name from the directory just left is
  // carried over.
  mask_ = fileName_ = mask;
  directories_->SetNames(std::move(listing.directories));
  files_->SetNames(std::move(listing.files));
  NameChanged();
  if (IsShown()) Draw();
  return true;
}

void TFileDialog::EnterDirectory(const std::string& path) {
  ApplyMask(platform::AddTrailingSeparator(path) + mask_);
}

bool TFileDialog::AcceptName() {
  const std::string path = Completed(fileName_);
  if (IsDirectory(path)) {
    EnterDirectory(path);
    return false;
  }
  fileName_ = path;
  return true;
}

bool TFileDialog::SelectStands() {
  switch (CurrentControl()) {
    case kNameField:
      if (fileName_.empty()) return false;
      if (HasWildcards(fileName_)) {
        ApplyMask(Completed(fileName_));
        return false;
      }
      return AcceptName();
    case kDirectoryField:
      // Enter on a directory typed there goes to it.
      EnterDirectory(platform::FullPath(directory_));
      return false;
    case kFileList:
      // The file's name is in the name field already: Enter there accepts it.
      SetCurrent(kNameField);
      return false;
    default:
      // From the directory list or a button, a plain name is accepted. An empty field or a mask
      // names no file yet, so the focus goes to the directory list instead.
      if (!fileName_.empty() && !HasWildcards(fileName_)) return AcceptName();
      SetCurrent(kDirectoryList);
      return false;
  }
}

void TFileDialog::Process() {
  for (;;) {
    Dialog::Process();
    const uint8_t command = LastCommand();
    if (command == file_cmd::EnterDirectory) {
      const std::string name = directories_->Highlighted();
      // An empty list has no highlighted name, and then there is nothing to enter.
      if (!name.empty()) EnterDirectory(Completed(name));
      continue;
    }
    if (command != cmd::Select || SelectStands()) return;
  }
}

bool BrowseForFile(std::string_view title, std::string_view mask, std::string& text) {
  std::string start(mask.empty() ? std::string_view("*.*") : mask);
  std::string name = text;
  // A path already chosen: start where it lies.
  if (text.find('/') != std::string::npos) {
    const std::string directory = platform::FullPath(platform::JustDirName(text));
    if (IsDirectory(directory)) {
      start = platform::AddTrailingSeparator(directory) + platform::JustFileName(start);
      name = platform::JustFileName(text);
    }
  }
  auto dialog = TFileDialog::Create(kBrowseX, kBrowseY, start, title, kBrowseHelpBase);
  // Has to follow Create, which leaves the mask in the name field; an empty text empties the
  // field.
  dialog->SetName(name);
  dialog->Process();
  dialog->Erase();
  if (dialog->LastCommand() != cmd::Select) return false;
  text = dialog->GetName();
  return true;
}

}  // namespace ui
