// Tests of the settings record saved to and loaded from the settings file, which file that
// is, the shipped sample, and the categories (the keys one by one have a file of their own).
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

TEST_F(SettingsFileTest, SaveAndReloadGiveTheSameRecord) {
  WriteMinimalFile();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);

  // A value other than the default in every field that the file keeps.
  TSettings& s = Settings;
  s.ArchiverFamily = 1;
  s.ZipProgram.Assign("pkzip.exe");
  s.UnzipProgram.Assign("pkzip.exe");
  s.ListOptions.Assign("/vi /nofix");
  s.DeleteOptions.Assign("/del");
  s.SearchDir1.Assign("/home/user/My Pictures");
  // The text holds = and :, so the reload also shows that a value is not split at these
  // characters.
  s.SearchDir2.Assign("/srv/a=b:c");
  s.CompareMethod = 1;
  s.ShowProgress = 0;
  s.LogLevel = 3;
  s.Beeps = 0;
  s.AskReadOnly = 0;
  s.DriveSelected[2] = 1;
  s.DriveSelected[25] = 1;
  s.CatalogueFile.Assign("/var/tmp/cat.stm");
  s.CatalogueMode = 1;
  s.GraphicsFlag1 = 0;
  s.GraphicsFlag2 = 1;
  s.GraphicsFlag3 = 1;
  s.LookInArchives = 1;
  s.AskArchiveBit = 0;
  s.Masks[0].Assign("*.jpg");
  s.Masks[1].Assign("*.png");
  // Entry 31 lies behind a gap of empty entries, which the save has to close without losing it.
  s.Masks[31].Assign("last*");
  // Each viewer text carries its category number, so a viewer stored under the wrong category
  // would show.
  for (int c = 0; c < 5; ++c)
    s.Viewers[static_cast<size_t>(c)].Assign("viewer-" + std::to_string(c) + " --opt");
  s.SkipFolders[0].Assign("node_modules");
  s.SkipFolders[5].Assign("/mnt/backup=old:*");
  s.SkipFolders[31].Assign("*.cache");
  s.IncludeHidden = 1;
  s.MinFileSize = 1;
  // The low 32 bits of 5 << 40 are all zero, so a conversion through 32 bits would turn this limit
  // into 0.
  s.MaxFileSize = uint64_t{5} << 40;  // beyond 32 bits
  // The copy is taken before the save because SaveSettings changes Settings itself: afterwards the
  // gaps in Masks and SkipFolders are closed and Viewers[5] holds its default again.
  const TSettings saved = s;

  SaveSettings();
  ASSERT_TRUE(SettingsFile);

  // Masks are stored without gaps; the viewer of category 5 is never stored.
  TSettings expected = saved;
  expected.Masks[2] = saved.Masks[31];
  expected.Masks[31].Clear();
  // Entry 0 stays where it is, and entries 5 and 31 move up to 1 and 2 in their old order.
  expected.SkipFolders[1] = saved.SkipFolders[5];
  expected.SkipFolders[2] = saved.SkipFolders[31];
  expected.SkipFolders[5].Clear();
  expected.SkipFolders[31].Clear();
  expected.Viewers[5] = Defaults().Viewers[5];
  EXPECT_EQ(Describe(Settings), Describe(expected));
  // The comparison takes in every byte of the record, also those behind the end of a short text.
  // Clear and Assign must therefore leave no remains of an earlier, longer value.
  EXPECT_EQ(std::memcmp(&Settings, &expected, sizeof expected), 0);

  // A fresh start reads the same.
  SetDefaults(Settings);
  LoadSettings();
  EXPECT_EQ(Describe(Settings), Describe(expected));
}

TEST_F(SettingsFileTest, SavedFileStartsWithTheHeader) {
  WriteMinimalFile();
  LoadSettings();
  SaveSettings();
  std::string expected;
  // The order of the numbers is the order of the lines, and kMsgIniEmptyComment returns between
  // the groups.
  for (int32_t n : {kMsgIniTitle, kMsgIniWhere, kMsgIniEmptyComment, kMsgIniKeys, kMsgIniValues,
                    kMsgIniComments, kMsgIniSwitches, kMsgIniMissingKeys, kMsgIniEmptyComment,
                    kMsgIniValueForms, kMsgIniEmptyComment, kMsgIniSearch, kMsgIniMethod,
                    kMsgIniEmptyComment, kMsgIniExtensions, kMsgIniViewer, kMsgIniArchiver}) {
    expected += GetMsg(n) + "\n";
  }
  // Two lines of a single blank each end the header.
  expected += " \n \n";
  // Only as much of the file as the expected text is long gets compared, so the keys that follow
  // the header do not matter here.
  EXPECT_EQ(FileText().substr(0, expected.size()), expected);
}

TEST_F(SettingsFileTest, ShippedSampleHoldsTheDefaults) {
  dir_.Write("GEMELLIX.INI", TempDir::Read(GEMELLIX_DATA_DIR "/GEMELLIX.INI"));
  // The default is 1, so a load that left the field alone would fail the comparison below.
  Settings.LogLevel = 0;
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(Describe(Settings), Describe(Defaults()));
  for (int c = 0; c < 5; ++c) {
    EXPECT_GT(SettingsFile->ExtensionCount(c), 0) << CategoryName(c);
    EXPECT_EQ(SettingsFile->CategoryViewer(c), DefaultViewer(c)) << CategoryName(c);
  }
}

// Deleted files go to the trash unless the settings file says otherwise in so many words.
TEST_F(SettingsFileTest, DeletionsGoToTheTrashUnlessTheFileTurnsItOff) {
  const std::string sample = TempDir::Read(GEMELLIX_DATA_DIR "/GEMELLIX.INI");
  // The brace opened here is closed by each case, which can put further keys in between.
  const std::string program = Word(kMsgProgramKey) + "\n{\n";
  const struct {
    const char* what;
    std::string text;
    uint8_t expected;
  } cases[] = {
      {"the sample", sample, 1},
      {"a file without the key", program + "}\n", 1},
      {"the key off", program + Word(kMsgTrashKey) + "\n{\n= NO\n}\n}\n", 0},
      {"the key on", program + Word(kMsgTrashKey) + "\n{\n= YES\n}\n}\n", 1},
  };
  for (const auto& c : cases) {
    dir_.Write("GEMELLIX.INI", c.text);
    // Without the reset, a value left by the previous case could pass for one that this file gave.
    SetDefaults(Settings);
    LoadSettings();
    ASSERT_TRUE(SettingsFile) << c.what;
    EXPECT_EQ(Settings.DeleteToTrash, c.expected) << c.what;
  }
  SetDefaults(Settings);
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileAndKeepsWhatWasAccepted) {
  WriteMinimalFile();
  LoadSettings();
  SaveSettings();  // a complete file with every key
  const std::string old = FileText();
  // Guards the test itself: if the first save had written no values, finding the old text
  // unchanged later would prove little.
  ASSERT_NE(old.find("= 1"), std::string::npos);

  Settings.LogLevel = 3;
  Settings.SearchDir1.Assign("/changed");
  {
    platform::IoFaults faults;
    // The fault strikes after half the length of the old file, so part of the new text is already
    // out when the error comes. A save that wrote straight to GEMELLIX.INI would leave a torn
    // file.
    faults.writeFailAfterBytes = static_cast<int64_t>(old.size() / 2);
    // The faults are in force only until the end of this block, so the later save in this test can
    // succeed.
    platform::ScopedIoFaults scoped(faults);
    SaveSettings();
  }
  EXPECT_EQ(FileText(), old);
  // TempDir::Read answers <missing> for a file that is not there, so this checks that the failed
  // save leaves no temporary file behind.
  EXPECT_EQ(TempDir::Read(dir_ / "GEMELLIX.INI.tmp"), "<missing>");
  // The settings accepted stay in force for the run, and a later save can still write them.
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(Settings.LogLevel, 3);
  EXPECT_EQ(Settings.SearchDir1.View(), "/changed");
  SaveSettings();
  EXPECT_NE(FileText().find("/changed"), std::string::npos);
  EXPECT_EQ(Settings.LogLevel, 3);
}

TEST_F(SettingsFileTest, WithoutAnyFileThereAreOnlyDefaultsUntilASave) {
  // Beeps is 1 by default, so the 0 shows whether loading resets the record even when it finds no
  // file.
  Settings.Beeps = 0;
  LoadSettings();
  EXPECT_FALSE(SettingsFile);
  EXPECT_EQ(Describe(Settings), Describe(Defaults()));
  // The record holds default viewers at this point, yet without a SettingsFile the lookup answers
  // with an empty text.
  EXPECT_EQ(ViewerForFile("/tmp/a.txt"), "");
  EXPECT_EQ(TempDir::Read(dir_ / "config/gemellix/GEMELLIX.INI"), "<missing>");

  // The user's OK still has a place to go: the configuration folder, made for it.
  Settings.LogLevel = 3;
  SaveSettings();
  // FileText looks at the file in the starting directory, which the save must not create when it
  // writes to the configuration folder.
  EXPECT_EQ(FileText(), "<missing>");
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(Settings.LogLevel, 3);
  EXPECT_EQ(SettingsFileName(), dir_ / "config/gemellix/GEMELLIX.INI");
  struct stat st;
  ASSERT_EQ(stat((dir_ / "config/gemellix").c_str(), &st), 0);
  // The mask 077 keeps the permission bits of the group and of others: mode 0700 gives 0, while
  // 0750 would give 050.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the new configuration folder is the user's alone";
}

// Which file is read and which one a save writes, by the files present at start.
TEST_F(SettingsFileTest, TheSettingsFileIsLookedForHereThenInTheConfigFolderThenTheSample) {
  // The enumerators index names, paths and Case::present, so the order must be the same in all of
  // them.
  enum Place { kHere, kUser, kSample };
  const char* const names[] = {"here", "user", "sample"};
  const std::string paths[] = {dir_ / "GEMELLIX.INI", dir_ / "config/gemellix/GEMELLIX.INI",
                               dir_ / "prog/GEMELLIX.INI"};
  struct Case {
    bool present[3];
    Place readFrom;
    // Differs from readFrom only when the sample alone is present: it is read, but the save goes
    // to the configuration folder.
    Place savedTo;
  } cases[] = {
      {{true, true, true}, kHere, kHere},
      {{false, true, true}, kUser, kUser},
      {{false, false, true}, kSample, kUser},
      {{true, false, false}, kHere, kHere},
  };
  ASSERT_EQ(mkdir((dir_ / "prog").c_str(), 0700), 0);
  SampleSettingsDir = dir_ / "prog/";
  for (const Case& c : cases) {
    SCOPED_TRACE(names[c.readFrom]);
    // The files go first, then the inner folder, then the outer one, since rmdir removes only
    // empty directories. Failures are ignored because a round may find nothing to remove.
    for (const std::string& p : paths) unlink(p.c_str());
    rmdir((dir_ / "config/gemellix").c_str());
    rmdir((dir_ / "config").c_str());
    for (int i = 0; i < 3; ++i) {
      if (!c.present[i]) continue;
      int32_t status = 0;
      // Cutting at the last slash gives the folder of the file, which must exist before the file
      // can be written.
      ASSERT_TRUE(platform::MakeDirectories(paths[i].substr(0, paths[i].rfind('/')), 0700, status));
      // Each file names itself by its log level: 1 here, 2 in the folder, 3 the sample.
      dir_.Write(paths[i].substr(dir_.Path().size() + 1),
                 Word(kMsgProgramKey) + "\n{\n" + Word(kMsgLogLevelKey) +
                     "\n{\n= " + std::to_string(i + 1) + "\n}\n}\n");
    }
    const std::string sampleBefore = TempDir::Read(paths[kSample]);

    LoadSettings();
    ASSERT_TRUE(SettingsFile);
    // The places count from 0 and the log levels from 1, so a file read from kSample, which is 2,
    // gives level 3.
    EXPECT_EQ(Settings.LogLevel, c.readFrom + 1);
    // The name is that of the file a save will write. In the third case the sample was read, but
    // the name already points to the configuration folder.
    EXPECT_EQ(SettingsFileName(), paths[c.savedTo]);

    Settings.SearchDir1.Assign("/saved");
    SaveSettings();
    EXPECT_NE(TempDir::Read(paths[c.savedTo]).find("/saved"), std::string::npos);
    EXPECT_EQ(TempDir::Read(paths[kSample]), sampleBefore) << "the sample is never written";
    for (const Place other : {kHere, kUser}) {
      // A place that was empty and is not the target must stay empty. One that had a file is
      // skipped, since it holds text of its own.
      if (other != c.savedTo && !c.present[other]) {
        EXPECT_EQ(TempDir::Read(paths[other]), "<missing>") << names[other];
      }
    }
    // The next start reads what was saved.
    LoadSettings();
    EXPECT_EQ(Settings.SearchDir1.View(), "/saved");
    // The log level travels with the save: in the third case the new file in the configuration
    // folder holds the sample's 3.
    EXPECT_EQ(Settings.LogLevel, c.readFrom + 1);
  }
}

TEST_F(SettingsFileTest, TheShippedSampleGivesCategoriesAndViewers) {
  // Neither the starting directory nor the configuration folder has a file here, so the load falls
  // through to the shipped sample.
  SampleSettingsDir = std::string(GEMELLIX_DATA_DIR) + "/";
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(ViewerForFile("/x/notes.txt"), "less");
  EXPECT_EQ(ViewerForFile("/x/photo.jpg"), "xdg-open");
  EXPECT_EQ(Describe(Settings), Describe(Defaults()));
  EXPECT_EQ(SettingsFileName(), dir_ / "config/gemellix/GEMELLIX.INI");
  EXPECT_EQ(TempDir::Read(SettingsFileName()), "<missing>") << "loading writes nothing";
}

// The sample's lists and the lists a new settings file is given are the same.
TEST_F(SettingsFileTest, TheShippedSampleHoldsTheDefaultExtensionLists) {
  SampleSettingsDir = std::string(GEMELLIX_DATA_DIR) + "/";
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  for (int category = 0; category < kCategoryCount; ++category) {
    SCOPED_TRACE(CategoryName(category));
    std::vector<std::string> listed;
    // The node is read directly because the list operations answer for kCategoryUnknown with the
    // Binary list. A category without a node leaves listed empty.
    if (const TConfigNode* list = SettingsFile->FindNode(SettingsFile->ExtensionListPath(category)))
      for (const auto& value : list->Values()) listed.push_back(value->Text());
    const auto defaults = DefaultExtensions(category);
    // Vectors are compared element by element, so the order of the extensions must agree as well.
    EXPECT_EQ(listed, std::vector<std::string>(defaults.begin(), defaults.end()));
    EXPECT_EQ(SettingsFile->CategoryViewer(category), DefaultViewer(category));
  }
}

// A settings file made without a sample (none anywhere) or from a sample without the
// lists holds the sample's categories and viewers; one the user already has keeps the
// lists it has, or lacks.
TEST_F(SettingsFileTest, ANewSettingsFileHoldsTheDefaultCategoriesAndViewers) {
  ASSERT_EQ(mkdir((dir_ / "prog").c_str(), 0700), 0);
  const struct {
    const char* what;
    bool sample;  // a sample without lists is there (otherwise none at all)
  } cases[] = {{"no settings file and no sample", false}, {"a sample without the lists", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous round saved a file here. Left in place, it would be read instead of the sample.
    unlink((dir_ / "config/gemellix/GEMELLIX.INI").c_str());
    SampleSettingsDir.clear();
    if (c.sample) {
      dir_.Write("prog/GEMELLIX.INI",
                 Word(kMsgProgramKey) + "\n{\n" + Word(kMsgLogLevelKey) + "\n{\n= 2\n}\n}\n");
      SampleSettingsDir = dir_ / "prog/";
    }
    // The first load finds no file of the user, and the save then creates one. The checks below
    // run after a second load, so they see what reached the disk.
    LoadSettings();
    SaveSettings();
    ASSERT_EQ(SettingsFileName(), dir_ / "config/gemellix/GEMELLIX.INI");
    LoadSettings();  // as the next start reads it
    ASSERT_TRUE(SettingsFile);
    const std::pair<const char*, const char*> viewers[] = {
        {"/x/notes.txt", "less"},     {"/x/photo.jpg", "xdg-open"}, {"/x/tool.zip", "less"},
        {"/x/paper.pdf", "xdg-open"}, {"/x/song.mp3", "xdg-open"},  {"/x/other.zzz", "less"},
    };
    for (const auto& [file, viewer] : viewers) EXPECT_EQ(ViewerForFile(file), viewer) << file;
    // The loop stops before kCategoryUnknown, whose count would be that of the Binary list.
    for (int category = 0; category < kCategoryUnknown; ++category) {
      EXPECT_EQ(SettingsFile->ExtensionCount(category),
                static_cast<int>(DefaultExtensions(category).size()))
          << CategoryName(category);
    }
    EXPECT_EQ(SettingsFile->CategoryOf("/x/photo.jpg"), kCategoryGraphics);
    // AddExtension answers false for a category without a list, so true also shows that the
    // Graphics list exists.
    EXPECT_TRUE(SettingsFile->AddExtension(kCategoryGraphics, "AVIF"));  // Ext... Add has a list
    // The sample's level 2 is carried into the new file, while without a sample the default 1 is
    // saved.
    EXPECT_EQ(Settings.LogLevel, c.sample ? 2 : 1);
    // In the round without a sample Read gives <missing>, which does not contain the word either,
    // so the check holds for both rounds.
    EXPECT_EQ(TempDir::Read(dir_ / "prog/GEMELLIX.INI").find("EXTENSIONS"), std::string::npos)
        << "the sample is never written";
  }

  // The user's own file without lists is saved as it is.
  WriteMinimalFile();
  // The file in the starting directory goes before the one that the loop left in the configuration
  // folder, so this reads the minimal file.
  LoadSettings();
  SaveSettings();
  LoadSettings();
  ASSERT_TRUE(SettingsFile);
  // The nodes are looked up directly because ExtensionCount answers 0 for a missing list and so
  // could not tell it from an empty one.
  for (int category = 0; category < kCategoryCount; ++category)
    EXPECT_EQ(SettingsFile->FindNode(SettingsFile->ExtensionListPath(category)), nullptr)
        << category;
}

TEST_F(SettingsFileTest, UnreadableFileGivesDefaults) {
  // A directory under the file's name makes reading fail even for root, whom permission bits would
  // not stop.
  ASSERT_EQ(mkdir((dir_ / "GEMELLIX.INI").c_str(), 0700), 0);
  LoadSettings();
  EXPECT_FALSE(SettingsFile);
  EXPECT_EQ(Describe(Settings), Describe(Defaults()));
}

// Saving what was read and reading it back changes nothing: a second save writes the same
// file and gives the same record.
TEST_F(SettingsFileTest, SavingTwiceWritesTheSameFile) {
  const struct {
    const char* what;
    // The path of keys below the program key, the outermost first.
    std::vector<int32_t> key;
    std::string value;  // the only value of the key
  } cases[] = {
      {"no mask at all", {kMsgMasksKey}, ""},
      {"one mask", {kMsgMasksKey}, "*.TXT"},
      {"an empty viewer", {kMsgTextKey, kMsgViewerKeyWord}, ""},
      {"an empty catalogue name", {kMsgCatalogueKey, kMsgFileWord}, ""},
      {"no drive", {kMsgDrivesKey}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = Word(kMsgProgramKey) + "\n{\n";
    for (int32_t n : c.key) text += Word(n) + "\n{\n";
    text += "= " + c.value + "\n";
    // Closes one block for each key and one more for the program key: a path of two keys needs
    // three closing braces.
    for (size_t i = 0; i <= c.key.size(); ++i) text += "}\n";
    dir_.Write("GEMELLIX.INI", text);
    LoadSettings();
    // Taken before the save, so that the record read from the short planted file is compared with
    // the one after the complete file is written.
    const std::string record = Describe(Settings);
    SaveSettings();
    // The first save adds the header and the other keys to the planted text, so only the second
    // save can be compared with the file before it.
    const std::string once = FileText();
    EXPECT_EQ(Describe(Settings), record);
    SaveSettings();
    EXPECT_EQ(FileText(), once);
    EXPECT_EQ(Describe(Settings), record);
  }
}

// A settings file that is not the user's to replace is reported on saving and kept, and
// reading it never waits.
TEST_F(SettingsFileTest, ASaveNeverReplacesWhatIsNotTheUsersSettingsFile) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> plant;
    bool asSomeoneElse;
  } cases[] = {
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "GEMELLIX.INI").c_str(), 0600), 0); },
       false},
      {"a link to a FIFO",
       [](const TempDir& d) {
         ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
         // The target is relative and is therefore looked up in the directory of the link, not in
         // the current one.
         ASSERT_EQ(symlink("fifo", (d / "GEMELLIX.INI").c_str()), 0);
       },
       false},
      {"a directory",
       [](const TempDir& d) { ASSERT_EQ(mkdir((d / "GEMELLIX.INI").c_str(), 0700), 0); }, false},
      {"a read-only file",
       [](const TempDir& d) {
         d.Write("GEMELLIX.INI", "; mine\n");
         // Mode 0444 does not keep another file from being renamed over this one, since that takes
         // rights on the directory alone. The save has to look at the file itself to refuse.
         ASSERT_EQ(chmod((d / "GEMELLIX.INI").c_str(), 0444), 0);
       },
       false},
      {"a link planted by another user",
       [](const TempDir& d) {
         d.Write("victim", "; theirs\n");
         ASSERT_EQ(symlink("victim", (d / "GEMELLIX.INI").c_str()), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a directory of its own, so nothing planted by one case is met by the next.
    TempDir dir;
    StartDir = dir.Path() + "/";
    c.plant(dir);
    // A file that already bears the temporary name must be neither overwritten nor removed by the
    // refused save.
    dir.Write("GEMELLIX.INI.tmp", "the user's own");
    struct stat before;
    // lstat describes the link and not its target, so a link replaced by a plain file would show
    // in the inode number and the mode.
    ASSERT_EQ(lstat((dir / "GEMELLIX.INI").c_str(), &before), 0);
    // Cases without this file read <missing> both here and after the save, so the later comparison
    // holds for them too.
    const std::string victim = TempDir::Read(dir / "victim");

    platform::IoFaults faults;
    // The files belong to the real user of the test, so pretending to be another user id makes the
    // planted link a stranger's.
    if (c.asSomeoneElse) faults.effectiveUid = static_cast<int64_t>(geteuid()) + 1000;
    platform::ScopedIoFaults install(faults);
    ui::testing::ReportCatcher reports;
    LoadSettings();
    EXPECT_EQ(SettingsFileName(), dir / "GEMELLIX.INI");
    Settings.LogLevel = 3;
    SaveSettings();

    // The catcher was in place before the load, so exactly one report also means that loading
    // reported nothing.
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_EQ(reports.reports[0], GetMsg(kMsgSettingsNotSaved) + (dir / "GEMELLIX.INI"));
    struct stat after;
    ASSERT_EQ(lstat((dir / "GEMELLIX.INI").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(TempDir::Read(dir / "victim"), victim);
    EXPECT_EQ(TempDir::Read(dir / "GEMELLIX.INI.tmp"), "the user's own");
  }
}

// Starts from a loaded minimal file and adds lists and viewers to it in memory. JPE stands under
// both Text and Graphics, Binary holds an empty extension, and Documents gets no list, so the
// tests can tell apart the order of the lists, a name without an extension and a category without
// a list.
class CategoryTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    WriteMinimalFile();
    LoadSettings();
    ASSERT_TRUE(SettingsFile);
    file_ = SettingsFile.get();
    List(kCategoryText, {"txt", "JPE"});
    List(kCategoryGraphics, {"jpe", "Gif"});
    List(kCategoryBinary, {"EXE", ""});
    List(kCategorySound, {"mp3"});
    // The UNKNOWN list exists only in hand-edited files: the list operations serve Binary.
    ASSERT_TRUE(file_->EnsurePath(file_->ExtensionListPath(kCategoryUnknown)));
    ASSERT_TRUE(file_->AddValue(file_->ExtensionListPath(kCategoryUnknown), "xyz"));
    // Graphics gets no viewer, so a test can see the empty answer. The texts end in the category
    // number: view2 is that of Binary.
    for (int c : {kCategoryText, kCategoryBinary, kCategorySound}) {
      ASSERT_TRUE(file_->SetValue(file_->ViewerPath(c), "view" + std::to_string(c), 1));
    }
  }
  // The path must exist first, because AddExtension refuses a category without a list. A failing
  // ASSERT_TRUE leaves only this function, so SetUp would still go on.
  void List(int category, std::initializer_list<const char*> exts) {
    ASSERT_TRUE(file_->EnsurePath(file_->ExtensionListPath(category)));
    for (const char* ext : exts) ASSERT_TRUE(file_->AddExtension(category, ext));
  }

  // Borrowed from SettingsFile, which keeps ownership. After a save the tests go through
  // SettingsFile again and no longer use this pointer.
  TSettingsFile* file_ = nullptr;
};

// The extension jpeg is found under the entry JPE. In /dir.txt/file the dot belongs to the
// directory, so the file has no extension and falls to Binary through the empty entry there. The
// extension doc is in no list and gives kCategoryUnknown.
TEST_F(CategoryTest, CategoryOfIgnoresCaseAndTakesTheFirstList) {
  struct Case {
    const char* name;
    int category;
  } cases[] = {
      {"/home/u/notes.TXT", kCategoryText},  {"notes.txt", kCategoryText},
      {"/p/photo.jpeg", kCategoryText},  // JPE is in the Text list first
      {"/p/anim.gif", kCategoryGraphics},    {"/bin/tool.exe", kCategoryBinary},
      {"/bin/noextension", kCategoryBinary},  // the empty extension is listed under Binary
      {"/m/song.Mp3", kCategorySound},       {"/x/file.xyz", kCategoryUnknown},
      {"/x/file.doc", kCategoryUnknown},     {"/dir.txt/file", kCategoryBinary},
  };
  for (const Case& c : cases) EXPECT_EQ(file_->CategoryOf(c.name), c.category) << c.name;
}

TEST_F(CategoryTest, UnknownUsesTheBinaryListAndViewer) {
  EXPECT_EQ(file_->CategoryViewer(kCategoryUnknown), "view2");
  EXPECT_EQ(file_->CategoryViewer(kCategoryGraphics), "");
  // The list of its own holds only xyz, so a count of 2 can come only from Binary, with EXE and
  // the empty entry.
  EXPECT_EQ(file_->ExtensionCount(kCategoryUnknown), 2);
  EXPECT_EQ(file_->GetExtension(kCategoryUnknown, 1), "EXE");
  EXPECT_EQ(ViewerForFile("/x/song.mp3"), "view4");
  // No list holds zzz, so the file is of the unknown category and gets Binary's viewer.
  EXPECT_EQ(ViewerForFile("/x/other.zzz"), "view2");
}

TEST_F(CategoryTest, EditingAList) {
  EXPECT_EQ(file_->ExtensionCount(kCategoryGraphics), 2);
  // Positions count from 1 and entries are kept in capitals: Gif, added second, comes back as GIF.
  // A position past the last gives an empty text.
  EXPECT_EQ(file_->GetExtension(kCategoryGraphics, 2), "GIF");
  EXPECT_EQ(file_->GetExtension(kCategoryGraphics, 3), "");

  // The old entry is found by its text, and the new one takes over its position.
  EXPECT_TRUE(file_->ReplaceExtension(kCategoryGraphics, "GIF", "png"));
  EXPECT_EQ(file_->GetExtension(kCategoryGraphics, 2), "PNG");
  EXPECT_TRUE(file_->DeleteExtension(kCategoryGraphics, "JPE"));
  // The entry is already gone, and deleting what is not there answers false.
  EXPECT_FALSE(file_->DeleteExtension(kCategoryGraphics, "JPE"));
  EXPECT_EQ(file_->ExtensionCount(kCategoryGraphics), 1);
  EXPECT_EQ(file_->CategoryOf("a.png"), kCategoryGraphics);

  // Documents has no list in this file: nothing can be added to it.
  EXPECT_FALSE(file_->AddExtension(kCategoryDocuments, "PDF"));
  EXPECT_EQ(file_->ExtensionCount(kCategoryDocuments), 0);
}

TEST_F(CategoryTest, ListChangesReachTheFileWithTheNextSave) {
  ASSERT_TRUE(file_->AddExtension(kCategorySound, "OGG"));
  SaveSettings();
  ASSERT_TRUE(SettingsFile);
  EXPECT_EQ(SettingsFile->CategoryOf("a.ogg"), kCategorySound);
  // Lists that were not touched must survive the save: Text still has TXT and JPE.
  EXPECT_EQ(SettingsFile->ExtensionCount(kCategoryText), 2);
}

}  // namespace
