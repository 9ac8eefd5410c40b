// The search filters dialog on the memory screen: the folder list, the sizes and hidden names.
#include "ui/screens/filters_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "msg/msg_numbers.h"
#include "ui/screens/options_dialog.h"
#include "ui/screens/setup_fixture.h"
#include "ui/term/keys.h"

namespace ui {
namespace {

// Drives the search filters dialog, and the options dialog that opens it, with input queued in the
// memory terminal beforehand. A test fills settings_, queues typing and keys up to the one that
// ends the dialog, then lets Process work through them. What it checks is the closing command and
// what reached settings_, which may change on acceptance but not on cancelling.
class FiltersDialogTest : public testing::SetupDialogTest {
 protected:
  void SetUp() override {
    SetupDialogTest::SetUp();
    SetDefaults(settings_);
  }
  uint8_t Run() {
    auto dialog = TFiltersDialog::Create(settings_);
    // EXPECT_TRUE does not end the function, so the check below it keeps a failed Create from
    // being dereferenced; the 0 then fails the caller's comparison.
    EXPECT_TRUE(dialog);
    if (!dialog) return 0;
    dialog->Process();
    return dialog->LastCommand();
  }
  // Empties the size field at hand.
  void ClearField() { Keys({key::End, key::Backspace, key::Backspace, key::Backspace}); }

  TSettings settings_;
};

TEST_F(FiltersDialogTest, OkKeepsTheFoldersSizesAndHiddenChoice) {
  // The folder list has the focus first; Tab leaves it for the two sizes, then hidden names.
  Type("node_modules");
  Keys({key::Down});
  Type("/mnt/*");
  Keys({key::Tab});
  ClearField();
  Type("1k");
  Keys({key::Tab});
  ClearField();
  Type("2M");
  Keys({key::Tab, key::Up, key::Enter});
  EXPECT_EQ(Run(), cmd::Select);
  EXPECT_EQ(settings_.SkipFolders[0].Str(), "node_modules");
  EXPECT_EQ(settings_.SkipFolders[1].Str(), "/mnt/*");
  // 1k is 1 x 1024 bytes, and 2M below is 2 x 1024 x 1024 = 2097152.
  EXPECT_EQ(settings_.MinFileSize, 1024u);
  EXPECT_EQ(settings_.MaxFileSize, 2u << 20);
  EXPECT_EQ(settings_.IncludeHidden, 1);
}

TEST_F(FiltersDialogTest, TheSizesAreShownWithTheirSuffixesAndCancelKeepsTheRecord) {
  settings_.MinFileSize = 4096;
  settings_.MaxFileSize = 0;
  const TSettings before = settings_;
  Type("build");
  Keys({key::Tab});
  ClearField();
  Type("7");
  Keys({key::Esc});
  auto dialog = TFiltersDialog::Create(settings_);
  ASSERT_TRUE(dialog);
  // The queued typing is read only in Process, so this drawing still shows the 4096 of the record
  // as 4k, not the 7.
  dialog->Draw();
  const std::string row = RowText(12);  // the smallest size's row
  EXPECT_NE(row.find(GetMsg(kMsgFiltersMinSize)), std::string::npos) << row;
  EXPECT_NE(row.find("4k"), std::string::npos) << row;
  dialog->Process();
  EXPECT_EQ(dialog->LastCommand(), cmd::Quit);
  EXPECT_EQ(settings_.SkipFolders[0].Str(), before.SkipFolders[0].Str());
  EXPECT_EQ(settings_.MinFileSize, 4096u);
}

TEST_F(FiltersDialogTest, ABadSizeOrASmallestAboveTheLargestIsReportedAndTheDialogStays) {
  // The pairs are an unreadable suffix, 2048 above 1024, and a negative largest size. Each round
  // starts from zeros again because the cancelled one before it wrote nothing.
  for (const auto& [min, max] :
       {std::pair{"1x", "0"}, std::pair{"2k", "1k"}, std::pair{"1", "-5"}}) {
    SCOPED_TRACE(std::string(min) + " " + max);
    Keys({key::Tab});
    ClearField();
    Type(min);
    Keys({key::Tab});
    ClearField();
    Type(max);
    // OK is refused with an error box; Enter closes it, Esc then cancels the dialog.
    Keys({key::Enter, key::Enter, key::Esc});
    EXPECT_EQ(Run(), cmd::Quit);
    EXPECT_EQ(settings_.MinFileSize, 0u);
    EXPECT_EQ(settings_.MaxFileSize, 0u);
  }
}

TEST_F(FiltersDialogTest, TheOptionsDialogsFiltersButtonEditsItsWorkingCopy) {
  OptionsPickers pickers;
  int opened = 0;
  // Stands in for the filters dialog and changes only the record it is given, so the test can tell
  // that copy from settings_.
  pickers.editFilters = [&](TSettings& work) {
    ++opened;
    work.SkipFolders[0].Assign(".git");
    work.MinFileSize = 1;
  };
  auto dialog = TOptionsDialog::Create(settings_, pickers);
  ASSERT_TRUE(dialog);
  // Both positions count from 1, hence the -1: column 48, row 23.
  term_->PushMouse(key::MouseLeft, 2 + 47 - 1, 3 + 21 - 1);  // the Filters button
  Keys({key::Esc});
  dialog->Process();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(settings_.MinFileSize, 0u) << "Cancel in the options dialog drops the filters too";

  dialog = TOptionsDialog::Create(settings_, pickers);
  term_->PushMouse(key::MouseLeft, 2 + 47 - 1, 3 + 21 - 1);
  Keys({kAltO});
  dialog->Process();
  EXPECT_EQ(dialog->LastCommand(), cmd::Select);
  EXPECT_EQ(settings_.SkipFolders[0].Str(), ".git");
  EXPECT_EQ(settings_.MinFileSize, 1u);
}

}  // namespace
}  // namespace ui
