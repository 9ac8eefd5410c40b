// The search setup dialog on the memory screen: drives, directory protection, OK, Cancel, options.
#include "ui/screens/search_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/screens/setup_fixture.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"

namespace ui {
namespace {

// Drive indices and the dialog's controls.
constexpr int kB = 1, kC = 2, kD = 3, kE = 4;
constexpr int kMethodGroup = 5;
constexpr int kOptionsButton = 15;

// Screen cells of the dialog's inner area, (row, column) inside it.
constexpr int ScreenCol(int col) { return 2 + col - 1; }
constexpr int ScreenRow(int row) { return 3 + row - 1; }

class SearchDialogTest : public testing::SetupDialogTest {
 protected:
  // Two file systems: C: is "/", D: is "/data"; every other letter has none.
  std::vector<platform::MountEntry> mounts_ = {
      {"/dev/sda1", "/", "ext4", false, true},
      {"proc", "/proc", "proc", true, false},
      {"/dev/sdb1", "/data", "xfs", false, true},
  };
  std::unique_ptr<TSearchDialog> Create() {
    auto dialog = TSearchDialog::Create(mounts_);
    EXPECT_TRUE(dialog);
    return dialog;
  }
  uint8_t Run(TSearchDialog& dialog) {
    dialog.Process();
    return dialog.LastCommand();
  }
  static bool SameRecord(const TSettings& a, const TSettings& b) {
    return std::memcmp(&a, &b, sizeof(TSettings)) == 0;
  }
};

TEST_F(SearchDialogTest, ALetterWithoutAFileSystemCannotBeSetAndItsFlagIsCleared) {
  Settings.DriveSelected[kB] = 1;  // as a settings file from another machine may hold them
  Settings.DriveSelected[kE] = 1;
  Settings.DriveSelected[kD] = 1;
  auto dialog = Create();
  EXPECT_EQ(dialog->WorkingCopy().DriveSelected[kB], 0);
  EXPECT_EQ(dialog->WorkingCopy().DriveSelected[kE], 0);
  EXPECT_EQ(dialog->WorkingCopy().DriveSelected[kD], 1);

  // A click on B's box, then Space: B stays clear, the box highlighted is still C's. Up
  // from C finds no box above it that can be set and leaves the boxes.
  term_->PushMouse(key::MouseLeft, ScreenCol(2), ScreenRow(3 + kB));
  Keys({key::Space, key::Up, key::Esc});
  EXPECT_EQ(Run(*dialog), cmd::Quit);
  EXPECT_EQ(dialog->WorkingCopy().DriveSelected[kB], 0);
  EXPECT_EQ(dialog->WorkingCopy().DriveSelected[kC], 1);
  EXPECT_EQ(dialog->CurrentControl(), kOptionsButton);

  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(Settings.DriveSelected[kB], 0);
  EXPECT_EQ(Settings.DriveSelected[kE], 0);
  EXPECT_EQ(Settings.DriveSelected[kC], 1);
  EXPECT_EQ(Settings.DriveSelected[kD], 1);

  dialog->Draw();
  const DialogColorSet& controls = SetupControlColors();
  EXPECT_EQ(TextAt(ScreenCol(2), ScreenRow(3 + kB), 6), "[ ] B:");
  EXPECT_EQ(AttrAt(ScreenCol(6), ScreenRow(3 + kB)), controls[DlgRole::ProCluster].color);
  EXPECT_NE(AttrAt(ScreenCol(6), ScreenRow(3 + kC)), controls[DlgRole::ProCluster].color);
  // The columns J-R and S-Z hold no drive: the focus never lands there.
  EXPECT_TRUE(dialog->ControlAt(1).Protected());
  EXPECT_TRUE(dialog->ControlAt(2).Protected());
}

TEST_F(SearchDialogTest, MarkingADriveProtectsTheDirectoriesWhenTheFocusLeavesTheBoxes) {
  auto dialog = Create();
  EXPECT_FALSE(dialog->ControlAt(TSearchDialog::kDir1Field).Protected());

  // Mark C and leave: both fields are protected and Tab passes over them.
  Keys({key::Space, key::Tab, key::Esc});
  Run(*dialog);
  EXPECT_TRUE(dialog->ControlAt(TSearchDialog::kDir1Field).Protected());
  EXPECT_TRUE(dialog->ControlAt(TSearchDialog::kDir2Field).Protected());
  EXPECT_EQ(dialog->CurrentControl(), kMethodGroup);

  // Back to the boxes, clear the last mark and leave: the fields are free again.
  Keys({key::ShiftTab, key::Space, key::Tab, key::Esc});
  Run(*dialog);
  EXPECT_FALSE(dialog->ControlAt(TSearchDialog::kDir1Field).Protected());
  EXPECT_FALSE(dialog->ControlAt(TSearchDialog::kDir2Field).Protected());
  EXPECT_EQ(dialog->CurrentControl(), TSearchDialog::kDir1Field);
}

TEST_F(SearchDialogTest, ADriveMarkedBeforehandShowsTheDirectoriesProtected) {
  Settings.DriveSelected[kD] = 1;
  Settings.SearchDir1.Assign("/home");
  auto dialog = Create();
  dialog->Draw();
  EXPECT_TRUE(dialog->ControlAt(TSearchDialog::kDir1Field).Protected());
  EXPECT_EQ(TextAt(ScreenCol(2), ScreenRow(16), 5), "/home");
  EXPECT_EQ(AttrAt(ScreenCol(2), ScreenRow(16)), SetupDialogColors()[Role::ProField].color);
  // A click on the protected field does not give it the focus.
  term_->PushMouse(key::MouseLeft, ScreenCol(3), ScreenRow(16));
  Keys({key::Esc});
  Run(*dialog);
  EXPECT_NE(dialog->CurrentControl(), TSearchDialog::kDir1Field);
}

TEST_F(SearchDialogTest, TheBottomLineNamesTheFileSystemBehindTheDriveBoxWithTheFocus) {
  auto dialog = Create();
  dialog->Draw();
  // The dialog's bottom frame line is the screen's status line.
  Keys({key::Esc});
  Run(*dialog);
  EXPECT_EQ(dialog->DriveLine(), " C: mounted at / (ext4) ");
  EXPECT_NE(RowText(25).find(" C: mounted at / (ext4) "), std::string::npos) << RowText(25);

  Keys({key::Down, key::Esc});
  Run(*dialog);
  EXPECT_EQ(dialog->DriveLine(), " D: mounted at /data (xfs) ");
  EXPECT_NE(RowText(25).find("D: mounted at /data (xfs)"), std::string::npos) << RowText(25);

  Keys({key::Tab, key::Esc});
  Run(*dialog);
  EXPECT_EQ(dialog->DriveLine(), "");
  EXPECT_EQ(RowText(25).find("mounted at"), std::string::npos) << RowText(25);
}

TEST_F(SearchDialogTest, OkWritesTheSettingsFileAndAFreshLoadReadsTheSameRecord) {
  LoadMinimalSettingsFile();
  auto dialog = Create();
  // The first directory takes 254 characters (one more beeps); 25 of them are shown.
  const std::string longPath = "/" + std::string(253, 'p');
  Keys({key::Tab});
  Type(longPath + "x");
  Keys({key::Tab});
  Type("/srv/b");
  // Compare by file name (third button), log level 3 (last button), then OK.
  Keys({key::Tab, key::Down, key::Down, key::Tab, key::Tab, key::Tab, key::Down, key::Down});
  dialog->Draw();
  Keys({key::Enter});
  EXPECT_EQ(Run(*dialog), cmd::Select);

  EXPECT_EQ(Settings.SearchDir1.Str(), longPath);
  EXPECT_EQ(Settings.SearchDir2.Str(), "/srv/b");
  EXPECT_EQ(Settings.CompareMethod, 0);
  EXPECT_EQ(Settings.LogLevel, 3);
  EXPECT_NE(SettingsText().find("/srv/b"), std::string::npos) << SettingsText();
  const TSettings accepted = Settings;
  SetDefaults(Settings);
  LoadSettings();
  EXPECT_TRUE(SameRecord(Settings, accepted));
}

TEST_F(SearchDialogTest, OkWithoutAnySettingsFileCreatesOneInTheConfigurationFolder) {
  LoadSettings();
  auto dialog = Create();
  Keys({key::Tab});
  Type("/srv/tree");
  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_NE(UserSettingsText().find("/srv/tree"), std::string::npos) << UserSettingsText();
  EXPECT_EQ(SettingsText(), "<missing>");  // never in the start folder
  SetDefaults(Settings);
  LoadSettings();
  EXPECT_EQ(Settings.SearchDir1.Str(), "/srv/tree");
}

TEST_F(SearchDialogTest, ATildeInADirectoryFieldIsTheHomeFolder) {
  ::ScopedEnv home("HOME", "/home/me");
  LoadSettings();
  Settings.SearchDir1.Assign("/old/tree");
  auto dialog = Create();
  Keys({key::Tab});
  Type("~/photos");  // replaces the old tree: the field's text is selected on entry
  Keys({key::Tab});
  Type("~");
  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(Settings.SearchDir1.Str(), "/home/me/photos");
  EXPECT_EQ(Settings.SearchDir2.Str(), "/home/me");
}

TEST_F(SearchDialogTest, ALongDirectoryShowsTwentyFiveColumnsAroundTheCursor) {
  Settings.SearchDir1.Assign("/" + std::string(100, 'q') + "/end");
  auto dialog = Create();
  Keys({key::Tab, key::Esc});
  Run(*dialog);
  dialog->Draw();
  // The field is entered with the cursor at the end: the last 24 characters and the cursor cell.
  EXPECT_EQ(TextAt(ScreenCol(2), ScreenRow(16), 25), std::string(20, 'q') + "/end ");
  EXPECT_NE(CharAt(ScreenCol(27), ScreenRow(16)), "q");
}

TEST_F(SearchDialogTest, CancelDropsTheChangesAndWritesNothing) {
  for (bool withFile : {true, false}) {
    if (withFile) LoadMinimalSettingsFile();
    else LoadSettings();
    const std::string before = SettingsText();
    const TSettings loaded = Settings;
    auto dialog = Create();
    Keys({key::Space, key::Tab, key::Down, key::Esc});
    EXPECT_EQ(Run(*dialog), cmd::Quit);
    EXPECT_TRUE(SameRecord(Settings, loaded));
    EXPECT_EQ(SettingsText(), before);
    EXPECT_EQ(UserSettingsText(), "<missing>");
    std::remove((dir_ / "GEMELLIX.INI").c_str());
  }
}

TEST_F(SearchDialogTest, CancelAfterTheOptionsKeepsWhatWasAcceptedThereButWritesNoFile) {
  LoadMinimalSettingsFile();
  const std::string before = SettingsText();
  auto dialog = Create();
  Keys({key::Tab});
  Type("/srv/a");
  // Options: look into ZIPs (Up from No to Yes), OK there; then Cancel here.
  Keys({kAltP, key::Up, kAltO, key::Esc});
  EXPECT_EQ(Run(*dialog), cmd::Quit);
  EXPECT_EQ(Settings.LookInArchives, 1);
  // What was set here before the options became current with them.
  EXPECT_EQ(Settings.SearchDir1.Str(), "/srv/a");
  EXPECT_EQ(SettingsText(), before);
  EXPECT_EQ(dialog->CurrentControl(), kOptionsButton);
}

TEST_F(SearchDialogTest, TheOptionsDialogSeesTheWorkingCopyAndHandsItsChangesBack) {
  Settings.CompareMethod = 2;
  auto dialog = TSearchDialog::Create(mounts_, [] {
    EXPECT_EQ(Settings.CompareMethod, 1);  // chosen here before the button
    Settings.Masks[1].Assign("*.jpg");
  });
  Keys({key::Tab, key::Tab, key::Tab, key::Down, kAltP, kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(Settings.CompareMethod, 1);
  EXPECT_EQ(Settings.Masks[1].Str(), "*.jpg");
}

// The trash group stands below the read-only question, in rows the layout left free, and
// what it is set to reaches the settings file.
TEST_F(SearchDialogTest, TheTrashGroupTakesFreeRowsAndItsAnswerIsSaved) {
  LoadMinimalSettingsFile();
  ASSERT_EQ(Settings.DeleteToTrash, 1);
  auto dialog = Create();
  dialog->Draw();
  EXPECT_EQ(TextAt(ScreenCol(29), ScreenRow(7), 17), GetMsg(kMsgAskReadOnly));
  EXPECT_EQ(TextAt(ScreenCol(29), ScreenRow(11), 16), GetMsg(kMsgDeleteToTrash));
  EXPECT_NE(TextAt(ScreenCol(29), ScreenRow(12), 10).find(GetMsg(kMsgYesItem)), std::string::npos);
  EXPECT_NE(TextAt(ScreenCol(29), ScreenRow(13), 10).find(GetMsg(kMsgNoItem)), std::string::npos);
  // The groups beside it are where they were.
  EXPECT_EQ(TextAt(ScreenCol(48), ScreenRow(11), 6), GetMsg(kMsgBeeps));
  EXPECT_EQ(
      TextAt(ScreenCol(59), ScreenRow(11), static_cast<int>(GetMsg(kMsgArchiveBitCheck).size())),
      GetMsg(kMsgArchiveBitCheck));
  // A click on No, then OK.
  term_->PushMouse(key::MouseLeft, ScreenCol(31), ScreenRow(13));
  Keys({kAltO});
  EXPECT_EQ(Run(*dialog), cmd::Select);
  EXPECT_EQ(Settings.DeleteToTrash, 0);
  SetDefaults(Settings);
  LoadSettings();
  EXPECT_EQ(Settings.DeleteToTrash, 0);
}

}  // namespace
}  // namespace ui
