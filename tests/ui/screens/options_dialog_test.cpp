// The program options dialog on the memory screen: mask list, archiver family, browse and
// extension buttons.
#include "ui/screens/options_dialog.h"
#include "msg/msg_numbers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/screens/setup_fixture.h"
#include "ui/term/keys.h"

namespace ui {
namespace {

// Screen cells of the dialog's inner area, (row, column) inside it.
constexpr int ScreenCol(int col) { return 2 + col - 1; }
// Inner cells count from 1, and the inner area's first cell is screen column 2, row 3. The Browse
// button at inner (15, 60) is therefore at screen row 17, column 61.
constexpr int ScreenRow(int row) { return 3 + row - 1; }

// The controls after the mask list: the catalogue file field, then per viewer row its
// field, Browse and Ext... buttons.
constexpr int kFamilyGroup = 1;

// The tests queue keys and clicks first and then run the dialog, which edits the fixture's own
// settings_ record. Both pickers are replaced by lambdas that log what they were asked, so no file
// selection or extension editor opens.
class OptionsDialogTest : public testing::SetupDialogTest {
 protected:
  void SetUp() override {
    SetupDialogTest::SetUp();
    SetDefaults(settings_);
  }
  // The pickers capture the fixture, so the dialog must not outlive it. Values a test wants in the
  // fields have to be in settings_ before this call.
  std::unique_ptr<TOptionsDialog> Create() {
    OptionsPickers pickers;
    pickers.chooseFile = [this](const std::string& title, const std::string& mask,
                                const std::string& text) -> std::optional<std::string> {
      asked_.push_back({title, mask, text});
      // An empty chosen_ plays a cancelled file selection. It is read at the time of the call, so
      // one answer serves each Browse click until the test changes it.
      return chosen_;
    };
    pickers.editCategory = [this](int category) { categories_.push_back(category); };
    auto dialog = TOptionsDialog::Create(settings_, pickers);
    EXPECT_TRUE(dialog);
    return dialog;
  }
  // The queued input must end with a key that closes the dialog. The command that closed it is the
  // result.
  uint8_t Run(TOptionsDialog& dialog) {
    dialog.Process();
    return dialog.LastCommand();
  }
  // Takes row before column, like the layout positions in the tests, while PushMouse wants the
  // column first.
  void Click(int row, int col) { term_->PushMouse(key::MouseLeft, ScreenCol(col), ScreenRow(row)); }

  struct Asked {
    std::string title, mask, text;
  };
  TSettings settings_;
  std::optional<std::string> chosen_;
  std::vector<Asked> asked_;
  std::vector<int> categories_;
};

TEST_F(OptionsDialogTest, TabLeavesTheMaskListForwardShiftTabAndAltTabBackward) {
  struct Case {
    uint16_t key;
    int step;
  };
  // A new dialog for each key starts the list at its first field again, so a single Down gives
  // field 1 in each case.
  for (const Case c : {Case{key::Tab, 1}, Case{key::ShiftTab, -1}, Case{key::AltTab, -1}}) {
    auto dialog = Create();
    dialog->SetCurrent(dialog->MaskListControl());
    Keys({key::Down, c.key, key::Esc});
    EXPECT_EQ(Run(*dialog), cmd::Quit);
    EXPECT_EQ(dialog->CurrentControl(), dialog->MaskListControl() + c.step) << c.key;
    EXPECT_EQ(dialog->MaskList().CurrentField(), 1) << c.key;  // Down moved inside the list
  }
}

TEST_F(OptionsDialogTest, MaskSevenIsReachedByScrollingTheSixRowList) {
  auto dialog = Create();
  EXPECT_EQ(dialog->MaskList().FieldCount(), kMaskCount);
  dialog->SetCurrent(dialog->MaskListControl());
  // Six steps from field 0 reach field 6, the seventh mask. Only six rows fit, so the list scrolls
  // by one and its top row, counted from 1, becomes 2.
  Keys({key::Down, key::Down, key::Down, key::Down, key::Down, key::Down});
  Type("*.txt");
  Keys({key::Tab, kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(dialog->MaskList().CurrentField(), 6);
  EXPECT_EQ(dialog->MaskList().TopRow(), 2);
  EXPECT_EQ(settings_.Masks[0].Str(), "*.*");
  EXPECT_EQ(settings_.Masks[6].Str(), "*.txt");

  // The list's frame corner is at (2,34): its six rows now show masks 2 to 7.
  dialog->Draw();
  // With the frame corner in row 2, the six masks fill rows 3 to 8, and mask 7 is in the last of
  // them. Row 3 shows the empty mask 2, since the "*.*" of mask 1 has scrolled out.
  EXPECT_EQ(TextAt(ScreenCol(35), ScreenRow(8), 5), "*.txt");
  EXPECT_EQ(TextAt(ScreenCol(35), ScreenRow(3), 3), "   ");
}

TEST_F(OptionsDialogTest, OkAndDoneGiveTheArchiverTheChosenFamilysProgramsCancelKeepsThem) {
  struct Case {
    uint16_t close;
    uint8_t command;
    const char* unzip;
  };
  for (const Case c : {Case{kAltO, cmd::Select, "pkzip.exe"}, Case{kAltD, 203, "pkzip.exe"},
                       Case{key::Esc, cmd::Quit, "unzip.exe"}}) {
    // An accepted case leaves the pkzip family in settings_, so without this reset the next case
    // would not start from family 0.
    SetDefaults(settings_);
    settings_.ZipProgram.Assign("my-zip");  // reset by the family whatever it held
    auto dialog = Create();
    dialog->SetCurrent(kFamilyGroup);
    Keys({key::Up, c.close});  // from "unzip and zip" up to "pkzip"
    EXPECT_EQ(Run(*dialog), c.command);
    EXPECT_EQ(settings_.UnzipProgram.Str(), c.unzip);
    // After Esc even the odd "my-zip" must survive, which shows that moving through the group does
    // not touch the record.
    if (c.command == cmd::Quit) {
      EXPECT_EQ(settings_.ArchiverFamily, 0);
      EXPECT_EQ(settings_.ZipProgram.Str(), "my-zip");
      continue;
    }
    EXPECT_EQ(settings_.ArchiverFamily, 1);
    EXPECT_EQ(settings_.ZipProgram.Str(), "pkzip.exe");
    EXPECT_EQ(settings_.ListOptions.Str(), "/vi /nofix");
    EXPECT_EQ(settings_.DeleteOptions.Str(), "/del");
  }
}

TEST_F(OptionsDialogTest, BrowseButtonsAskForTheirFieldWithItsTitleAndMask) {
  chosen_ = "/usr/local/bin/vim";
  auto dialog = Create();
  // The viewer is clicked before the catalogue file, so asked_[0] belongs to the viewer although
  // its row is lower.
  Click(15, 60);  // Browse beside the text viewer
  Click(11, 60);  // Browse beside the catalogue file
  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  // Must stop the test on failure, as the lines below index both entries.
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].title, GetMsg(kMsgChooseTextViewer));
  EXPECT_EQ(asked_[0].mask, "*.EXE");
  EXPECT_EQ(asked_[0].text, "less");
  EXPECT_EQ(asked_[1].title, GetMsg(kMsgChooseCatalogue));
  EXPECT_EQ(asked_[1].mask, "*.STM");
  EXPECT_EQ(asked_[1].text, "GEMELLIX.STM");
  EXPECT_EQ(settings_.Viewers[kCategoryText].Str(), "/usr/local/bin/vim");
  EXPECT_EQ(settings_.CatalogueFile.Str(), "/usr/local/bin/vim");
}

TEST_F(OptionsDialogTest, ANameChosenAndThenCancelledOrNoNameChosenLeavesTheSetting) {
  chosen_ = "/usr/bin/eog";
  auto dialog = Create();
  Click(13, 60);  // the graphics viewer
  Keys({key::Esc});
  EXPECT_EQ(Run(*dialog), cmd::Quit);
  EXPECT_EQ(settings_.Viewers[kCategoryGraphics].Str(), DefaultViewer(kCategoryGraphics));

  // asked_ still holds the request of the first dialog, which is why the check below looks at the
  // last entry.
  chosen_.reset();
  dialog = Create();
  Click(19, 60);  // the sound viewer; the file selection is cancelled
  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(asked_.back().title, GetMsg(kMsgChooseSoundViewer));
  EXPECT_EQ(settings_.Viewers[kCategorySound].Str(), DefaultViewer(kCategorySound));
}

TEST_F(OptionsDialogTest, ExtensionButtonsOpenTheirCategory) {
  auto dialog = Create();
  for (int row : {13, 15, 17, 19}) Click(row, 70);
  Keys({key::Esc});
  EXPECT_EQ(Run(*dialog), cmd::Quit);
  // The categories are reported in click order, and closing with Esc does not take the calls back.
  EXPECT_EQ(categories_,
            (std::vector<int>{kCategoryGraphics, kCategoryText, kCategoryBinary, kCategorySound}));
}

TEST_F(OptionsDialogTest, ATildeInTheCatalogueFileIsTheHomeFolder) {
  ::ScopedEnv home("HOME", "/home/me");
  auto dialog = Create();
  Click(11, 3);  // the catalogue file's field
  // Clears the default name first, so that the typed path is the whole text of the field.
  Keys({key::CtrlU});
  Type("~/GEMELLIX.STM");
  Keys({key::Enter});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(settings_.CatalogueFile.Str(), "/home/me/GEMELLIX.STM");
}

TEST_F(OptionsDialogTest, EditedFieldsReachTheRecordOnlyWithOk) {
  auto dialog = Create();
  Click(17, 3);  // the binary viewer's field
  // End puts the cursor behind the default "less", and four Backspaces remove its four letters.
  Keys({key::End, key::Backspace, key::Backspace, key::Backspace, key::Backspace});
  Type("hexdump -C");
  Keys({key::Esc});
  EXPECT_EQ(Run(*dialog), cmd::Quit);
  EXPECT_EQ(settings_.Viewers[kCategoryBinary].Str(), "less");
  // The working copy is unchanged too: text typed into a field stays in the field when the dialog
  // is cancelled.
  EXPECT_EQ(dialog->WorkingCopy().Viewers[kCategoryBinary].Str(), "less");

  dialog = Create();
  Click(17, 3);
  Keys({key::End, key::Backspace, key::Backspace, key::Backspace, key::Backspace});
  Type("hexdump -C");
  Keys({key::Enter});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(settings_.Viewers[kCategoryBinary].Str(), "hexdump -C");
}

}  // namespace
}  // namespace ui
