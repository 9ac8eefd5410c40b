// Tests of the catalogue list: slots and positions, getters, bisection, merging a scan, clearing.
#include "catalog/records/fsort_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "catalog/records/fsort_list_fixture.h"
#include "msg/status.h"

namespace {

using Strings = std::vector<std::string>;

class FSortListTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }

  // A list of records in the given order.
  static void Fill(FSortListT& list, const Strings& paths) {
    for (const auto& path : paths) list.Append(Rec(path));
  }
  // A list as the catalogue file leaves it: in path order, nothing seen on disk yet.
  static void Loaded(FSortListT& list, const Strings& paths) {
    for (const auto& path : paths) {
      auto node = Rec(path, 10, 1000);
      node->OnDisk = false;
      list.Append(std::move(node));
    }
  }
};

TEST_F(FSortListTest, DelNodeEmptiesTheSlotAndKPackClosesTheGaps) {
  FSortListT list;
  Fill(list, {"/a", "/b", "/c", "/d", "/e"});
  list.DelNode(3);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Nth(3), nullptr);
  list.DelNode(3);  // an empty slot: nothing happens
  list.DelNode(1);
  list.DelNode(-1);
  list.DelNode(5);
  EXPECT_EQ(Names(list), (Strings{"/a", "<empty>", "/c", "<empty>", "/e"}));

  CountingBusy busy;
  list.KPack();
  EXPECT_EQ(Names(list), (Strings{"/a", "/c", "/e"}));
  EXPECT_EQ(busy.ticks, 5);  // once per slot visited
}

TEST_F(FSortListTest, NthOutsideTheListGivesNothing) {
  FSortListT list;
  EXPECT_EQ(list.Nth(0), nullptr);
  Fill(list, {"/a"});
  EXPECT_NE(list.Nth(0), nullptr);
  EXPECT_EQ(list.Nth(1), nullptr);
  EXPECT_EQ(list.Nth(-1), nullptr);
}

TEST_F(FSortListTest, PlacingAndReplacing) {
  FSortListT list;
  Fill(list, {"/a", "/c"});
  list.PlaceAfter(Rec("/b"), 0);
  list.PlaceAfter(Rec("/d"), 2);  // after the last: appended
  list.PlaceBefore(Rec("/0"), 0);
  EXPECT_EQ(Names(list), (Strings{"/0", "/a", "/b", "/c", "/d"}));
  list.Replace(Rec("/x"), 2);
  EXPECT_EQ(Names(list), (Strings{"/0", "/a", "/x", "/c", "/d"}));
}

TEST_F(FSortListTest, ScreenGettersCountFromOne) {
  FSortListT list;
  list.Append(Rec("/a.txt", 11, 123));
  auto gif = Rec("/b.gif", 5000, 77);
  gif->ImageSig = 55;
  list.Append(std::move(gif));
  list.Append(nullptr);

  EXPECT_EQ(list.GetNthName(1), "/a.txt");
  EXPECT_EQ(list.GetNthSize(1), 11);
  EXPECT_EQ(list.GetNthCRC(1), 123);
  EXPECT_EQ(list.GetNthCRC(2), 55);  // a GIF's signature is its ImageSig
  EXPECT_EQ(list.GetNthSize(2), 1);
  EXPECT_EQ(list.ItemString(2), (std::pair<std::string, int64_t>{"/b.gif", 1}));
  for (int n : {0, 3, 4, -2}) {
    EXPECT_EQ(list.GetNthName(n), "") << n;
    EXPECT_EQ(list.GetNthSize(n), 0) << n;
    EXPECT_EQ(list.GetNthCRC(n), 0) << n;
  }
}

TEST_F(FSortListTest, FindFileInListBisectsByExactPath) {
  FSortListT list;
  EXPECT_EQ(list.FindFileInList("/a").found, nullptr);
  EXPECT_EQ(list.FindFileInList("/a").probe, nullptr);
  EXPECT_EQ(list.FindFileInList("/a").position, -1);

  Loaded(list, {"/d/A.TXT", "/d/a.txt", "/d/c", "/d/e"});
  const FindResult hit = list.FindFileInList("/d/a.txt");
  ASSERT_NE(hit.found, nullptr);
  EXPECT_EQ(hit.found->FullName, "/d/a.txt");  // not its twin in upper case
  EXPECT_EQ(hit.comparison, kFindEqual);
  EXPECT_EQ(list.FindFileInList("/d/A.TXT").found->FullName, "/d/A.TXT");

  const FindResult miss = list.FindFileInList("/d/D");
  EXPECT_EQ(miss.found, nullptr);
  ASSERT_NE(miss.probe, nullptr);
  // The miss ends next to where the name belongs: after /d/c or before /d/e.
  EXPECT_TRUE((miss.probe->FullName == "/d/c" && miss.comparison == kFindGreater) ||
              (miss.probe->FullName == "/d/e" && miss.comparison == kFindSmaller));
  EXPECT_EQ(list.FindFileInList("/d/A.txt").found, nullptr);
}

TEST_F(FSortListTest, WithoutMergeScannedRecordsKeepScanOrder) {
  FSortListT list;
  for (const char* path : {"/z", "/a", "/m"}) list.InsertionSort(Rec(path), false);
  EXPECT_EQ(Names(list), (Strings{"/z", "/a", "/m"}));
}

TEST_F(FSortListTest, MergePlacesNewFilesInPathOrder) {
  FSortListT list;
  Loaded(list, {"/d/A", "/d/C", "/d/E"});
  list.InsertionSort(Rec("/d/D"), true);
  list.InsertionSort(Rec("/d/B"), true);
  list.InsertionSort(Rec("/d/0"), true);
  list.InsertionSort(Rec("/d/F"), true);
  EXPECT_EQ(Names(list), (Strings{"/d/0", "/d/A", "/d/B", "/d/C", "/d/D", "/d/E", "/d/F"}));
  EXPECT_TRUE(list.Nth(2)->OnDisk);
  EXPECT_FALSE(list.Nth(1)->OnDisk);  // not seen by this scan
  // The merged list is in the order bisection needs.
  EXPECT_NE(list.FindFileInList("/d/D").found, nullptr);
}

TEST_F(FSortListTest, APlainFileAndAMemberOfOnePathAreTwoFilesInAMerge) {
  // The plain file "/d/w.zip>>m" and member m of /d/w.zip, scanned in either order, into a
  // catalogue that holds the member already or nothing of the path.
  for (const bool memberFirst : {false, true}) {
    for (const bool memberCatalogued : {false, true}) {
      FSortListT list;
      if (memberCatalogued) {
        Loaded(list, {"/d/a", "/d/w.zip>>m", "/d/z"});
        list.Nth(1)->Member = true;
      } else {
        Loaded(list, {"/d/a", "/d/z"});
      }
      auto plain = Rec("/d/w.zip>>m");
      auto member = Rec("/d/w.zip>>m");
      member->Member = true;
      if (memberFirst) std::swap(plain, member);
      list.InsertionSort(std::move(plain), true);
      list.InsertionSort(std::move(member), true);
      ASSERT_EQ(list.Count(), 4) << memberFirst << memberCatalogued;
      EXPECT_NE(list.Nth(1)->Member, list.Nth(2)->Member) << memberFirst << memberCatalogued;
      EXPECT_TRUE(list.Nth(1)->OnDisk && list.Nth(2)->OnDisk) << memberFirst << memberCatalogued;
    }
  }
}

TEST_F(FSortListTest, MergeIntoAnEmptyCatalogueSortsTheScan) {
  FSortListT list;
  for (const char* path : {"/m", "/A", "/b", "/a"}) list.InsertionSort(Rec(path), true);
  EXPECT_EQ(Names(list), (Strings{"/A", "/a", "/b", "/m"}));
}

TEST_F(FSortListTest, MergeKeepsTheStoredRecordOnlyWhenTheFileIsUnchanged) {
  const TimeStamp stamp{150000, 3600};
  const struct {
    const char* what;
    TimeStamp stamp;
    int64_t size;
    int64_t packed;
    bool keepsStored;
  } cases[] = {
      {"unchanged", stamp, 10, 0, true},
      {"stamp changed", {150000, 3602}, 10, 0, false},
      {"date changed", {150001, 3600}, 10, 0, false},
      {"size changed, time kept", stamp, 11, 0, false},
      {"packed size changed", stamp, 10, 4, false},
  };
  for (const auto& c : cases) {
    FSortListT list;
    auto stored = Rec("/d/f.txt", 10, 4711, stamp);
    stored->OnDisk = false;
    const FNodeT* storedAddress = stored.get();
    list.Append(std::move(stored));

    auto scanned = Rec("/d/f.txt", c.size, -1, c.stamp);
    scanned->PackedSize = c.packed;
    list.InsertionSort(std::move(scanned), true);

    ASSERT_EQ(list.Count(), 1) << c.what;
    const FNodeT* kept = list.Nth(0);
    EXPECT_TRUE(kept->OnDisk) << c.what;
    EXPECT_EQ(kept == storedAddress, c.keepsStored) << c.what;
    EXPECT_EQ(kept->Crc, c.keepsStored ? 4711 : -1) << c.what;
    EXPECT_EQ(kept->DiskSize, c.size) << c.what;
  }
}

// The check a scan makes before building a record judges a plain file as the merge does.
TEST_F(FSortListTest, MarkFoundUnchangedAgreesWithTheMerge) {
  const TimeStamp stamp{150000, 3600};
  const struct {
    const char* what;
    const char* path;
    TimeStamp stamp;
    int64_t size;
    bool member;
    bool unchanged;
  } cases[] = {
      {"unchanged", "/d/f.txt", stamp, 10, false, true},
      {"stamp changed", "/d/f.txt", {150000, 3602}, 10, false, false},
      {"size changed, time kept", "/d/f.txt", stamp, 11, false, false},
      {"catalogued as a member", "/d/f.txt", stamp, 10, true, false},
      {"other case", "/d/F.TXT", stamp, 10, false, false},
      {"not catalogued", "/d/g.txt", stamp, 10, false, false},
  };
  for (const auto& c : cases) {
    FSortListT list;
    Loaded(list, {"/d/a", "/d/f.txt", "/d/z"});
    FNodeT* stored = list.Nth(1);
    stored->Stamp = stamp;
    stored->Member = c.member;
    EXPECT_EQ(list.MarkFoundUnchanged(c.path, c.size, c.stamp), c.unchanged) << c.what;
    EXPECT_EQ(stored->OnDisk, c.unchanged) << c.what;
    EXPECT_EQ(Names(list), (Strings{"/d/a", "/d/f.txt", "/d/z"})) << c.what;
  }
}

TEST_F(FSortListTest, NamesDifferingInCaseAreTwoFiles) {
  FSortListT list;
  Loaded(list, {"/d/A.TXT"});
  list.InsertionSort(Rec("/d/a.txt"), true);
  EXPECT_EQ(Names(list), (Strings{"/d/A.TXT", "/d/a.txt"}));
  EXPECT_FALSE(list.Nth(0)->OnDisk);  // the upper-case file was not seen
  EXPECT_EQ(list.Nth(0)->Crc, 1000);
  EXPECT_TRUE(list.Nth(1)->OnDisk);
}

TEST_F(FSortListTest, AFileReachedTwiceInOneScanIsCataloguedOnce) {
  FSortListT list;
  Loaded(list, {"/d/a"});
  list.InsertionSort(Rec("/d/new"), true);
  list.InsertionSort(Rec("/d/new"), true);
  list.InsertionSort(Rec("/d/a"), true);
  list.InsertionSort(Rec("/d/a"), true);
  EXPECT_EQ(Names(list), (Strings{"/d/a", "/d/new"}));
}

// A file the scan finds unchanged is settled as it arrives, also once the catalogue's
// slots have moved since the merge began.
TEST_F(FSortListTest, MergeSettlesUnchangedFilesAsTheSlotsMove) {
  FSortListT list;
  Loaded(list, {"/d/a", "/d/b", "/d/c"});
  const FNodeT* b = list.Nth(1);
  const FNodeT* c = list.Nth(2);
  list.InsertionSort(Rec("/d/b", 10), true);
  list.DelNode(0);
  list.KPack();
  list.InsertionSort(Rec("/d/c", 10), true);
  list.InsertionSort(Rec("/d/0", 10), true);
  EXPECT_EQ(Names(list), (Strings{"/d/0", "/d/b", "/d/c"}));
  EXPECT_EQ(list.Nth(1), b);
  EXPECT_EQ(list.Nth(2), c);
  for (const FNodeT* kept : {b, c}) {
    EXPECT_TRUE(kept->OnDisk);
    EXPECT_EQ(kept->Crc, 1000);  // the stored signature
  }
}

TEST_F(FSortListTest, MergeAfterReadingTheListGoesOnCorrectly) {
  FSortListT list;
  Loaded(list, {"/b", "/d"});
  list.InsertionSort(Rec("/c"), true);
  EXPECT_EQ(list.Nth(1)->FullName, "/c");  // reading settles the merge so far
  list.InsertionSort(Rec("/a"), true);
  list.InsertionSort(Rec("/d"), true);
  EXPECT_EQ(Names(list), (Strings{"/a", "/b", "/c", "/d"}));
  EXPECT_TRUE(list.Nth(3)->OnDisk);
}

TEST_F(FSortListTest, SortPutsEmptySlotsLast) {
  FSortListT list;
  Fill(list, {"/c", "/a", "/b"});
  list.DelNode(0);
  list.Sort(CompareByPath);
  EXPECT_EQ(Names(list), (Strings{"/a", "/b", "<empty>"}));
}

TEST_F(FSortListTest, ClearListDrawsAShrinkingBar) {
  RecordingProgress progress;
  CountingBusy busy;
  FSortListT list;
  for (int i = 0; i < 450; ++i) list.Append(Rec("/f" + std::to_string(i)));
  list.ClearList();
  EXPECT_EQ(list.Count(), 0);
  // At records 0, 200 and 400 of 450: 80, 250/450 and 50/450 of 80 cells, rounded.
  EXPECT_EQ(progress.bars, (std::vector<int>{80, 44, 9}));
  EXPECT_EQ(busy.ticks, 3);

  progress.bars.clear();
  list.ClearList();  // empty: draws nothing
  EXPECT_TRUE(progress.bars.empty());
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FSortListTest, PrintAllWritesCrcAndNamePerSlot) {
  FSortListT list;
  list.Append(Rec("/a b.txt", 1, 42));
  list.Append(Rec("/c", 1, -1));
  std::ostringstream out;
  list.PrintAll(out);
  EXPECT_EQ(out.str(), "42 /a b.txt\n-1 /c\n");
}

TEST_F(FSortListTest, SetSortStoresKeyAndMode) {
  FSortListT list;
  list.SetSort(3, 1);
  EXPECT_EQ(list.SortKey(), 3);
  EXPECT_EQ(list.SortMode(), 1);
  EXPECT_EQ(list.GetTotalDupes(), 0);
}

}  // namespace

namespace {

TEST(FSortListPathOrderTest, SortByPathAgreesWithThePathCompare) {
  const std::vector<std::string> paths = {
      "/a/b/x",
      "/a/b.txt",
      "/a/B.txt",
      "/a/b.TXT",
      "/a/b",
      "/a/bb",
      "/a/b/",
      "/A",
      "/a",
      "/home/user/projects/x1",
      "/home/user/projects/X1",
      "/home/user/projects/x10",
      "/home/user/projects/x1/y",
      "/home/user/projects/x",
      "/z\xC3\xA9",
      "/z\xC3\x89",
      "/ze",
      "/zE",
      "/",
  };
  FSortListT bySort;
  FSortListT byPath;
  for (size_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[(i * 7 + round) % paths.size()];
      bySort.Append(Rec(path + std::to_string(round)));
      byPath.Append(Rec(path + std::to_string(round)));
    }
  }
  byPath.DelNode(4);
  bySort.DelNode(4);
  bySort.Sort(CompareByPath);
  byPath.SortByPath();
  EXPECT_EQ(Names(byPath), Names(bySort));
  EXPECT_EQ(Names(byPath).back(), "<empty>");
}

TEST(FSortListPathOrderTest, SortingOnThreadsGivesTheOrderOfOneThread) {
  // Enough records for three parts of the list sorted apart and then merged, in an order
  // far from path order: names that differ only in case, only in length, or past a
  // separator, in folders of their own and shared.
  const std::vector<std::string> stems = {"/a/b", "/a/B",   "/a/b/x",     "/a/b.",      "/A/bb",
                                          "/a-b", "/a/b/X", "/z\xC3\xA9", "/z\xC3\x89", "/ze/"};
  constexpr size_t kRecords = 3 * (size_t{1} << 15) + 123;
  auto fill = [&](FSortListT& list) {
    for (size_t i = 0; i < kRecords; ++i) {
      const size_t scrambled = (i * 7919) % kRecords;
      list.Append(Rec(stems[scrambled % stems.size()] + std::to_string(scrambled / 7),
                      static_cast<int64_t>(scrambled)));
    }
  };
  FSortListT one;
  fill(one);
  one.SortByPath(1);
  for (const unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    FSortListT list;
    fill(list);
    list.SortByPath(threads);
    EXPECT_TRUE(list.KnownInPathOrder());
    EXPECT_EQ(Names(list), Names(one));
    EXPECT_EQ(Sizes(list), Sizes(one));  // every record came through, with its own path
  }
}

}  // namespace

namespace {

// A two-word key whose low word is zero for the first records and only then varies, so
// the sort learns of the low word late; records skipped by their size.
SortKeyValue SizeThenCrc(const FNodeT& node) {
  return {static_cast<uint64_t>(node.CmpSize),
          static_cast<uint64_t>(static_cast<uint32_t>(node.Crc))};
}
bool SizeSeven(const FNodeT& node) { return node.CmpSize == 7; }

TEST(RecordOrderTest, KeyWordsThenPathWithEqualKeysMarked) {
  std::vector<std::unique_ptr<FNodeT>> records;
  const struct {
    const char* path;
    int64_t size;
    int32_t crc;
  } rows[] = {{"/d/b", 2, 0}, {"/d/a", 2, 0}, {"/d/c", 1, 0}, {"/e/x", 7, 5},
              {"/d/e", 2, 9}, {"/D/a", 2, 9}, {"/d/f", 1, 0}, {"/d/A", 2, 0}};
  for (const auto& row : rows) records.push_back(Rec(row.path, row.size, row.crc));
  for (const bool listOrder : {false, true}) {
    RecordOrder order;
    order.key = SizeThenCrc;
    order.skip = SizeSeven;
    order.tiesInListOrder = listOrder;
    const SortedRecords sorted = RecordOrderOf(records, order);
    std::vector<std::string> paths;
    for (const FNodeT* node : sorted.records) paths.push_back(node->FullName);
    const std::vector<std::string> expected =
        listOrder ? Strings{"/d/c", "/d/f", "/d/b", "/d/a", "/d/A", "/d/e", "/D/a"}
                  : Strings{"/d/c", "/d/f", "/d/A", "/d/a", "/d/b", "/D/a", "/d/e"};
    EXPECT_EQ(paths, expected) << "list order " << listOrder;
    EXPECT_EQ(sorted.sameAsPrevious,
              (std::vector<bool>{false, true, false, true, true, false, true}));
    ASSERT_EQ(sorted.positions.size(), 7u);
    EXPECT_EQ(records[sorted.positions[0]]->FullName, "/d/c");
    EXPECT_EQ(records[sorted.positions[6]].get(), sorted.records[6]);
  }
}

}  // namespace

namespace {

// Large enough that the first runs are spread into their buckets in place and the buckets
// then sorted through the buffer: every way the sort can take must agree with the
// comparisons, by path (with and without an empty slot) and by a key, then path.
TEST(RecordOrderTest, LargeListsAgreeWithTheComparisons) {
  constexpr int kRecords = 150000;
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  const auto makePath = [&](int i) {
    std::string path = "/data/" + std::to_string(next() % 40) + (next() % 2 ? "/Set/" : "/set/");
    const size_t length = 1 + next() % 20;
    for (size_t c = 0; c < length; ++c) path += "aAbBzZ09._/"[next() % 11];
    return path + std::to_string(i % 50000);
  };
  const auto sizeThenCrcThenPath = [](const FNodeT& a, const FNodeT& b) {
    if (a.CmpSize != b.CmpSize) return a.CmpSize < b.CmpSize ? -1 : 1;
    if (a.Crc != b.Crc) return static_cast<uint32_t>(a.Crc) < static_cast<uint32_t>(b.Crc) ? -1 : 1;
    return CompareByPath(a, b);
  };
  for (const int round : {0, 1, 2}) {
    const bool byKey = round == 2;
    FSortListT expected;
    std::vector<std::unique_ptr<FNodeT>> records;
    for (int i = 0; i < kRecords; ++i) {
      const std::string path = makePath(i);
      const int64_t size = byKey ? next() % 3000 : 10;
      const auto crc = static_cast<int32_t>(next() % 7);
      records.push_back(Rec(path, size, crc));
      expected.Append(Rec(path, size, crc));
    }
    Strings names;
    if (byKey) {
      const SortedRecords sorted = RecordOrderOf(records, {.key = SizeThenCrc});
      for (const FNodeT* node : sorted.records) names.push_back(node->FullName);
      expected.Sort(sizeThenCrcThenPath);
    } else {
      FSortListT list;
      for (auto& record : records) list.Append(std::move(record));
      if (round == 1) {
        list.DelNode(77);
        expected.DelNode(77);
      }
      list.SortByPath();
      names = Names(list);
      expected.Sort(CompareByPath);
    }
    ASSERT_EQ(names, Names(expected)) << "round " << round;
  }
}

}  // namespace
