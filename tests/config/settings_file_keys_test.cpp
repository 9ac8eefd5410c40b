// Tests of the settings file's keys one by one: each setting in its own field, the masks,
// drives, numbers, sizes, filters, unknown keys, search folders and archivers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "config/settings_file.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/temp_dir.h"
#include "ui/report_catcher.h"  // a screen port of the message layer alone

#include "settings_file_fixture.h"

namespace {

// Each flag and number alone at a value of its own: a save and a load that put one
// setting's value into another's (two keys swapped on writing or reading) change the
// record. A pair swapped whose two values were equal would not show, so every case moves
// exactly one field off its default.
TEST_F(SettingsFileTest, EachSettingAloneSurvivesTheRoundTripInItsOwnField) {
  const struct {
    const char* what;
    std::function<void(TSettings&)> change;
  } cases[] = {
      {"ShowProgress off", [](TSettings& s) { s.ShowProgress = 0; }},
      {"Beeps off", [](TSettings& s) { s.Beeps = 0; }},
      {"AskReadOnly off", [](TSettings& s) { s.AskReadOnly = 0; }},
      {"AskArchiveBit off", [](TSettings& s) { s.AskArchiveBit = 0; }},
      {"DeleteToTrash off", [](TSettings& s) { s.DeleteToTrash = 0; }},
      {"GraphicsFlag1 off", [](TSettings& s) { s.GraphicsFlag1 = 0; }},
      {"GraphicsFlag2 on", [](TSettings& s) { s.GraphicsFlag2 = 1; }},
      {"GraphicsFlag3 on", [](TSettings& s) { s.GraphicsFlag3 = 1; }},
      {"LookInArchives on", [](TSettings& s) { s.LookInArchives = 1; }},
      {"CompareMethod 0", [](TSettings& s) { s.CompareMethod = 0; }},
      {"LogLevel 3", [](TSettings& s) { s.LogLevel = 3; }},
      {"CatalogueMode 1", [](TSettings& s) { s.CatalogueMode = 1; }},
      {"SearchDir2 alone",
       [](TSettings& s) {
         // SearchDir2 is only read when SearchDir1 is set, so this case has to move both fields.
         // Their texts differ so that a swap would still show.
         s.SearchDir1.Assign("/one");
         s.SearchDir2.Assign("/two");
       }},
      {"the Text viewer", [](TSettings& s) { s.Viewers[kCategoryText].Assign("text-viewer"); }},
      {"the Graphics viewer",
       [](TSettings& s) { s.Viewers[kCategoryGraphics].Assign("picture-viewer"); }},
      {"the Binary viewer", [](TSettings& s) { s.Viewers[kCategoryBinary].Assign("hex-viewer"); }},
      {"the Documents viewer",
       [](TSettings& s) { s.Viewers[kCategoryDocuments].Assign("doc-viewer"); }},
      {"the Sound viewer", [](TSettings& s) { s.Viewers[kCategorySound].Assign("player"); }},
      {"IncludeHidden on", [](TSettings& s) { s.IncludeHidden = 1; }},
      {"MinFileSize 4096", [](TSettings& s) { s.MinFileSize = 4096; }},
      {"MaxFileSize 100", [](TSettings& s) { s.MaxFileSize = 100; }},
      {"one folder to skip", [](TSettings& s) { s.SkipFolders[0].Assign(".git"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing the minimal file again removes what the previous case saved, and the load that
    // follows starts the record from that file.
    WriteMinimalFile();
    LoadSettings();
    ASSERT_TRUE(SettingsFile);
    c.change(Settings);
    // The copy is taken before the save because SaveSettings may change the record itself, as it
    // does when it closes gaps between masks. The first comparison below checks that it leaves
    // this change alone.
    TSettings expected = Settings;
    SaveSettings();
    EXPECT_EQ(Describe(Settings), Describe(expected));
    // Without this reset a key that is never read back could pass, because the changed value would
    // still be in the record from before.
    SetDefaults(Settings);
    LoadSettings();
    EXPECT_EQ(Describe(Settings), Describe(expected));
  }
}

TEST_F(SettingsFileTest, ThreeMasksAfterFiveLeaveThree) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  std::vector<Stored> masks;
  for (int i = 0; i < 5; ++i)
    masks.push_back({{kMsgMasksKey}, "*." + std::string(1, static_cast<char>('a' + i)), i + 1});
  // A failed ASSERT inside StoreAndReload only returns from that helper. The macro makes it end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(StoreAndReload(masks));
  ASSERT_TRUE(SettingsFile);
  ASSERT_EQ(Settings.Masks[4].View(), "*.e");

  // Clearing places 2 and 4 leaves gaps that the save has to close: "*.c" moves from 3 to 2 and
  // "*.e" from 5 to 3.
  Settings.Masks[1].Clear();
  Settings.Masks[3].Clear();
  SaveSettings();

  ASSERT_TRUE(SettingsFile);
  // Writing three values over five is not enough. The old fourth and fifth must be cut off, or the
  // next load would bring them back as masks.
  EXPECT_EQ(SettingsFile->ValueCount(KeyPath({kMsgMasksKey})), 3);
  EXPECT_EQ(Settings.Masks[0].View(), "*.a");
  EXPECT_EQ(Settings.Masks[1].View(), "*.c");
  EXPECT_EQ(Settings.Masks[2].View(), "*.e");
  EXPECT_TRUE(Settings.Masks[3].Empty());
  EXPECT_TRUE(Settings.Masks[4].Empty());
  EXPECT_EQ(FileText().find("*.b"), std::string::npos);
  EXPECT_EQ(FileText().find("*.d"), std::string::npos);
}

TEST_F(SettingsFileTest, MoreThan32MasksFillTheTable) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  // The file can hold more masks than the record has places for. The load must fill places 1 to 32
  // in order and ignore values 33 to 40.
  for (int i = 1; i <= 40; ++i)
    ASSERT_TRUE(SettingsFile->SetValue(KeyPath({kMsgMasksKey}), "*." + std::to_string(i), i));
  SettingsFile->Save(SettingsFileName());
  LoadSettings();
  EXPECT_EQ(Settings.Masks[0].View(), "*.1");
  EXPECT_EQ(Settings.Masks[31].View(), "*.32");
}

struct DriveCase {
  const char* value;
  const char* selected;  // letters expected to be selected
};

// The fixture is already a ::testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class DriveValueTest : public SettingsFileTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveValueTest, SelectsExactlyTheLettersGiven) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  ASSERT_NO_FATAL_FAILURE(StoreAndReload({{{kMsgDrivesKey}, GetParam().value, 1}}));

  // The letters are gathered in drive order and not in the order of the file, which is why "zA" is
  // expected as "AZ".
  std::string selected;
  for (int d = 0; d < kDriveCount; ++d) {
    if (Settings.DriveSelected[static_cast<size_t>(d)]) selected += DriveLetter(d);
  }
  EXPECT_EQ(selected, GetParam().selected) << GetParam().value;
}

// Every letter in the value counts, even one inside a word: "C: and d:" selects A and N through
// "and", along with C and D. Case does not matter, and characters that are not letters select
// nothing.
INSTANTIATE_TEST_SUITE_P(Values, DriveValueTest,
                         ::testing::Values(DriveCase{"cd", "CD"}, DriveCase{"", ""},
                                           DriveCase{"zA", "AZ"}, DriveCase{"C: and d:", "ACDN"},
                                           DriveCase{"1", ""}));

TEST_F(SettingsFileTest, NumbersTakeTheLowByteAndBadNumbersKeepTheDefault) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  ASSERT_NO_FATAL_FAILURE(StoreAndReload({
      {{kMsgLogLevelKey}, "0x102", 1},                  // LogLevel
      {{kMsgMethodKey}, "two", 1},                      // CompareMethod
      {{kMsgDisplayKey, kMsgProgressWord}, "maybe", 1}  // ShowProgress
  }));
  // 0x102 is 258, and the one-byte field keeps 258 - 256 = 2.
  EXPECT_EQ(Settings.LogLevel, 2);
  // "two" is not a number, so CompareMethod stays at its default, which is 2.
  EXPECT_EQ(Settings.CompareMethod, 2);
  EXPECT_EQ(Settings.ShowProgress, 0);  // present but neither yes nor no reads as off
}

TEST_F(SettingsFileTest, SizesTakeTheirSuffixesAndBadSizesKeepTheDefault) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  ASSERT_NO_FATAL_FAILURE(StoreAndReload({
      {{480}, "4k", 1},   // MinFileSize
      {{481}, "12x", 1},  // MaxFileSize
  }));
  // The suffix multiplies by 1024, so "4k" is 4 * 1024 = 4096. "12x" has an unknown suffix and is
  // refused as a whole, not read as 12, which leaves the default 0.
  EXPECT_EQ(Settings.MinFileSize, 4096u);
  EXPECT_EQ(Settings.MaxFileSize, 0u);
  // This replaces the bad value at the same index. 2G is 2147483648, more than a signed 32-bit
  // number holds, so the size has to be carried in a wider type all the way.
  ASSERT_NO_FATAL_FAILURE(StoreAndReload({{{481}, "2G", 1}}));
  EXPECT_EQ(Settings.MaxFileSize, uint64_t{2} << 30);
}

// A file written before the filters existed: every key it has is read, the filters keep
// their defaults.
TEST_F(SettingsFileTest, AFileWithoutTheFilterKeysGivesTheirDefaults) {
  std::string older = TempDir::Read(GEMELLIX_DATA_DIR "/GEMELLIX.INI");
  for (const int32_t key : {479, 480, 481, 482}) {
    // A key word may be a path of several names. Only the part after its last ":" stands on a line
    // of the file.
    const std::string word = Word(key).substr(Word(key).rfind(':') + 1);
    const size_t at = older.find("        " + word + "\n");
    ASSERT_NE(at, std::string::npos) << word;
    // The block ends at the first "}" line indented by eight blanks, like the name. Those blanks,
    // the brace and the line end make the 10 bytes added in the erase below.
    const size_t end = older.find("        }\n", at);
    older.erase(at, end + 10 - at);
  }
  ASSERT_EQ(older.find("SKIP"), std::string::npos) << older;
  dir_.Write("GEMELLIX.INI", older);
  // Leftovers are put into the record on purpose. A load that merely skipped the absent keys would
  // keep them, so the comparison below shows that it sets the defaults first.
  Settings.IncludeHidden = 1;
  Settings.MinFileSize = 7;
  Settings.SkipFolders[0].Assign("left from before");
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(Describe(Settings), Describe(Defaults()));
}

// Keys the program does not know (such as those of a later release) are neither read nor
// lost: the settings are what the known keys say, and a save keeps the others.
TEST_F(SettingsFileTest, UnknownKeysAreIgnoredAndKeptByASave) {
  // One unknown key sits inside a known section and another is a whole section with a node of its
  // own, as the two could be lost in different ways.
  dir_.Write("GEMELLIX.INI",
             Word(288) +
                 "\n{\n  SEARCH\n  {\n    METHOD\n    {\n      = 1\n    }\n"
                 "    LATERKEY\n    {\n      = later value\n    }\n  }\n"
                 "  LATERSECTION\n  {\n    INNER\n    {\n      = 42\n    }\n  }\n}\n");
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  TSettings expected = Defaults();
  expected.CompareMethod = 1;
  EXPECT_EQ(Describe(Settings), Describe(expected));
  SaveSettings();
  const std::string text = FileText();
  EXPECT_NE(text.find("LATERKEY"), std::string::npos) << text;
  EXPECT_NE(text.find("= later value"), std::string::npos) << text;
  EXPECT_NE(text.find("LATERSECTION"), std::string::npos) << text;
  EXPECT_EQ(Describe(Settings), Describe(expected));
}

TEST_F(SettingsFileTest, SearchDirectoryTwoNeedsDirectoryOne) {
  WriteMinimalFile();
  LoadSettings();
  // The empty first value is needed as a placeholder. SetValue appends when the index does not
  // exist, so without it "/second" would become value 1 and be read as the first directory.
  ASSERT_NO_FATAL_FAILURE(
      StoreAndReload({{{kMsgSearchDirsKey}, "", 1}, {{kMsgSearchDirsKey}, "/second", 2}}));
  EXPECT_TRUE(Settings.SearchDir1.Empty());
  EXPECT_TRUE(Settings.SearchDir2.Empty());
}

TEST_F(SettingsFileTest, ArchiverStringsFollowTheFamilyRead) {
  WriteMinimalFile();
  LoadSettings();
  // The file names both a family and a zip program. With family 1 the stored "myzip" is not used,
  // and the record holds the program and options that belong to the family.
  ASSERT_NO_FATAL_FAILURE(StoreAndReload(
      {{{kMsgArchiverKey, kMsgFamilyWord}, "1", 1}, {{kMsgArchiverKey, kMsgZipWord}, "myzip", 1}}));
  EXPECT_EQ(Settings.ZipProgram.View(), "pkzip.exe");
  EXPECT_EQ(Settings.ListOptions.View(), "/vi /nofix");
}

TEST_F(SettingsFileTest, LongSearchDirectorySurvivesASave) {
  WriteMinimalFile();
  LoadSettings();
  // The folder name is 251 bytes, still within the 255 that a value keeps. Its line in the file is
  // longer than 255 once the indent and "= " are added, so a limit on the whole line would cut the
  // name.
  const std::string longDir = "/" + std::string(250, 'd');
  Settings.SearchDir1.Assign(longDir);
  SaveSettings();
  EXPECT_EQ(Settings.SearchDir1.View(), longDir);
}

}  // namespace
