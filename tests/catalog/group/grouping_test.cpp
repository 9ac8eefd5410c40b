// Tests of duplicate grouping: the prune walk, the sort orders, and the whole reduction by method and mode.
#include "catalog/group/grouping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "catalog/records/catalogue_file.h"
#include "catalog/records/fsort_list_fixture.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/crc_forge.h"
#include "catalog/sign/record_fixture.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"

namespace {

using Sizes64 = std::vector<int64_t>;
constexpr int64_t kSep = -1;  // how a separator shows in Sizes()

class GroupingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    Settings.CatalogueFile.Assign(dir_.Path("GEMELLIX.STM"));
  }
  void TearDown() override { SetDefaults(Settings); }

  // Records /g/f<i> with the given sizes and signatures (the same index in both).
  static void Fill(FSortListT& list, const Sizes64& sizes, const std::vector<int32_t>& sigs = {}) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const int32_t sig = i < sigs.size() ? sigs[i] : static_cast<int32_t>(sizes[i]);
      list.Append(Rec("/g/f" + std::to_string(i), sizes[i], sig));
    }
  }

  ScratchDir dir_;
};

TEST_F(GroupingTest, PruneLeavesOnlyRunsOfEqualRecords) {
  const struct {
    Sizes64 in;
    bool separators;
    Sizes64 out;
    int dupes;
  } cases[] = {
      {{}, true, {}, 0},
      {{5}, true, {}, 0},
      {{5, 5}, true, {5, 5}, 1},
      {{5, 6}, true, {}, 0},
      {{1, 1, 3}, false, {1, 1}, 1},
      {{1, 2, 2}, true, {2, 2}, 1},
      {{1, 2, 3}, true, {}, 0},
      {{1, 1, 2, 2, 2}, true, {1, 1, kSep, 2, 2, 2}, 3},
      {{1, 1, 2, 2, 2}, false, {1, 1, 2, 2, 2}, 3},
      // A single record after the last group leaves a separator at the end.
      {{1, 1, 2}, true, {1, 1, kSep}, 1},
      {{1, 1, 2, 3, 3}, true, {1, 1, kSep, 3, 3}, 2},
      {{0, 1, 1, 2, 4, 4, 4, 9}, true, {1, 1, kSep, 4, 4, 4, kSep}, 3},
  };
  for (const auto& c : cases) {
    FSortListT list;
    Fill(list, c.in);
    Prune(list, SameSize, c.separators);
    EXPECT_EQ(Sizes(list), c.out) << ::testing::PrintToString(c.in) << " sep " << c.separators;
    EXPECT_EQ(list.GetTotalDupes(), c.dupes) << ::testing::PrintToString(c.in);
  }
}

// After deletions: records are given by size, kSep for a separator, kGone for an emptied slot.
TEST_F(GroupingTest, TidyGroupsDropsLoneRecordsAndSpareSeparators) {
  constexpr int64_t kGone = -99;
  const struct {
    Sizes64 in;
    Sizes64 out;
    int dupes;
    std::vector<int> positions;
  } cases[] = {
      {{}, {}, 0, {}},
      {{5, 5}, {5, 5}, 1, {0, 1}},
      {{5, kGone}, {}, 0, {-1, -1}},
      // A group reduced to one file goes with its separator, before or after it.
      {{5, kGone, kSep, 6, 6}, {6, 6}, 1, {-1, -1, -1, 0, 1}},
      {{5, 5, kSep, kGone, 6}, {5, 5}, 1, {0, 1, -1, -1, -1}},
      {{5, 5, kSep, 6, kGone, kSep, 7, 7, 7},
       {5, 5, kSep, 7, 7, 7},
       3,
       {0, 1, -1, -1, -1, -1, 3, 4, 5}},
      // Separators left between nothing, or at either end, go too.
      {{kSep, 5, 5, kSep, kSep, 6, 6, kSep}, {5, 5, kSep, 6, 6}, 2, {-1, 0, 1, -1, -1, 3, 4, -1}},
      {{kGone, kGone, kSep, kGone}, {}, 0, {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    FSortListT list;
    for (size_t i = 0; i < c.in.size(); ++i) {
      if (c.in[i] == kSep) list.Append(FNodeT::MakeSeparator());
      else if (c.in[i] == kGone) list.Append(nullptr);
      else list.Append(Rec("/g/f" + std::to_string(i), c.in[i]));
    }
    const std::vector<int> positions = TidyGroups(list);
    EXPECT_EQ(Sizes(list), c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(list.GetTotalDupes(), c.dupes) << ::testing::PrintToString(c.in);
    EXPECT_EQ(positions, c.positions) << ::testing::PrintToString(c.in);
  }
}

TEST_F(GroupingTest, SignatureMethodGivesLargerGroupsFirstWithSeparators) {
  FSortListT list;
  // Listed out of order: the sorts decide.
  Fill(list, {30, 10, 20, 30, 10, 30}, {7, 3, 9, 7, 3, 7});
  SortAndPruneUnique(list, 0, kMethodSignature);
  EXPECT_EQ(Sizes(list), (Sizes64{30, 30, 30, kSep, 10, 10}));
  EXPECT_EQ(list.GetTotalDupes(), 3);
  // Inside a group the order is by path.
  EXPECT_EQ(list.Nth(0)->FullName, "/g/f0");
  EXPECT_EQ(list.Nth(2)->FullName, "/g/f5");
}

TEST_F(GroupingTest, SignatureMethodEdgeCases) {
  const struct {
    const char* what;
    Sizes64 sizes;
    std::vector<int32_t> sigs;
    Sizes64 out;
  } cases[] = {
      {"equal sizes, different content", {10, 10}, {1, 2}, {}},
      {"two equal files stay", {10, 10}, {4, 4}, {10, 10}},
      {"one record", {10}, {4}, {}},
      {"no records", {}, {}, {}},
      {"sizes 1, 1, 3", {1, 1, 3}, {5, 5, 5}, {1, 1}},
      // Where two size groups meet, an equal signature does not make duplicates.
      {"equal signature across sizes", {20, 20, 10, 10}, {1, 2, 2, 3}, {}},
      // A signature that could not be computed joins no group.
      {"unknown signatures", {10, 10, 10}, {-1, -1, 8}, {}},
  };
  for (const auto& c : cases) {
    FSortListT list;
    Fill(list, c.sizes, c.sigs);
    SortAndPruneUnique(list, 0, kMethodSignature);
    EXPECT_EQ(Sizes(list), c.out) << c.what;
  }
}

TEST_F(GroupingTest, SignatureMethodReadsTheFilesOfEqualSize) {
  const std::string a = dir_.Write("t/a.txt", "same text");
  const std::string b = dir_.Write("t/sub/b.txt", "same text");
  const std::string c = dir_.Write("t/c.txt", "else text");  // same size, other content
  const std::string d = dir_.Write("t/d.txt", "unique size");
  FSortListT list;
  for (const auto& path : {d, c, b, a}) {
    list.Append(Rec(path, static_cast<int64_t>(std::filesystem::file_size(path))));
  }
  RecordingProgress progress;
  SortAndPruneUnique(list, 0, kMethodSignature);
  EXPECT_EQ(Names(list), (std::vector<std::string>{a, b}));
  EXPECT_EQ(list.GetTotalDupes(), 1);
  EXPECT_EQ(progress.clears, 1);  // the last progress text is wiped
  EXPECT_EQ(list.FindFileInList(d).found, nullptr);
}

TEST_F(GroupingTest, AFileThatCannotBeReadIsNoDuplicate) {
  const std::string a = dir_.Write("a.txt", "xyz");
  FSortListT list;
  list.Append(Rec(a, 3));
  list.Append(Rec(dir_.Path("gone1.txt"), 3));
  list.Append(Rec(dir_.Path("gone2.txt"), 3));
  ScriptedQuestions questions;  // every failure: go on (the default)
  SortAndPruneUnique(list, 0, kMethodSignature);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(questions.asked.size(), 2u);
}

TEST_F(GroupingTest, SignatureMethodSetsTheBusyTitlesInOrder) {
  CountingBusy busy;
  FSortListT list;
  Fill(list, {5, 5});
  SortAndPruneUnique(list, 0, kMethodSignature);
  EXPECT_EQ(busy.hides, 1);
  EXPECT_EQ(busy.titles,
            (std::vector<std::string>{GetMsg(kMsgSorting), GetMsg(kMsgGrouping),
                                      GetMsg(kMsgSorting), GetMsg(kMsgComputingSignatures),
                                      GetMsg(kMsgSorting), GetMsg(kMsgGrouping)}));
}

TEST_F(GroupingTest, NameMethodGroupsEqualNamesInAnyCaseAndDirectory) {
  FSortListT list;
  for (const char* path : {"/x/README.TXT", "/a/notes", "/m/other.txt", "/b/readme.txt",
                           "/c/Readme.Txt", "/d/notes", "/e/single"}) {
    list.Append(Rec(path, 1));
  }
  SortAndPruneUnique(list, 0, kMethodFileName);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/a/notes", "/d/notes", "<sep>", "/b/readme.txt",
                                                   "/c/Readme.Txt", "/x/README.TXT", "<sep>"}));
  EXPECT_EQ(list.GetTotalDupes(), 3);
}

TEST_F(GroupingTest, SizeMethodGroupsEqualSizesWithSeparators) {
  FSortListT list;
  Fill(list, {7, 3, 7, 3, 5}, {1, 2, 3, 4, 5});  // signatures do not matter here
  SortAndPruneUnique(list, 0, kMethodFileSize);
  EXPECT_EQ(Sizes(list), (Sizes64{3, 3, kSep, 7, 7}));
  EXPECT_EQ(list.GetTotalDupes(), 2);
}

TEST_F(GroupingTest, UnknownMethodLeavesTheListAlone) {
  FSortListT list;
  Fill(list, {3, 1, 2});
  SortAndPruneUnique(list, 0, 7);
  EXPECT_EQ(Sizes(list), (Sizes64{3, 1, 2}));
}

TEST_F(GroupingTest, CatalogueModesDecidePurgeAndWriting) {
  const struct {
    int mode;
    bool purged;
    bool written;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
  for (const auto& c : cases) {
    std::filesystem::remove(Settings.CatalogueFile.Str());
    FSortListT list;
    Fill(list, {4, 4, 9});
    list.Nth(0)->OnDisk = false;  // catalogued, not seen by this scan
    SortAndPruneUnique(list, c.mode, kMethodSignature);
    EXPECT_EQ(Sizes(list), (c.purged ? Sizes64{} : Sizes64{4, 4})) << "mode " << c.mode;
    EXPECT_EQ(std::filesystem::exists(Settings.CatalogueFile.Str()), c.written) << c.mode;
  }
  // Mode 2 writes every record the scan saw, before the single ones are pruned away.
  FSortListT stored;
  ASSERT_TRUE(LoadStream(stored, 2, Settings.CatalogueFile.Str()));
  EXPECT_EQ(Names(stored), (std::vector<std::string>{"/g/f1", "/g/f2"}));
}

TEST_F(GroupingTest, TheSizeMethodComparesGifsByTheirSizeOnDiskAsScannedOrLoaded) {
  // GIFs of one compared size (1) and two sizes on disk, a member GIF among them.
  std::vector<std::unique_ptr<FNodeT>> records;
  records.push_back(Rec("/g/small.gif", 5'000, 1));
  records.push_back(Rec("/g/large.gif", 5'000'000, 1));
  records.push_back(Rec("/g/other.gif", 5'000'000, 2));
  records.push_back(Rec("/g/a.zip>>m.gif", 5'000, 3));
  records.back()->Member = true;
  records.push_back(Rec("/g/single.gif", 7, 4));
  for (const bool fromFile : {false, true}) {
    FSortListT list;
    for (const auto& r : records) list.Append(std::make_unique<FNodeT>(*r));
    ASSERT_EQ(list.Nth(0)->CmpSize, 1);
    if (fromFile) {
      const std::string bytes = EncodeCatalogue(list);
      list.ClearList();
      int32_t status = 0;
      ASSERT_TRUE(DecodeCatalogue(bytes, list, status));
      ASSERT_EQ(list.Count(), 5);
    }
    SortAndPruneUnique(list, 0, kMethodFileSize);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"/g/a.zip>>m.gif", "/g/small.gif", "<sep>",
                                                     "/g/large.gif", "/g/other.gif"}))
        << (fromFile ? "loaded" : "scanned");
  }
}

TEST_F(GroupingTest, FinalOrderComparesSizeDownSignatureUpThenPath) {
  auto big = Rec("/z", 20, 5);
  auto smallLowSig = Rec("/y", 10, -3);
  auto smallHighSig = Rec("/a", 10, 8);
  auto smallHighSigB = Rec("/b", 10, 8);
  EXPECT_LT(CompareFinalOrder(*big, *smallLowSig), 0);
  EXPECT_LT(CompareFinalOrder(*smallLowSig, *smallHighSig), 0);
  EXPECT_LT(CompareFinalOrder(*smallHighSig, *smallHighSigB), 0);
  EXPECT_EQ(CompareFinalOrder(*smallHighSig, *smallHighSig), 0);
  EXPECT_LT(CompareBySize(*smallLowSig, *big), 0);
  EXPECT_LT(CompareByPath(*Rec("/a/B"), *Rec("/a/c")), 0);  // case ignored
  EXPECT_LT(CompareByFileName(*Rec("/z/apple"), *Rec("/a/Banana")), 0);
}

// The grouping passes work on compact keys; on any catalogue, in scan or in path order,
// they must give what sorting with the compare functions and pruning with the
// predicates gives.
TEST_F(GroupingTest, MethodsAgreeWithTheComparesAndPredicates) {
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    // Every third round many sizes, most of them once or twice.
    const bool manySizes = round % 3 == 2;
    const int count = static_cast<int>(random() % (manySizes ? 600 : 60));
    std::vector<std::unique_ptr<FNodeT>> records;
    for (int i = 0; i < count; ++i) {
      const int64_t sizes[] = {0, 1, 2, 7, 4'294'967'295ll, 5'000'000'000ll, 1ll << 40};
      const int32_t sigs[] = {-1, 0, 1, -5, 7, 2'000'000'000, -2'000'000'000};
      const char* names[] = {"a.txt", "A.TXT", "b.gif", "c", "B.GIF"};
      const int64_t size =
          manySizes ? static_cast<int64_t>(random() % 400) * 4097 : sizes[random() % 7];
      auto node = Rec("/r/d" + std::to_string(random() % 4) + "/" + names[random() % 5] +
                          std::to_string(i % 3),
                      size, sigs[random() % 7]);
      if (node->Kind == kKindGif) node->SetImageSig(sigs[random() % 7]);
      // Now and then -1 is a computed CRC (0xFFFFFFFF), not a missing one.
      if (node->Crc == -1 && random() % 2 == 0) node->SetCrc(-1);
      records.push_back(std::move(node));
    }
    // Every other round the catalogue comes in path order, as a stored one does.
    auto copyInto = [&](FSortListT& list) {
      for (const auto& r : records) list.Append(std::make_unique<FNodeT>(*r));
      if (round % 2 == 1) list.SortByPath();
    };

    FSortListT bySignature;
    copyInto(bySignature);
    SortAndPruneUnique(bySignature, 0, kMethodSignature);
    FSortListT expected;
    copyInto(expected);
    expected.Sort(CompareBySize);
    Prune(expected, SameSize, false);
    for (int i = 0; i < expected.Count(); ++i) {
      if (!expected.Nth(i)->HasSignature()) expected.DelNode(i);
    }
    expected.KPack();
    expected.Sort(CompareFinalOrder);
    Prune(expected, SameSizeAndSig, true);
    EXPECT_EQ(Names(bySignature), Names(expected)) << "round " << round;
    EXPECT_EQ(bySignature.GetTotalDupes(), expected.GetTotalDupes()) << "round " << round;

    FSortListT bySize;
    copyInto(bySize);
    SortAndPruneUnique(bySize, 0, kMethodFileSize);
    FSortListT expectedSize;
    copyInto(expectedSize);
    expectedSize.Sort(CompareByDiskSize);
    Prune(expectedSize, SameDiskSize, true);
    EXPECT_EQ(Names(bySize), Names(expectedSize)) << "round " << round;

    FSortListT byName;
    copyInto(byName);
    SortAndPruneUnique(byName, 0, kMethodFileName);
    FSortListT expectedName;
    copyInto(expectedName);
    expectedName.Sort(CompareByFileName);
    Prune(expectedName, SameName, true);
    EXPECT_EQ(Names(byName), Names(expectedName)) << "round " << round;
  }
}

}  // namespace

namespace {

// Names and directories that meet where the sorts cut texts into words: prefixes of one
// another, equal ignoring case, beyond the 64 characters a name is compared by, empty.
std::unique_ptr<FNodeT> BoundaryRecord(std::mt19937& random, size_t nameCount) {
  static const std::string kNames[] = {"abcdefgh",
                                       "abcdefg",
                                       "ABCDEFG",
                                       "abcdefgH",
                                       "abcdefghijklmn",
                                       "ABCDEFGHIJKLMNO",
                                       "abcdefghijklmnop",
                                       "",
                                       std::string(64, 'x') + "1",
                                       std::string(64, 'X') + "2",
                                       std::string(63, 'x'),
                                       "a",
                                       "A",
                                       "b"};
  static const std::string kDirs[] = {"/r/deep/deeper/deepest/a",       "/r/deep/deeper/deepest/A",
                                      "/r/deep/deeper/deepest/ab",      "/r/deep/deeper/deepest/aB",
                                      "/r/deep/deeper/deepest/abcdefg", "/R/deep/deeper/deepest/a",
                                      "/r/deep/deeper/deepest/abcdefG", "/r/deep/deeper/deepest",
                                      "/r/deep/deeper/deepestabcdefgh"};
  static const int64_t kSizes[] = {0, 1, 7, 4'294'967'296ll, 4'294'967'297ll, 5'000'000'000ll};
  const std::string& dir = kDirs[random() % std::size(kDirs)];
  const std::string& name = kNames[random() % std::min(nameCount, std::size(kNames))];
  return Rec(dir + "/" + name, kSizes[random() % std::size(kSizes)],
             static_cast<int32_t>(random() % 3));
}

// Each method's result on a list, against sorting with the compare functions and pruning
// with the predicates.
void ExpectMethodsAgree(const std::vector<std::unique_ptr<FNodeT>>& records, bool pathOrder,
                        const std::string& what) {
  auto copyInto = [&](FSortListT& list) {
    for (const auto& r : records) list.Append(std::make_unique<FNodeT>(*r));
    if (pathOrder) list.SortByPath();
  };
  const struct {
    int method;
    NodeCompare compare;
    SamePredicate same;
  } methods[] = {{kMethodFileName, CompareByFileName, SameName},
                 {kMethodFileSize, CompareByDiskSize, SameDiskSize}};
  for (const auto& m : methods) {
    FSortListT grouped;
    copyInto(grouped);
    SortAndPruneUnique(grouped, 0, m.method);
    FSortListT expected;
    copyInto(expected);
    expected.Sort(m.compare);
    Prune(expected, m.same, true);
    EXPECT_EQ(Names(grouped), Names(expected)) << what << " method " << m.method;
    EXPECT_EQ(grouped.GetTotalDupes(), expected.GetTotalDupes()) << what << " method " << m.method;
  }
  FSortListT byPath;
  copyInto(byPath);
  byPath.SortByPath();
  FSortListT expectedPath;
  copyInto(expectedPath);
  expectedPath.Sort(CompareByPath);
  EXPECT_EQ(Names(byPath), Names(expectedPath)) << what;
}

TEST_F(GroupingTest, MethodsAgreeWhereTextsMeetAtWordBoundaries) {
  std::mt19937 random(5);
  // Small lists, lists large enough to be read in list order, and one whose runs of equal
  // names are long enough for the radix sort.
  const struct {
    int rounds;
    size_t records;
    size_t names;
  } sizes[] = {{40, 12, 14}, {10, 400, 14}, {1, 6000, 2}};
  for (const auto& s : sizes) {
    for (int round = 0; round < s.rounds; ++round) {
      std::vector<std::unique_ptr<FNodeT>> records;
      const size_t count = s.records / 2 + random() % s.records;
      for (size_t i = 0; i < count; ++i) records.push_back(BoundaryRecord(random, s.names));
      const std::string what = std::to_string(count) + " records, round " + std::to_string(round);
      ExpectMethodsAgree(records, round % 2 == 1, what);
    }
  }
}

// A name a word long and one a character longer, listed so that the shorter one comes
// first: the longer names still form their own group.
TEST_F(GroupingTest, NamesThatArePrefixesOfOthersGroupApart) {
  FSortListT list;
  for (const char* path : {"/b/abcdefg", "/a/abcdefgh", "/d/abcdefgh", "/c/abcdefg",
                           "/e/abcdefghijklmn", "/f/abcdefghijklmno", "/g/ABCDEFGHIJKLMNO"}) {
    list.Append(Rec(path, 1));
  }
  SortAndPruneUnique(list, 0, kMethodFileName);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/b/abcdefg", "/c/abcdefg", "<sep>",
                                                   "/a/abcdefgh", "/d/abcdefgh", "<sep>",
                                                   "/f/abcdefghijklmno", "/g/ABCDEFGHIJKLMNO"}));
  EXPECT_EQ(list.GetTotalDupes(), 3);
}

}  // namespace

namespace {

// 0xFFFFFFFF is also the "not computed" mark: files with that CRC must group like others,
// whether signed in this run or loaded from a catalogue file that could not keep it.
TEST_F(GroupingTest, FilesWhoseCrcIsAllOnesFormAGroupAlsoAfterASaveAndReload) {
  const std::string allOnes = WithTail("all ones", SolveTail("all ones", 0xFFFFFFFFu));
  ASSERT_EQ(Crc32(allOnes), 0xFFFFFFFFu);
  const std::string other = "all one5" + std::string(4, 'x');  // same size, other CRC
  ASSERT_EQ(other.size(), allOnes.size());
  const std::vector<std::string> paths = {
      dir_.Write("a/copy1", allOnes), dir_.Write("b/copy2", allOnes), dir_.Write("c/other", other)};
  const auto scanned = [&](FSortListT& list) {
    for (const std::string& path : paths) {
      auto node = ScannedRecord(path);
      node->Crc = -1;  // as the scan leaves it
      node->HasCrc = false;
      list.Append(std::move(node));
    }
  };
  // The odd one out sorts last: the list ends with a separator, as grouping leaves it.
  const std::vector<std::string> group = {paths[0], paths[1], "<sep>"};

  FSortListT first;
  scanned(first);
  SortAndPruneUnique(first, 2, kMethodSignature);  // signs all, stores the catalogue
  EXPECT_EQ(Names(first), group);
  ASSERT_EQ(first.Count(), 3);
  EXPECT_TRUE(first.Nth(0)->HasCrc);
  EXPECT_EQ(first.Nth(0)->Crc, -1);
  EXPECT_EQ(first.GetTotalDupes(), 1);

  // The next run: the stored records come back without a signature and are signed again.
  FSortListT second;
  ASSERT_TRUE(LoadStream(second, 2, Settings.CatalogueFile.Str()));
  ASSERT_EQ(second.Count(), 3);
  for (int i = 0; i < second.Count(); ++i) second.Nth(i)->OnDisk = true;
  ASSERT_NE(second.FindFileInList(paths[0]).found, nullptr);
  EXPECT_FALSE(second.FindFileInList(paths[0]).found->HasCrc);
  SortAndPruneUnique(second, 1, kMethodSignature);
  EXPECT_EQ(Names(second), group);
}

}  // namespace
