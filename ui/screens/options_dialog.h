// The program options dialog: archives, catalogue file and mode, file masks, viewer programs.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/settings.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/entry_screen.h"
#include "ui/widgets/key_wait.h"

namespace ui {

struct OptionsBrowse;

// What the dialog's browse and extension buttons open.
struct OptionsPickers {
  // The file selection dialog with a title and a mask, starting from the field's text;
  // the full name chosen, or none when the user cancelled.
  std::function<std::optional<std::string>(const std::string& title, const std::string& mask,
                                           const std::string& text)>
      chooseFile;
  // The file category dialog for a category (its changes go to the settings object at once).
  std::function<void(int category)> editCategory;
  // The search filters dialog on the options' working copy.
  std::function<void(TSettings& work)> editFilters;
};

// The file selection, file category and search filters dialogs.
OptionsPickers DefaultPickers();

// The keys of a dialog that holds a TMaskEntry: the dialog's own, and Alt+Tab back like
// Shift+Tab, in the list too.
std::unique_ptr<TKeyWaitProcessor> MakeMaskDialogProcessor();

// The scrolling list of 32 texts (the file masks, the folders to skip), six shown at a
// time, embedded in a dialog. Tab leaves it for the next control, Shift+Tab and Alt+Tab
// for the previous one.
class TMaskEntry : public TEntryScreen {
 public:
  static constexpr uint8_t kNextControl = 213;
  static constexpr uint8_t kPrevControl = 214;
  static constexpr int32_t kMaskHelp = 150;

  // Edits the texts of `masks` (which must outlive the list); each field shows help topic
  // `helpTopic`.
  explicit TMaskEntry(std::array<std::string, kMaskCount>& masks, int32_t helpTopic = kMaskHelp);
};
static_assert(kSkipFolderCount == kMaskCount, "the folder list is a mask list");

// Edits a working copy of a settings record; OK and Done copy it back and give the
// archiver programs and options the chosen family's values.
class TOptionsDialog : public Dialog {
 public:
  static std::unique_ptr<TOptionsDialog> Create(TSettings& settings,
                                                OptionsPickers pickers = DefaultPickers());
  ~TOptionsDialog() override;

  // Runs the dialog until OK, Done, Cancel or an error ends it.
  void Process() override;

  const TSettings& WorkingCopy() const { return work_; }
  TMaskEntry& MaskList() { return *maskList_; }
  // The index of the mask list among the controls.
  int MaskListControl() const { return maskControl_; }

 protected:
  void DrawContents() override;

 private:
  TOptionsDialog(TSettings& settings, OptionsPickers pickers);
  void Build();
  // Adds a viewer's prompt, field and buttons; `browse` and `extensions` are the buttons'
  // commands (0 for no extension button).
  void AddViewerRow(int row, int32_t promptMsg, std::string* field, int32_t help, uint8_t browse,
                    uint8_t extensions);
  // Runs the file selection for a browse button; an accepted name replaces its field.
  void Browse(const OptionsBrowse& target);
  void StoreFields();

  TSettings& settings_;
  OptionsPickers pickers_;
  TSettings work_;
  std::array<std::string, kMaskCount> masks_;
  std::string catalogueFile_;
  std::array<std::string, kCategoryCount> viewers_;
  TMaskEntry* maskList_ = nullptr;  // owned by its control
  int maskControl_ = -1;
};

// Runs the options dialog on a settings record (from the search setup dialog).
void RunOptionsDialog(TSettings& settings = Settings);

}  // namespace ui
