// Tests of the deletion rules: the protected-file questions, deleting files and members, pruning records.
#include "catalog/remove/deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "catalog/group/grouping.h"
#include "catalog/records/catalogue_file.h"
#include "catalog/records/fsort_list_fixture.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/walk/mask_list.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"

namespace {

// Settings, LastStatus and the two seams are global state, so each test starts from default
// settings and leaves none of its own seams behind. Without the resets in TearDown a fake
// installed by one test would still answer in the next one.
class DeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  void TearDown() override {
    SetDefaults(Settings);
    SetMemberDeletion(nullptr);
    SetArchiveBitReader(nullptr);
  }
  ScratchDir dir_;
};

// Each row gives the two protection bits of a file, the two switches that allow a question, and
// the answers to hand out. A question is due when its bit is set and its switch is on, the archive
// bit coming first. For "both, yes and no" both are asked and the No to the second refuses the
// deletion; a No or Cancel to the first ends it there.
TEST_F(DeletionTest, ProtectedFilesAskInOrderAndOnlyYesDeletes) {
  const Answer Y = Answer::Yes, N = Answer::No, C = Answer::Cancel;
  const struct {
    const char* what;
    bool archive, readOnly, askArchive, askReadOnly;
    std::deque<Answer> answers;
    bool deletable;
    std::vector<int> asked;  // message numbers of the questions, in order
  } cases[] = {
      {"plain file", false, false, true, true, {}, true, {}},
      {"archive bit, yes", true, false, true, true, {Y}, true, {kMsgArchiveBitQuestion}},
      {"archive bit, no", true, false, true, true, {N}, false, {kMsgArchiveBitQuestion}},
      {"archive bit, cancel", true, false, true, true, {C}, false, {kMsgArchiveBitQuestion}},
      {"read-only, yes", false, true, true, true, {Y}, true, {kMsgReadOnlyQuestion}},
      {"read-only, question off", false, true, true, false, {}, true, {}},
      {"archive question off", true, true, false, true, {Y}, true, {kMsgReadOnlyQuestion}},
      {"both, yes and yes",
       true,
       true,
       true,
       true,
       {Y, Y},
       true,
       {kMsgArchiveBitQuestion, kMsgReadOnlyQuestion}},
      {"both, yes and no",
       true,
       true,
       true,
       true,
       {Y, N},
       false,
       {kMsgArchiveBitQuestion, kMsgReadOnlyQuestion}},
      {"both, no skips the second", true, true, true, true, {N}, false, {kMsgArchiveBitQuestion}},
  };
  for (const auto& c : cases) {
    FSortListT list;
    // The extra record puts the file under test at position 2, slot 1. FileIsDeletable counts from
    // 1, so reading the 2 as a slot index would run past the end.
    list.Append(Rec("/d/other"));
    auto node = Rec("/d/file");
    node->ArchiveAttr = c.archive;
    node->ReadOnlyAttr = c.readOnly;
    list.Append(std::move(node));
    ScriptedQuestions questions(c.answers);
    EXPECT_EQ(FileIsDeletable(list, 2, c.askArchive, c.askReadOnly), c.deletable) << c.what;
    std::vector<int> asked;
    for (const auto& q : questions.asked) {
      // Texts are turned back into message numbers so that one comparison checks both which
      // questions came and their order. Any other text becomes 0, which matches no expected entry.
      asked.push_back(q.text == GetMsg(kMsgArchiveBitQuestion) ? kMsgArchiveBitQuestion
                      : q.text == GetMsg(kMsgReadOnlyQuestion) ? kMsgReadOnlyQuestion
                                                               : 0);
      EXPECT_EQ(q.title, GetMsg(kMsgProtectedTitle)) << c.what;
      EXPECT_EQ(q.helpTopic, q.text == GetMsg(kMsgArchiveBitQuestion) ? 302 : 303) << c.what;
      EXPECT_LE(q.timeoutSeconds, 0) << c.what;  // the user must answer
      EXPECT_FALSE(q.defaultYes) << c.what;
    }
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

// What the archive-bit seam answers, and what it was asked.
platform::ArchiveBit diskArchiveBit = platform::ArchiveBit::NotKept;
std::vector<std::string> archiveBitReads;
// A plain function has no state of its own, so the answer and the log are kept beside it and each
// case must set both anew. It reports status 0 even with NotKept: a disk without the bit is an
// answer, not an error.
platform::ArchiveBit FakeArchiveBit(const std::string& path, int32_t& status) {
  archiveBitReads.push_back(path);
  status = 0;
  return diskArchiveBit;
}

// The bit on disk overrides the recorded one and is written back to the record. In the first row
// the record says clear and the disk says Set, so the question comes and ArchiveAttr ends true; in
// the second the disk says Clear, so no question comes and ArchiveAttr ends false. NotKept leaves
// the record to decide.
TEST_F(DeletionTest, TheArchiveBitIsReadFromTheDiskJustBeforeItsQuestion) {
  using platform::ArchiveBit;
  const struct {
    const char* what;
    const char* path;
    bool recorded, askArchive;
    ArchiveBit disk;
    bool asked, read, recordedAfter;
  } cases[] = {
      {"set on a FAT disk, clear when scanned", "/fat/file", false, true, ArchiveBit::Set, true,
       true, true},
      {"cleared by a backup since the scan", "/fat/file", true, true, ArchiveBit::Clear, false,
       true, false},
      {"no such bit here: the record decides", "/ext4/file", true, true, ArchiveBit::NotKept, true,
       true, true},
      {"nor set in the record", "/ext4/file", false, true, ArchiveBit::NotKept, false, true, false},
      {"question off: nothing read", "/fat/file", false, false, ArchiveBit::Set, false, false,
       false},
      {"an archive member is no file to read", "/fat/a.zip>>m", true, true, ArchiveBit::Clear, true,
       false, true},
  };
  SetArchiveBitReader(FakeArchiveBit);
  for (const auto& c : cases) {
    FSortListT list;
    auto node = Rec(c.path);
    node->ArchiveAttr = c.recorded;
    node->Member = IsMemberName(c.path);
    list.Append(std::move(node));
    diskArchiveBit = c.disk;
    archiveBitReads.clear();
    // One scripted No is enough because the read-only question is switched off by the last
    // argument below. A question asked therefore means a refusal, and the expected result is
    // simply the opposite of c.asked.
    ScriptedQuestions questions({Answer::No});
    EXPECT_EQ(FileIsDeletable(list, 1, c.askArchive, false), !c.asked) << c.what;
    EXPECT_EQ(questions.asked.size(), c.asked ? 1u : 0u) << c.what;
    EXPECT_EQ(archiveBitReads,
              c.read ? std::vector<std::string>{c.path} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(list.Nth(0)->ArchiveAttr, c.recordedAfter) << c.what;
  }
  SetArchiveBitReader(nullptr);
}

// The short form of FileIsDeletable takes its switches from Settings. No ScriptedQuestions object
// exists here, so the first call falls back to the default answer. Positions 2 and 0 are the two
// just outside a list of one record, and both give false instead of a failed access.
TEST_F(DeletionTest, SettingsChooseTheQuestionsAndNoAnswererMeansNo) {
  FSortListT list;
  auto node = Rec("/d/file");
  node->ReadOnlyAttr = true;
  list.Append(std::move(node));
  EXPECT_FALSE(FileIsDeletable(list, 1));  // nobody to ask: the default, No
  Settings.AskReadOnly = 0;                // switch O
  EXPECT_TRUE(FileIsDeletable(list, 1));
  EXPECT_FALSE(FileIsDeletable(list, 2));  // no record there
  EXPECT_FALSE(FileIsDeletable(list, 0));
}

TEST_F(DeletionTest, DeleteCataloguedRemovesTheFile) {
  const std::string plain = dir_.Write("plain.txt", "x");
  EXPECT_EQ(DeleteCatalogued(*Rec(plain)), 0);
  EXPECT_FALSE(std::filesystem::exists(plain));

  const std::string readOnly = dir_.Write("ro.txt", "x");
  // Removing a name needs write permission on its folder, not on the file, so mode 0444 does not
  // stop it. The question in FileIsDeletable is what protects such a file, and it must be asked
  // before DeleteCatalogued is called.
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(DeleteCatalogued(*Rec(readOnly)), 0);  // the mode does not guard it
  EXPECT_FALSE(std::filesystem::exists(readOnly));

  // A file that is already gone gives status 2, so the caller can tell it from a deletion that
  // took place.
  EXPECT_EQ(DeleteCatalogued(*Rec(dir_.Path("missing.txt"))), 2);
}

TEST_F(DeletionTest, OnlyAListedMemberGoesToTheArchiverAndAPlainNameWithTheMarkIsAFile) {
  static std::string seen;
  // The seam notes which name reached it and reports success without touching the disk, so a file
  // that disappears in this test was removed by the file system path.
  SetMemberDeletion([](const FNodeT& member) -> int32_t {
    seen = member.FullName;
    return 0;
  });
  // A real file whose name happens to hold the member mark is a file like any other.
  const std::string lookalike = dir_.Write("pack.zip>>a.txt", "x");
  EXPECT_EQ(DeleteCatalogued(*Rec(lookalike)), 0);
  EXPECT_EQ(seen, "");
  EXPECT_FALSE(std::filesystem::exists(lookalike));

  // A member is never handed to the file system, whatever lies at its name.
  const std::string atMemberName = dir_.Write("b.zip>>a.txt", "x");
  auto member = Rec(atMemberName);
  member->Member = true;
  EXPECT_EQ(DeleteCatalogued(*member), 0);
  EXPECT_EQ(seen, atMemberName);
  EXPECT_TRUE(std::filesystem::exists(atMemberName));
}

TEST_F(DeletionTest, PruneByDelFlgAndPurgeRemoveTheirRecords) {
  FSortListT list;
  for (const char* path : {"/a", "/b", "/c", "/d"}) list.Append(Rec(path));
  // Nth counts slots from 0, so these are /b and /d.
  list.Nth(1)->DelFlag = true;
  list.Nth(3)->DelFlag = true;
  CountingBusy busy;
  PruneByDelFlg(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/a", "/c"}));
  // Four records were in the list, so the busy indicator must move at least once for each, kept or
  // removed.
  EXPECT_GE(busy.ticks, 4);

  // Just /a is marked as missing; /c survives because its record still has OnDisk set.
  list.Nth(0)->OnDisk = false;
  PurgeNotFoundOnDisk(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/c"}));
}

// Sorted, the list is /a /b /c /d; DelNode takes the first and the purge takes /c, leaving /b /d.
// Unsorted it is /d /a /c /b, which leaves /a /b. That result happens to be in path order, yet
// KnownInPathOrder must stay false: it tells what the list has established, not what a look at the
// names would show.
TEST_F(DeletionTest, PurgeKeepsTheOrderOfTheSurvivorsAndWhatIsKnownOfIt) {
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "in path order" : "in list order");
    FSortListT list;
    for (const char* path : {"/d", "/a", "/c", "/b"}) list.Append(Rec(path));
    if (sorted) list.SortByPath();
    for (int i = 0; i < list.Count(); ++i) list.Nth(i)->OnDisk = list.Nth(i)->FullName != "/c";
    list.DelNode(0);
    PurgeNotFoundOnDisk(list);
    EXPECT_EQ(Names(list), sorted ? (std::vector<std::string>{"/b", "/d"})
                                  : (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(list.KnownInPathOrder(), sorted);
  }
}

// What the catalogue holds after a run over one tree is lost in a run over another: the
// stored catalogue describes the last search.
TEST_F(DeletionTest, ARunOverAnotherTreePurgesTheFirstTreesRecords) {
  dir_.Write("one/a.txt", "aaa");
  dir_.Write("one/b.txt", "bbb");
  dir_.Write("two/c.txt", "ccc");
  const std::string catalogue = dir_.Path("GEMELLIX.STM");
  const TMaskList masks = MasksFromSettings(Settings);
  {
    FSortListT list;
    TScanRun run(list, masks, false);
    Scan(run, dir_.Path("one"));
    ASSERT_EQ(list.Count(), 2);
    PurgeNotFoundOnDisk(list);
    StoreStream(list, 2, catalogue);
  }
  FSortListT list;
  ASSERT_TRUE(LoadStream(list, 2, catalogue));
  ASSERT_EQ(list.Count(), 2);
  // The last argument is true here, where the list already holds loaded records, and false above,
  // where the scan starts from an empty list.
  TScanRun run(list, masks, true);
  Scan(run, dir_.Path("two"));
  // The files under "one" still exist. Their records go because this scan did not meet them, so
  // the purge must follow the scan and not a mere check of the paths.
  PurgeNotFoundOnDisk(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{dir_.Path("two/c.txt")}));
}

}  // namespace
