// Tests of the catalogue file: byte layout, order, wide and long records, damaged files, modes, failed writes.
#include "catalog/records/catalogue_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "catalog/group/grouping.h"
#include "catalog/records/fsort_list_fixture.h"
#include "catalog/seams/scan_fixture.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/temp_dir.h"

namespace {

using Bytes = std::string;

// Overwrites in place: an existing file keeps its inode and a link is followed to its target. The
// stream closes on return, so the bytes are in the file before the code being tested opens it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The bytes of records in exactly the order given, as another writer might store them.
Bytes RecordsAsGiven(const std::vector<std::string>& paths) {
  // EncodeCatalogue keeps the order of the list, whereas StoreStream writes in path order. Append
  // also leaves the order alone, so a test can build a file that StoreStream would not produce.
  FSortListT list;
  for (const std::string& path : paths) list.Append(Rec(path));
  return EncodeCatalogue(list);
}

// Gives each test its own scratch folder, a catalogue path inside it that does not exist yet, and
// a screen that records reports as pairs whose first part is the message text.
class CatalogueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and LastStatus are shared by the whole test process, so they are reset both before
    // and after each test; otherwise a mode, file name or status from one test would reach the
    // next.
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    file_ = dir_.Path("GEMELLIX.STM");
  }
  void TearDown() override {
    SetDefaults(Settings);
    LastStatus = 0;
  }

  ScratchDir dir_;
  std::string file_;
  RecordingScreen screen_;  // reports land here instead of standard error
};

TEST_F(CatalogueFileTest, AnEmptyCatalogueIsTheEndMarkerAlone) {
  FSortListT list;
  StoreStream(list, 2, file_);
  EXPECT_EQ(TempDir::Read(file_), Bytes("\x00\x00\xFF\xFF", 4));
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(CatalogueFileTest, ARecordWithAnEightBytePathTakes45Bytes) {
  FSortListT list;
  auto node = Rec("/dir/A.T", 0x01020304, 0x11223344, {0x00050607, 0x00000809});
  node->ImageSig = -1;
  node->CmpSize = 0x0A0B0C0D;
  node->ReadOnlyAttr = true;
  node->PackedSize = 0x7F;
  list.Append(std::move(node));
  StoreStream(list, 2, file_);
  const Bytes expected =
      Bytes("\xE8\x03\x00\x00", 4) + "\x08" + "/dir/A.T" + Bytes("\x44\x33\x22\x11", 4) +
      Bytes("\xFF\xFF\xFF\xFF", 4) + Bytes("\x04\x03\x02\x01", 4) + Bytes("\x0D\x0C\x0B\x0A", 4) +
      Bytes("\x07\x06\x05\x00", 4) + Bytes("\x09\x08\x00\x00", 4) + Bytes("\x00\x01\x00\x05", 4) +
      Bytes("\x7F\x00\x00\x00", 4) + Bytes("\x00\x00\xFF\xFF", 4);
  const Bytes written = TempDir::Read(file_);
  EXPECT_EQ(written.size(), 45u + 4u);
  EXPECT_EQ(written, expected);
}

TEST_F(CatalogueFileTest, EveryFieldButOnDiskSurvivesTheRoundTrip) {
  FSortListT list;
  auto gif = Rec("/p/pic.gif", 4'294'967'295ll, 12, {160000, 86399});  // beyond 32 bits
  gif->SetImageSig(-77);
  gif->ArchiveAttr = true;
  gif->DelFlag = true;
  list.Append(std::move(gif));
  auto member = Rec("/p/a.zip>>sub/m.txt", 100, -5);
  member->Member = true;
  member->PackedSize = 60;
  list.Append(std::move(member));
  StoreStream(list, 2, file_);

  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded, 2, file_));
  ASSERT_EQ(loaded.Count(), 2);
  const FNodeT* m = loaded.Nth(0);
  EXPECT_EQ(m->FullName, "/p/a.zip>>sub/m.txt");
  EXPECT_EQ(m->Crc, -5);
  EXPECT_EQ(m->PackedSize, 60);
  EXPECT_EQ(m->DiskSize, 100);
  const FNodeT* g = loaded.Nth(1);
  EXPECT_EQ(g->DiskSize, 4'294'967'295ll);  // not -1: it would pass for a separator
  EXPECT_EQ(g->CmpSize, 1);
  EXPECT_EQ(g->ImageSig, -77);
  EXPECT_EQ(g->Crc, 12);
  EXPECT_EQ(g->Stamp, (TimeStamp{160000, 86399}));
  EXPECT_EQ(g->Kind, kKindGif);
  EXPECT_TRUE(g->ArchiveAttr);
  EXPECT_FALSE(g->ReadOnlyAttr);
  EXPECT_TRUE(g->DelFlag);
  EXPECT_FALSE(g->OnDisk);  // a loaded record has not been seen yet
}

TEST_F(CatalogueFileTest, ANameThatWouldReadBackAsAnotherRecordIsLeftOut) {
  // A stored name is a member's when the part before its first ">>" names a ZIP file.
  auto member = [](const std::string& path, const char* archive) {
    auto node = Rec(path);
    node->Member = true;
    if (archive != nullptr) node->Archive = ArchiveRef::Make({archive, 100, 0});
    return node;
  };
  FSortListT list;
  list.Append(Rec("/d/w.zip>>m"));                 // would come back as a member: out
  list.Append(Rec("/d/a>>b"));                     // a plain file still: in
  list.Append(member("/d/w.zip>>m", "/d/w.zip"));  // in
  list.Append(member("/d/x.zip>>y/v.zip>>m", "/d/x.zip>>y/v.zip"));  // would split wrongly: out
  list.Append(member("/d/u.zip>>n", nullptr));  // read from the file before: in
  FSortListT loaded;
  int32_t status = 0;
  ASSERT_TRUE(DecodeCatalogue(EncodeCatalogue(list), loaded, status));
  std::vector<std::string> names;
  for (int i = 0; i < loaded.Count(); ++i) {
    names.push_back(loaded.Nth(i)->FullName +
                    (loaded.Nth(i)->IsArchiveMember() ? " member" : " plain"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"/d/a>>b plain", "/d/w.zip>>m member",
                                             "/d/u.zip>>n member"}));
}

TEST_F(CatalogueFileTest, SizesBeyond32BitsUseTheWideRecord) {
  FSortListT list;
  list.Append(Rec("/dir/B.T", 5'000'000'000ll));
  const Bytes bytes = EncodeCatalogue(list);
  // A narrow record with this 8-byte path takes 45 bytes; three sizes that grow by 4 bytes each
  // make 57. The type code rises from 1000 to 1001 (0x3E9), which tells the reader which widths to
  // use.
  ASSERT_EQ(bytes.size(), 57u + 4u);  // three sizes of 8 bytes instead of 4
  EXPECT_EQ(bytes.substr(0, 4), Bytes("\xE9\x03\x00\x00", 4));
  FSortListT loaded;
  int32_t status = 0;
  ASSERT_TRUE(DecodeCatalogue(bytes, loaded, status));
  EXPECT_EQ(loaded.Nth(0)->DiskSize, 5'000'000'000ll);
  EXPECT_EQ(loaded.Nth(0)->CmpSize, 5'000'000'000ll);
}

TEST_F(CatalogueFileTest, RecordsAreWrittenInPathOrderAndLongPathsLeftOut) {
  FSortListT list;
  // The path length is stored in one byte, so 255 is the longest path a record can hold and this
  // one is a single byte over.
  const std::string longPath = "/" + std::string(255, 'x');  // 256 bytes
  for (const std::string& path : {std::string("/d/b"), longPath, std::string("/d/A"),
                                  std::string("/d/a"), std::string("/d/C")}) {
    list.Append(Rec(path));
  }
  // Positions count from 0, so this removes "/d/C", the last of the five. Four records stay in the
  // list and three of them can be stored.
  list.DelNode(4);
  StoreStream(list, 2, file_);
  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded, 2, file_));
  // Path order puts letters before case: "A" and "a" stand together ahead of "b", with the capital
  // first.
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"/d/A", "/d/a", "/d/b"}));
  EXPECT_EQ(list.Count(), 4);  // the long path stays in this run's list
}

TEST_F(CatalogueFileTest, RewritingAnUnchangedCatalogueGivesTheSameBytes) {
  const std::string a = dir_.Write("t/a.txt", "alpha");
  const std::string b = dir_.Write("t/B.txt", "beta");
  Settings.CatalogueFile.Assign(file_);
  auto scan = [&](FSortListT& list, bool merge) {
    for (const auto& path : {b, a}) {
      platform::DirEntry entry;
      int32_t status = 0;
      ASSERT_TRUE(platform::StatPath(path, entry, status));
      entry.name = std::filesystem::path(path).filename().string();
      list.InsertionSort(FNodeT::FromEntry(dir_.Path("t"), entry, -1, 0), merge);
    }
  };
  {
    FSortListT list;
    scan(list, false);
    SortAndPruneUnique(list, 2, kMethodSignature);
  }
  const Bytes first = TempDir::Read(file_);
  ASSERT_GT(first.size(), 4u);
  {
    FSortListT list;
    ASSERT_TRUE(LoadStream(list, 2, file_));
    scan(list, true);
    SortAndPruneUnique(list, 2, kMethodSignature);
  }
  EXPECT_EQ(TempDir::Read(file_), first);
}

TEST_F(CatalogueFileTest, DamagedFilesAreRejectedAndLeaveTheCatalogueEmpty) {
  FSortListT good;
  good.Append(Rec("/d/one"));
  good.Append(Rec("/d/two"));
  const Bytes valid = EncodeCatalogue(good);
  Bytes badKind = valid;
  badKind[5 + 6 + 27] = 9;  // Kind of the first record (path "/d/one", 6 bytes)
  const struct {
    const char* what;
    Bytes bytes;
    int32_t status;
  } cases[] = {
      {"type code 999", Bytes("\xE7\x03\x00\x00", 4) + valid.substr(4),
       stream_status::kUnknownType},
      {"no end marker", valid.substr(0, valid.size() - 4), stream_status::kReadPastEnd},
      {"cut inside a record", valid.substr(0, 50), stream_status::kReadPastEnd},
      {"empty file", Bytes(), stream_status::kReadPastEnd},
      {"kind out of range", badKind, stream_status::kBadRecord},
  };
  for (const auto& c : cases) {
    WriteAll(file_, c.bytes);
    screen_.errors.clear();
    LastStatus = 0;
    FSortListT list;
    EXPECT_FALSE(LoadStream(list, 2, file_)) << c.what;
    EXPECT_EQ(LastStatus, c.status) << c.what;
    EXPECT_EQ(list.Count(), 0) << c.what;
    ASSERT_EQ(screen_.errors.size(), 1u) << c.what;
    EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueReadWriteFailed)) << c.what;
  }
}

// A catalogue of several megabytes, read in pieces: records of every path length fall
// across the seams between pieces.
TEST_F(CatalogueFileTest, ALargeCatalogueIsReadWholeAcrossItsPieces) {
  FSortListT list;
  for (int i = 0; i < 30000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/d/%06d", i);
    auto node = Rec(name + std::string(static_cast<size_t>(i % 200), 'x'), i, i * 7);
    if (i % 1000 == 999) node->DiskSize = 5'000'000'000ll + i;  // now and then a wide record
    list.Append(std::move(node));
  }
  const Bytes valid = EncodeCatalogue(list);
  ASSERT_GT(valid.size(), 3u << 20);
  WriteAll(file_, valid);
  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded, 2, file_));
  EXPECT_TRUE(loaded.KnownInPathOrder());
  EXPECT_EQ(EncodeCatalogue(loaded), valid);

  // Cut short in a later piece: rejected as a whole.
  WriteAll(file_, valid.substr(0, (5u << 19) + 3));
  screen_.errors.clear();
  FSortListT cut;
  EXPECT_FALSE(LoadStream(cut, 2, file_));
  EXPECT_EQ(LastStatus, stream_status::kReadPastEnd);
  EXPECT_EQ(cut.Count(), 0);
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueReadWriteFailed));
}

TEST_F(CatalogueFileTest, AFileThatCannotBeReadIsReported) {
  WriteAll(file_, RecordsAsGiven({"/d/a"}));
  platform::IoFaults faults;
  faults.readErrno = EIO;
  platform::ScopedIoFaults broken(faults);
  FSortListT list;
  EXPECT_FALSE(LoadStream(list, 2, file_));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_GT(LastStatus, stream_status::kIoBase);
  EXPECT_LT(LastStatus, stream_status::kReadPastEnd);
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueNotOpened));
}

// A first run has no catalogue yet, so the load returns false as it does for a damaged file, but
// without a report.
TEST_F(CatalogueFileTest, AMissingFileIsSilentlyNoCatalogue) {
  FSortListT list;
  EXPECT_FALSE(LoadStream(list, 2, file_));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(CatalogueFileTest, ModesDecideReadingAndWriting) {
  WriteAll(file_, "not a catalogue");
  FSortListT list;
  EXPECT_TRUE(LoadStream(list, 0, file_));  // mode 0 reads nothing
  EXPECT_TRUE(screen_.errors.empty());
  list.Append(Rec("/d/x"));
  StoreStream(list, 0, file_);
  StoreStream(list, 1, file_);
  EXPECT_EQ(TempDir::Read(file_), "not a catalogue");
}

TEST_F(CatalogueFileTest, ReadOnlyModeNeverChangesTheFile) {
  FSortListT stored;
  for (const char* path : {"/d/a", "/d/b", "/d/c"}) stored.Append(Rec(path, 5, 1));
  StoreStream(stored, 2, file_);
  const Bytes before = TempDir::Read(file_);

  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 1, file_));
  list.Nth(0)->OnDisk = true;  // only one file still there
  SortAndPruneUnique(list, 1, kMethodSignature);
  EXPECT_EQ(TempDir::Read(file_), before);
}

TEST_F(CatalogueFileTest, SettingsGiveModeAndName) {
  Settings.CatalogueFile.Assign(file_);
  Settings.CatalogueMode = 2;
  FSortListT list;
  list.Append(Rec("/d/x"));
  // Without a mode and a name, both calls take them from Settings.
  StoreStream(list);
  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded));
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"/d/x"}));
}

TEST_F(CatalogueFileTest, AFailedWriteKeepsTheOldFile) {
  FSortListT old;
  old.Append(Rec("/d/old"));
  StoreStream(old, 2, file_);
  const Bytes before = TempDir::Read(file_);

  FSortListT list;
  for (int i = 0; i < 50; ++i) list.Append(Rec("/d/new" + std::to_string(i)));
  {
    platform::IoFaults faults;
    faults.writeFailAfterBytes = 100;
    platform::ScopedIoFaults scoped(faults);
    StoreStream(list, 2, file_);
  }
  EXPECT_EQ(TempDir::Read(file_), before);
  EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));
  EXPECT_EQ(LastStatus / 10000, 1);  // 10000 + the system's code
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueReadWriteFailed));
}

TEST_F(CatalogueFileTest, AFileThatCannotBeCreatedIsReported) {
  FSortListT list;
  StoreStream(list, 2, dir_.Path("no/such/dir/GEMELLIX.STM"));
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueNotCreated));
  EXPECT_NE(LastStatus, 0);
}

// What stands in the catalogue file's place that is not the user's catalogue is reported
// (text 204) and stays as it was; the run itself goes on, with an empty stored catalogue.
TEST_F(CatalogueFileTest, ASaveNeverReplacesWhatIsNotTheUsersCatalogue) {
  struct Case {
    const char* what;
    std::function<void(const std::string& file, const std::string& dir)> plant;
    bool asSomeoneElse = false;
    bool loads = false;  // the load reads it as a catalogue
  };
  const Case cases[] = {
      {"a file that is no catalogue",
       [](const std::string& file, const std::string&) { WriteAll(file, "my notes"); }},
      {"a read-only catalogue",
       [](const std::string& file, const std::string&) {
         WriteAll(file, RecordsAsGiven({"/d/a"}));
         chmod(file.c_str(), 0444);
       },
       false, true},
      {"a link planted by another user",
       [](const std::string& file, const std::string& dir) {
         WriteAll(dir + "/victim", RecordsAsGiven({"/d/a"}));
         ASSERT_EQ(symlink("victim", file.c_str()), 0);
       },
       true, true},
      {"a link to a device",
       [](const std::string& file, const std::string&) {
         ASSERT_EQ(symlink("/dev/null", file.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& file,
                    const std::string&) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"a directory", [](const std::string& file,
                         const std::string&) { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = dir.Path("GEMELLIX.STM");
    c.plant(file, dir.Root());
    WriteAll(dir.Path("GEMELLIX.STM.tmp"), "the user's own");
    struct stat before;
    ASSERT_EQ(lstat(file.c_str(), &before), 0);
    const bool plainBefore = S_ISREG(before.st_mode);
    const std::string bytes = plainBefore ? TempDir::Read(file) : "";
    screen_.errors.clear();

    platform::IoFaults faults;
    if (c.asSomeoneElse) faults.effectiveUid = static_cast<int64_t>(geteuid()) + 1000;
    platform::ScopedIoFaults install(faults);
    FSortListT list;
    EXPECT_EQ(LoadStream(list, 2, file), c.loads);
    const size_t loadReports = screen_.errors.size();
    list.Append(Rec("/d/new"));
    StoreStream(list, 2, file);

    ASSERT_EQ(screen_.errors.size(), loadReports + 1);
    EXPECT_EQ(screen_.errors.back().first, GetMsg(kMsgCatalogueNotCreated));
    struct stat after;
    ASSERT_EQ(lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (plainBefore) {
      EXPECT_EQ(TempDir::Read(file), bytes);
    }
    EXPECT_EQ(TempDir::Read(dir.Path("GEMELLIX.STM.tmp")), "the user's own");
    if (S_ISLNK(before.st_mode) && c.asSomeoneElse) {
      EXPECT_EQ(TempDir::Read(dir.Path("victim")), RecordsAsGiven({"/d/a"}));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}),
              c.asSomeoneElse ? 3 : 2)
        << "no new file left beside it";
  }
}

TEST_F(CatalogueFileTest, AFolderThatTakesNoNewFileGetsTheCatalogueRewrittenAndAReport) {
  WriteAll(file_, RecordsAsGiven({"/d/old"}));
  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 2, file_));
  list.Append(Rec("/d/new"));
  platform::IoFaults faults;
  faults.failCreateOwnFile = true;
  {
    platform::ScopedIoFaults install(faults);
    StoreStream(list, 2, file_);
  }
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_EQ(screen_.errors[0].first, GetMsg(kMsgCatalogueNotCreated));
  FSortListT again;
  ASSERT_TRUE(LoadStream(again, 2, file_));
  EXPECT_EQ(Names(again), (std::vector<std::string>{"/d/new", "/d/old"}));
}

TEST_F(CatalogueFileTest, AFileOutOfPathOrderIsSortedOnLoading) {
  FSortListT list;
  list.Append(Rec("/d/c"));
  list.Append(Rec("/d/a"));
  WriteAll(file_, EncodeCatalogue(list));  // written in list order, as another writer might
  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded, 2, file_));
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"/d/a", "/d/c"}));
  // A merging InsertionSort needs a list in path order, so this insertion checks that loading
  // really left it ready for one.
  loaded.InsertionSort(Rec("/d/b"), true);
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"/d/a", "/d/b", "/d/c"}));
}

TEST_F(CatalogueFileTest, DecodingTellsWhetherTheListIsInPathOrder) {
  // DecodeCatalogue adds to what the list already holds. Order therefore depends on the stored
  // records and also on the join: "/e/x" followed by "/d/a" is out of order although the stored
  // part is sorted.
  struct Case {
    const char* what;
    std::vector<std::string> before;  // already in the list, in path order
    std::vector<std::string> stored;
    bool inPathOrder;
  };
  const std::vector<Case> cases = {
      {"stored in path order", {}, {"/d/a", "/d/B", "/d/c"}, true},
      {"stored in byte order, which is not path order", {}, {"/d/B", "/d/a"}, false},
      {"out of order at the end", {}, {"/d/a", "/d/c", "/d/b"}, false},
      {"after records that come before", {"/a/x", "/b/y"}, {"/d/a", "/d/b"}, true},
      {"after a record that comes later", {"/e/x"}, {"/d/a", "/d/b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FSortListT list;
    for (const std::string& path : c.before) list.InsertionSort(Rec(path), true);
    // Starts at -1 so that the 0 expected below must have been set by the decoder.
    int32_t status = -1;
    ASSERT_TRUE(DecodeCatalogue(RecordsAsGiven(c.stored), list, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list.KnownInPathOrder(), c.inPathOrder);
    EXPECT_EQ(list.Count(), static_cast<int>(c.before.size() + c.stored.size()));
  }
}

TEST_F(CatalogueFileTest, ADamagedTailKeepsTheRecordsBeforeItAndTheirOrder) {
  Bytes bytes = RecordsAsGiven({"/d/a", "/d/b"});
  // Each record takes 41 bytes, 86 with the end marker. Removing 10 takes the marker and the last
  // 6 bytes of the second record.
  bytes.resize(bytes.size() - 10);  // the second record cut short, no end marker
  FSortListT list;
  int32_t status = 0;
  EXPECT_FALSE(DecodeCatalogue(bytes, list, status));
  EXPECT_EQ(status, stream_status::kReadPastEnd);
  // Unlike LoadStream, which empties the list on damage, DecodeCatalogue leaves the complete
  // records in it, so callers must check the result.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/a"}));
  list.InsertionSort(Rec("/d/0"), true);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/d/0", "/d/a"}));
}

TEST_F(CatalogueFileTest, ALoadedCatalogueMergesAScanInPathOrder) {
  WriteAll(file_, RecordsAsGiven({"/d/a", "/d/c", "/d/e"}));
  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 2, file_));
  for (const char* path : {"/d/f", "/d/b", "/d/c", "/d/0"}) list.InsertionSort(Rec(path), true);
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"/d/0", "/d/a", "/d/b", "/d/c", "/d/e", "/d/f"}));
}

// Gives 0 if the file is absent. A save through a new file changes the number, whereas a rewrite
// in place does not.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(CatalogueFileTest, AnUnchangedCatalogueIsNotWrittenAgain) {
  const Bytes stored = RecordsAsGiven({"/d/a", "/d/b"});
  WriteAll(file_, stored);
  const ino_t before = InodeOf(file_);
  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 2, file_));
  list.InsertionSort(Rec("/" + std::string(300, 'x')), true);  // too long to be stored
  StoreStream(list, 2, file_);
  EXPECT_EQ(InodeOf(file_), before);  // a new file would have replaced it
  EXPECT_EQ(TempDir::Read(file_), stored);
  EXPECT_EQ(LastStatus, 0);
}

TEST_F(CatalogueFileTest, ACatalogueIsWrittenAgainWhenListOrFileChanged) {
  struct Case {
    const char* what;
    std::function<void(FSortListT& list, const std::string& file)> between;
    std::vector<std::string> expected;
    Bytes tail = "";  // stored after the end marker
  };
  const auto nothing = [](FSortListT&, const std::string&) {};
  const std::vector<Case> cases = {
      {"a record added",
       [](FSortListT& list, const std::string&) { list.InsertionSort(Rec("/d/c"), true); },
       {"/d/a", "/d/b", "/d/c"}},
      {"a record removed", [](FSortListT& list, const std::string&) { list.DelNode(0); }, {"/d/b"}},
      {"a signature found",
       [](FSortListT& list, const std::string&) { list.Nth(1)->SetCrc(77); },
       {"/d/a", "/d/b"}},
      {"the file overwritten by another run",
       [](FSortListT&, const std::string& file) { WriteAll(file, RecordsAsGiven({"/d/x"})); },
       {"/d/a", "/d/b"}},
      {"the file cut short since",
       [](FSortListT&, const std::string& file) { WriteAll(file, "\xE8\x03"); },
       {"/d/a", "/d/b"}},
      {"the file removed",
       [](FSortListT&, const std::string& file) { std::filesystem::remove(file); },
       {"/d/a", "/d/b"}},
      {"the last record removed",
       [](FSortListT& list, const std::string&) { list.DelNode(1); },
       {"/d/a"}},
      {"bytes after the end marker", nothing, {"/d/a", "/d/b"}, "left over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file_, RecordsAsGiven({"/d/a", "/d/b"}) + c.tail);
    FSortListT list;
    ASSERT_TRUE(LoadStream(list, 2, file_));
    c.between(list, file_);
    StoreStream(list, 2, file_);
    EXPECT_EQ(LastStatus, 0);
    EXPECT_EQ(TempDir::Read(file_), EncodeCatalogue(list));
    FSortListT again;
    ASSERT_TRUE(LoadStream(again, 2, file_));
    EXPECT_EQ(Names(again), c.expected);
  }
}

TEST_F(CatalogueFileTest, TheLoadedCatalogueDoesNotStandForAnotherFile) {
  WriteAll(file_, RecordsAsGiven({"/d/a"}));
  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 2, file_));
  const std::string other = dir_.Path("OTHER.STM");
  StoreStream(list, 2, other);
  EXPECT_EQ(TempDir::Read(other), TempDir::Read(file_));
}

}  // namespace
