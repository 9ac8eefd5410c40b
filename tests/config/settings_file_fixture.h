// Shared set-up for the settings file's tests: a scratch start folder and configuration
// folder, the key words and paths of the file, a record told field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "config/settings_file.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/temp_dir.h"

// The record's single texts and bytes by name, for Describe.
inline const std::pair<const char*, TShortString TSettings::*> kTextFields[] = {
    {"ZipProgram", &TSettings::ZipProgram},       {"UnzipProgram", &TSettings::UnzipProgram},
    {"ListOptions", &TSettings::ListOptions},     {"DeleteOptions", &TSettings::DeleteOptions},
    {"SearchDir1", &TSettings::SearchDir1},       {"SearchDir2", &TSettings::SearchDir2},
    {"CatalogueFile", &TSettings::CatalogueFile},
};
inline const std::pair<const char*, uint8_t TSettings::*> kByteFields[] = {
    {"CompareMethod", &TSettings::CompareMethod}, {"ShowProgress", &TSettings::ShowProgress},
    {"LogLevel", &TSettings::LogLevel},           {"Beeps", &TSettings::Beeps},
    {"AskReadOnly", &TSettings::AskReadOnly},     {"CatalogueMode", &TSettings::CatalogueMode},
    {"GraphicsFlag1", &TSettings::GraphicsFlag1}, {"GraphicsFlag2", &TSettings::GraphicsFlag2},
    {"GraphicsFlag3", &TSettings::GraphicsFlag3}, {"LookInArchives", &TSettings::LookInArchives},
    {"AskArchiveBit", &TSettings::AskArchiveBit}, {"ArchiverFamily", &TSettings::ArchiverFamily},
    {"IncludeHidden", &TSettings::IncludeHidden}, {"DeleteToTrash", &TSettings::DeleteToTrash},
};

// Every field of a record as text, so a failed comparison names the field that differs.
inline std::string Describe(const TSettings& s) {
  std::ostringstream out;
  for (const auto& [name, field] : kTextFields) out << name << "=" << (s.*field).View() << "\n";
  for (const auto& [name, field] : kByteFields) out << name << "=" << int{s.*field} << "\n";
  out << "DriveSelected=";
  for (int d = 0; d < kDriveCount; ++d) {
    if (s.DriveSelected[static_cast<size_t>(d)]) out << DriveLetter(d);
  }
  out << "\n";
  for (int i = 0; i < kMaskCount; ++i) {
    const auto& mask = s.Masks[static_cast<size_t>(i)];
    if (!mask.Empty()) out << "Masks[" << i + 1 << "]=" << mask.View() << "\n";
  }
  for (int c = 0; c < kCategoryCount; ++c)
    out << "Viewers[" << c << "]=" << s.Viewers[static_cast<size_t>(c)].View() << "\n";
  for (int i = 0; i < kSkipFolderCount; ++i) {
    const auto& folder = s.SkipFolders[static_cast<size_t>(i)];
    if (!folder.Empty()) out << "SkipFolders[" << i + 1 << "]=" << folder.View() << "\n";
  }
  out << "MinFileSize=" << s.MinFileSize << "\nMaxFileSize=" << s.MaxFileSize << "\n";
  return out.str();
}

inline TSettings Defaults() {
  TSettings settings;
  SetDefaults(settings);
  return settings;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(GEMELLIX_DATA_DIR "/ENGLISH.MSG"));
  }
  // The start directory is the scratch folder itself; the configuration folder and the
  // program folder lie inside it, so no test reaches the real home folder.
  void SetUp() override {
    StartDir = dir_.Path() + "/";
    UserSettingsDir = dir_ / "config/gemellix/";
    SampleSettingsDir.clear();
  }
  void TearDown() override {
    SettingsFile.reset();
    StartDir.clear();
    UserSettingsDir.clear();
    SampleSettingsDir.clear();
  }

  // A settings file with the root's program node and nothing else.
  void WriteMinimalFile() { dir_.Write("GEMELLIX.INI", Word(kMsgProgramKey) + "\n{\n}\n"); }
  // The key word of message `number` without its leading ':'.
  static std::string Word(int32_t number) {
    std::string word = GetMsg(number);
    while (!word.empty() && word.front() == ':') word.erase(0, 1);
    return word;
  }
  static std::string KeyPath(const std::vector<int32_t>& messages) {
    std::string path = GetMsg(kMsgSettingsRoot) + GetMsg(kMsgProgramKey);
    for (int32_t n : messages) path += GetMsg(n);
    return path;
  }
  // A value for the file: its key (message numbers below the program node), its text and
  // its 1-based place among the key's values.
  struct Stored {
    std::vector<int32_t> key;
    std::string text;
    int index;
  };
  // Sets the values in the loaded file, saves it and loads the settings from it again.
  void StoreAndReload(const std::vector<Stored>& values) {
    for (const Stored& v : values)
      ASSERT_TRUE(SettingsFile->SetValue(KeyPath(v.key), v.text, v.index)) << v.text;
    ASSERT_TRUE(SettingsFile->Save(SettingsFileName()));
    LoadSettings();
  }
  std::string FileText() const { return TempDir::Read(dir_ / "GEMELLIX.INI"); }

  TempDir dir_;
};
