// The search setup dialog: drives or directories to search, comparison, questions, log, beeps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/mounts.h"
#include "ui/widgets/dialog.h"

namespace ui {

// Edits a working copy of Settings. OK makes the copy current and saves it; Cancel drops
// it; the options button hands it through Settings to the program options dialog and
// takes it back from there. A drive letter with no file system behind it cannot be
// chosen, and its flag is cleared in the copy. While any drive is marked the two search
// directories are protected (a search then covers the drives). While a drive box has the
// focus, the bottom line names the file system behind its letter.
class TSearchDialog : public Dialog {
 public:
  // The program options dialog, run on Settings; RunOptionsDialog unless a test sets one.
  using OptionsRunner = std::function<void()>;

  // Drive letters are those of `mounts`. None, with the reason in LastStatus, when the
  // framework reports an error.
  static std::unique_ptr<TSearchDialog> Create(const std::vector<platform::MountEntry>& mounts,
                                               OptionsRunner options = {});
  ~TSearchDialog() override;

  // Runs the dialog until OK, Cancel or an error ends it.
  void Process() override;

  const TSettings& WorkingCopy() const { return work_; }
  // The text on the bottom line (empty while no drive box has the focus).
  const std::string& DriveLine() const { return driveLine_; }

  // The index of the first drive box cluster (A to I; J to R and S to Z follow) and of
  // the two directory fields.
  static constexpr int kDriveClusters = 0;
  static constexpr int kDir1Field = 3;
  static constexpr int kDir2Field = 4;

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;
  void ControlLeft(int index) override;

 private:
  TSearchDialog(const std::vector<platform::MountEntry>& mounts, OptionsRunner options);
  void Build();
  bool IsDriveCluster(int index) const {
    return index >= kDriveClusters && index < kDriveClusters + 3;
  }
  // Protects the directory fields while any drive is marked in the working copy.
  void UpdateProtection();
  // The bottom line for the drive box that has the focus; redraws the frame when shown.
  void UpdateDriveLine();
  // The edit fields' texts into the working copy, and back.
  void StoreFields();
  void LoadFields();

  std::vector<platform::MountEntry> mounts_;
  OptionsRunner options_;
  TSettings work_;
  std::string dir1_, dir2_;
  std::string driveLine_;
  int driveHeader_ = -1;
};

// Runs the search setup dialog from the main window. False when it ended with the error
// command; a dialog that cannot be made is reported and counts as closed.
bool RunSearchDialog();

}  // namespace ui
