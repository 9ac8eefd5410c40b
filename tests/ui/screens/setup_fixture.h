// Shared set-up for the setup dialogs' tests: the real texts, a start folder and a
// configuration folder of their own, defaults in Settings, and keys typed as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/settings.h"
#include "config/settings_file.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/temp_dir.h"
#include "ui/ui_fixture.h"

namespace ui::testing {

class SetupDialogTest : public ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    ScreenTest::SetUp();
    StartDir = dir_.Path() + "/";
    UserSettingsDir = dir_ / "config/gemellix/";
    SampleSettingsDir.clear();
    LoadSettings();  // as at start-up: no file anywhere, the defaults
  }
  void TearDown() override {
    SettingsFile.reset();
    StartDir.clear();
    UserSettingsDir.clear();
    SampleSettingsDir.clear();
    SetDefaults(Settings);
    ScreenTest::TearDown();
  }

  // A settings file with only the program's own node, loaded into Settings.
  void LoadMinimalSettingsFile() {
    std::string program = GetMsg(kMsgProgramKey);
    while (!program.empty() && program.front() == ':') program.erase(0, 1);
    dir_.Write("GEMELLIX.INI", program + "\n{\n}\n");
    LoadSettings();
    ASSERT_TRUE(SettingsFile);
  }
  std::string SettingsText() const { return TempDir::Read(dir_ / "GEMELLIX.INI"); }
  std::string UserSettingsText() const {
    return TempDir::Read(dir_ / "config/gemellix/GEMELLIX.INI");
  }

  void Type(std::string_view text) {
    for (char c : text) term_->PushKey(static_cast<uint8_t>(c));
  }
  void Keys(std::initializer_list<uint16_t> keys) { term_->PushKeys(keys); }

  // Alt with a letter: the letter's scan code, no character.
  static constexpr uint16_t kAltC = 0x2E00, kAltD = 0x2000, kAltO = 0x1800, kAltP = 0x1900;

  TempDir dir_;
};

}  // namespace ui::testing
