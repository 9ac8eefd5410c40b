// Tests of the settings record: defaults, archiver families, short texts and name tables.
#include "config/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the settings record in memory, without a settings file. SetDefaults fills a TSettings,
// ApplyArchiverDefaults then supplies the archiver texts for the chosen family, and TShortString
// holds the texts inside the record. The archiver cases form a table run through one parameterized
// test, which prepares the four strings, makes the call and reads them back. The name lookups are
// also tried with numbers outside their tables.
TEST(SettingsDefaultsTest, FreshRecordHoldsTheDefaults) {
  TSettings settings;
  settings.LogLevel = 3;
  settings.Masks[7].Assign("*.old");
  settings.DriveSelected[4] = 1;
  SetDefaults(settings);

  EXPECT_EQ(settings.Masks[0].View(), "*.*");
  for (int i = 1; i < kMaskCount; ++i)
    EXPECT_TRUE(settings.Masks[static_cast<size_t>(i)].Empty()) << i;
  for (uint8_t drive : settings.DriveSelected) EXPECT_EQ(drive, 0);
  EXPECT_EQ(settings.UnzipProgram.View(), "unzip.exe");
  EXPECT_EQ(settings.ZipProgram.View(), "zip.exe");
  EXPECT_EQ(settings.ListOptions.View(), "-v");
  EXPECT_EQ(settings.DeleteOptions.View(), "-d");
  EXPECT_TRUE(settings.SearchDir1.Empty());
  EXPECT_TRUE(settings.SearchDir2.Empty());
  EXPECT_EQ(settings.CompareMethod, 2);
  EXPECT_EQ(settings.ShowProgress, 1);
  EXPECT_EQ(settings.LogLevel, 1);
  EXPECT_EQ(settings.Beeps, 1);
  EXPECT_EQ(settings.AskReadOnly, 1);
  EXPECT_EQ(settings.CatalogueFile.View(), "GEMELLIX.STM");
  EXPECT_EQ(settings.CatalogueMode, 2);
  EXPECT_EQ(settings.GraphicsFlag1, 1);
  EXPECT_EQ(settings.GraphicsFlag2, 0);
  EXPECT_EQ(settings.GraphicsFlag3, 0);
  EXPECT_EQ(settings.LookInArchives, 0);
  EXPECT_EQ(settings.AskArchiveBit, 1);
  EXPECT_EQ(settings.ArchiverFamily, 0);
  const char* viewers[] = {"less", "xdg-open", "less", "xdg-open", "xdg-open", "less"};
  for (int c = 0; c < kCategoryCount; ++c)
    EXPECT_EQ(settings.Viewers[static_cast<size_t>(c)].View(), viewers[c]);
}

TEST(SettingsDefaultsTest, ByteCopyIsAWholeCopy) {
  TSettings original;
  SetDefaults(original);
  original.SearchDir1.Assign("/home/user/photos");
  original.DriveSelected[2] = 1;

  TSettings copy;
  // The texts lie inside the record and not behind pointers, so copying the bytes copies them too.
  // The cast keeps the compiler from warning about a raw copy over a class object.
  std::memcpy(static_cast<void*>(&copy), &original, sizeof copy);
  original.SearchDir1.Assign("/elsewhere");  // the copy owns its own text

  EXPECT_EQ(copy.SearchDir1.View(), "/home/user/photos");
  EXPECT_EQ(copy.DriveSelected[2], 1);
  EXPECT_EQ(copy.Masks[0].View(), "*.*");
}

// One row of the table: the state before the call, then the four texts expected after it. The name
// becomes part of the test's name, so it must be unique and free of blanks and punctuation.
struct ArchiverCase {
  const char* name;
  uint8_t family;
  bool reset;
  const char* zipBefore;  // ZipProgram before the call; the other three start empty
  const char* zip;
  const char* unzip;
  const char* list;
  const char* del;
};

class ArchiverDefaultsTest : public ::testing::TestWithParam<ArchiverCase> {};

// Without reset only empty strings are filled: in KeepsOtherFamilysZip the text pkzip.exe stays,
// while the other three become unzip.exe, -v and -d. With reset the old texts give way, as stale
// does in PkzipReset. Family 2 has no texts, so a reset leaves all four strings empty.
TEST_P(ArchiverDefaultsTest, FillsTheFamilyStrings) {
  const ArchiverCase& c = GetParam();
  TSettings settings;
  SetDefaults(settings);
  // Must follow SetDefaults, which would put the family back to 0.
  settings.ArchiverFamily = c.family;
  settings.ZipProgram.Assign(c.zipBefore);
  settings.UnzipProgram.Clear();
  settings.ListOptions.Clear();
  settings.DeleteOptions.Clear();
  if (c.reset) settings.UnzipProgram.Assign("stale");  // reset empties every string first

  ApplyArchiverDefaults(c.reset, settings);

  EXPECT_EQ(settings.ZipProgram.View(), c.zip);
  EXPECT_EQ(settings.UnzipProgram.View(), c.unzip);
  EXPECT_EQ(settings.ListOptions.View(), c.list);
  EXPECT_EQ(settings.DeleteOptions.View(), c.del);
}

INSTANTIATE_TEST_SUITE_P(
    Families, ArchiverDefaultsTest,
    ::testing::Values(
        ArchiverCase{"PkzipReset", 1, true, "zip.exe", "pkzip.exe", "pkzip.exe", "/vi /nofix",
                     "/del"},
        ArchiverCase{"KeepsOtherFamilysZip", 0, false, "pkzip.exe", "pkzip.exe", "unzip.exe", "-v",
                     "-d"},
        ArchiverCase{"PkzipFillsEmpty", 1, false, "", "pkzip.exe", "pkzip.exe", "/vi /nofix",
                     "/del"},
        ArchiverCase{"UnknownFamilyResetLeavesEmpty", 2, true, "zip.exe", "", "", "", ""},
        ArchiverCase{"UnknownFamilyKeepsText", 2, false, "zip.exe", "zip.exe", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortStringTest, CutsAt255BytesOnACharacterBoundary) {
  TShortString text;
  // 255 bytes are the longest text that fits, and true means that nothing was cut.
  EXPECT_TRUE(text.Assign(std::string(255, 'a')));
  EXPECT_EQ(text.Length, 255);

  // The answer false reports the cut, but the first 255 bytes are stored all the same.
  EXPECT_FALSE(text.Assign(std::string(300, 'b')));
  EXPECT_EQ(text.View(), std::string(255, 'b'));

  // 254 ASCII bytes and a two-byte character: the character does not fit and is dropped
  // whole instead of leaving half of it.
  EXPECT_FALSE(text.Assign(std::string(254, 'c') + "\xC3\xA9"));
  EXPECT_EQ(text.View(), std::string(254, 'c'));

  // A shorter text clears the bytes the longer one left behind.
  text.Assign("xy");
  EXPECT_EQ(text.View(), "xy");
  // View ends at the length and would hide old bytes, so the array itself is read. Position 2, the
  // first behind xy, held a c before.
  EXPECT_EQ(text.Text[2], '\0');
}

TEST(NameTablesTest, NamesByNumber) {
  const char* categories[] = {"Text", "Graphics", "Binary", "Documents", "Sound", "UNKNOWN"};
  for (int c = 0; c < kCategoryCount; ++c) EXPECT_EQ(CategoryName(c), categories[c]);
  // The categories run from 0 to 5, and a number on either side gives an empty text.
  EXPECT_EQ(CategoryName(6), "");
  EXPECT_EQ(CategoryName(-1), "");

  EXPECT_EQ(MethodName(0), "File Name");
  EXPECT_EQ(MethodName(1), "File Size");
  EXPECT_EQ(MethodName(2), "Signature");
  EXPECT_EQ(MethodName(3), "");
  EXPECT_EQ(ModeName(0), "No DB");
  EXPECT_EQ(ModeName(1), "R/O");
  EXPECT_EQ(ModeName(2), "R/W");
  EXPECT_EQ(ModeName(255), "");
  EXPECT_EQ(LevelName(3), "Stats, Found files & Deletes");

  // This mapping is why questions about the list of unknown files are answered with the Binary
  // list.
  EXPECT_EQ(ListCategory(kCategoryUnknown), kCategoryBinary);
  EXPECT_EQ(ListCategory(kCategorySound), kCategorySound);
}

}  // namespace
