// The search filters dialog: folders to skip, the smallest and largest file size, hidden names.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "config/settings.h"
#include "ui/widgets/dialog.h"

namespace ui {

class TMaskEntry;

// Edits the filters of a settings record (the program options' working copy): OK keeps
// them there once both sizes read as sizes and the smallest is not above the largest (a
// bad one is reported and the dialog stays); Cancel leaves the record as it was.
class TFiltersDialog : public Dialog {
 public:
  static std::unique_ptr<TFiltersDialog> Create(TSettings& settings);
  ~TFiltersDialog() override;

  // Runs the dialog until OK, Cancel or an error ends it.
  void Process() override;

  TMaskEntry& FolderList() { return *folderList_; }
  int FolderListControl() const { return folderControl_; }

 protected:
  void DrawContents() override;

 private:
  explicit TFiltersDialog(TSettings& settings);
  void Build();
  // Reads the fields into the working copy; false (reported) when a size is bad.
  bool StoreFields();

  TSettings& settings_;
  TSettings work_;
  std::array<std::string, kSkipFolderCount> folders_;
  std::string minSize_;
  std::string maxSize_;
  TMaskEntry* folderList_ = nullptr;  // owned by its control
  int folderControl_ = -1;
};

// Runs the filters dialog on a settings record (from the program options dialog).
void RunFiltersDialog(TSettings& settings);

}  // namespace ui
