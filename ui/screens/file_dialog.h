// The file selection dialog: a name field, the directory, its subdirectories and the files a mask picks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/screens/directory_listing.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/pick_list.h"

namespace ui {

// The dialog's own command: a directory was chosen in the directory list.
namespace file_cmd {
constexpr uint8_t EnterDirectory = 205;
}  // namespace file_cmd

// Names of one directory in a pick list, in the order given, each shown with `suffix`
// ("/" for directories). Tells its owner whenever the highlight moves to another name.
class TDirectoryList : public TPickList {
 public:
  TDirectoryList(const Rect& inner, std::string suffix);

  // New names; the highlight goes back to the first.
  void SetNames(std::vector<std::string> names);
  const std::vector<std::string>& Names() const { return names_; }
  // The highlighted name; empty when the list is empty.
  std::string Highlighted() const;
  void OnMove(std::function<void()> moved) { moved_ = std::move(moved); }

 protected:
  void HandleCommand(uint8_t command) override;

 private:
  std::vector<std::string> names_;
  std::string suffix_;
  std::function<void()> moved_;
};

class TFileDialog : public Dialog {
 public:
  // Control indexes.
  static constexpr int kNameField = 0, kDirectoryField = 1, kDirectoryList = 2, kFileList = 3,
                       kAcceptButton = 4, kCancelButton = 5, kHelpButton = 6;
  static constexpr int kMaxTyped = 79;

  // The dialog with its window's top-left inner corner at `x`, `y`, starting in the
  // directory of `mask` (relative to the current directory; empty means "*.*") with the
  // mask's file part as the file list's mask. A directory that cannot be read is
  // reported; the dialog then opens with empty lists.
  static std::unique_ptr<TFileDialog> Create(int x, int y, std::string_view mask,
                                             std::string_view title, int32_t helpBase);

  // Puts a text into the file-name field.
  void SetName(std::string_view text);
  // The file-name field exactly as it stands; after the dialog ended with select, the
  // full path of the chosen file, spelled as listed or typed.
  const std::string& GetName() const { return fileName_; }
  const std::string& Directory() const { return directory_; }
  // The file part of the mask the file list applies.
  const std::string& Mask() const { return mask_; }
  TDirectoryList& Directories() { return *directories_; }
  TDirectoryList& Files() { return *files_; }

  // Runs until a file is accepted (select), or cancel, or an error. Masks typed, and
  // directories typed or chosen, are applied and the dialog goes on.
  void Process() override;

 private:
  TFileDialog(const Rect& inner);
  // The name with the directory field in front unless it is a full path ("~" is the
  // home directory), with "." and ".." folded.
  std::string Completed(std::string_view name) const;
  // Lists the directory and file part of a full mask; false (reported, nothing changed)
  // when the directory cannot be read.
  bool ApplyMask(const std::string& fullMask);
  // Goes into a directory with the current mask.
  void EnterDirectory(const std::string& path);
  // The check made when select arrives: true when the dialog may end with the name.
  bool SelectStands();
  // Handles a name that is neither empty nor a mask: a directory is entered, anything
  // else is the answer.
  bool AcceptName();
  void NameChanged();

  std::string fileName_;
  std::string directory_;
  std::string mask_;
  TDirectoryList* directories_ = nullptr;  // owned by their controls
  TDirectoryList* files_ = nullptr;
};

// Lets the user pick a file, starting from `mask` (its directory and its file part) with
// `text` in the name field; a `text` holding a directory that exists starts there instead.
// On accept `text` becomes the chosen file's full path and the answer is true; on cancel
// `text` is left as it was.
bool BrowseForFile(std::string_view title, std::string_view mask, std::string& text);

}  // namespace ui
