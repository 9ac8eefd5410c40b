// The file category dialog: one category's extension list, changed in the settings object at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/settings_file.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/entry_screen.h"
#include "ui/widgets/pick_list.h"

namespace ui {

// The dialog's own commands.
namespace category_cmd {
constexpr uint8_t Add = 201;
constexpr uint8_t Remove = 202;
constexpr uint8_t Choose = 204;  // an extension was chosen in the list
}  // namespace category_cmd

// The extensions of one category, six cells each, in as many columns as fit. Items come
// straight from the settings object, so the list always shows them as they stand.
class TExtensionList : public TPickList {
 public:
  static constexpr int kItemWidth = 6;

  // `settings` may be null: the list is then empty.
  TExtensionList(TSettingsFile* settings, int category);

  // Takes the item count from the settings object again (after a change).
  void Refresh();
  // The highlighted extension; empty when the list is empty.
  std::string Highlighted();

 protected:
  // A click on an extension chooses it, as Enter does.
  void HandleCommand(uint8_t command) override;

 private:
  TSettingsFile* settings_;
  int category_;
};

// The small framed box in which one extension (up to four characters) is typed. It edits
// the text it was given in place, so whatever the box holds when it closes, by Enter or by
// Esc, is what the caller finds.
class TExtensionEntry : public TEntryScreen {
 public:
  explicit TExtensionEntry(std::string* text);
  // Runs until Enter, Esc or an error, then takes the box off the screen.
  void Process() override;
};

class TCategoryDialog : public Dialog {
 public:
  // The dialog for `category` (0..5; others count as 5), not yet shown.
  static std::unique_ptr<TCategoryDialog> Create(TSettingsFile* settings, int category);

  // Runs the dialog until OK, Esc or an error. Every add, change and removal reaches the
  // settings object as soon as it is made; leaving keeps them all.
  void Process() override;

  TExtensionList& List() { return *list_; }
  TExtensionEntry& Box() { return *box_; }

 private:
  TCategoryDialog(TSettingsFile* settings, int category);
  void ChangeChosen();
  void AddNew();
  void RemoveHighlighted();
  // The box's text without blanks around it (a value of blanks reads back as nothing).
  std::string TypedExtension() const;

  TExtensionList* list_ = nullptr;  // owned by its control
  std::unique_ptr<TExtensionEntry> box_;
  std::string editText_;
  TSettingsFile* settings_;
  uint8_t category_;
};

// Runs the category dialog for `category` (0..5) over the settings object and answers
// whether it ended with OK. Changes made stay either way (Esc undoes nothing). Without a
// settings object the list is empty and nothing can be added.
bool RunCategoryDialog(int category, TSettingsFile* settings = SettingsFile.get());

}  // namespace ui
