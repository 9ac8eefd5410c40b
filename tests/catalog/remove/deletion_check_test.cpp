// Tests of the check before a deletion: unchanged file, surviving copy, the group's own test.
#include "catalog/remove/deletion_check.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/crc_forge.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/sign/signature.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/directory.h"

namespace {

class DeletionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }

  // The list [files..., separator, an unrelated pair] as grouping leaves it.
  void Group(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) list_.Append(ScannedRecord(p));
    list_.Append(FNodeT::MakeSeparator());
    list_.Append(ScannedRecord(dir_.Write("other/x.bin", "unrelated")));
    list_.Append(ScannedRecord(dir_.Write("other/y.bin", "unrelated")));
  }

  ScratchDir dir_;
  FSortListT list_;
};

TEST_F(DeletionCheckTest, APlainDuplicateMayBeDeleted) {
  Group({dir_.Write("a/file.txt", "same bytes"), dir_.Write("b/file.txt", "same bytes")});
  for (int method : {kMethodFileName, kMethodFileSize, kMethodSignature}) {
    EXPECT_EQ(CheckBeforeDeletion(list_, 1, method), KeepReason::None) << method;
    EXPECT_EQ(CheckBeforeDeletion(list_, 2, method), KeepReason::None) << method;
  }
}

TEST_F(DeletionCheckTest, ACrcCollidingPairIsKept) {
  const std::string a = WithTail("ABCD", 0x12345678u);
  const std::string b = WithTail("WXYZ", SolveTail("WXYZ", Crc32(a)));
  ASSERT_NE(a, b);
  ASSERT_EQ(Crc32(a), Crc32(b));
  Group({dir_.Write("a.bin", a), dir_.Write("b.bin", b)});
  // The grouping saw one signature for both.
  ASSERT_EQ(list_.Nth(0)->Crc, list_.Nth(1)->Crc);
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::NoMatch);
  EXPECT_EQ(CheckBeforeDeletion(list_, 2, kMethodSignature), KeepReason::NoMatch);
  EXPECT_EQ(KeepReasonMsg(KeepReason::NoMatch), kMsgKeptNoMatch);
}

TEST_F(DeletionCheckTest, AnOtherCopyThatChangedOrVanishedKeepsTheFile) {
  const std::string first = dir_.Write("a.txt", "contents!");
  const std::string second = dir_.Write("b.txt", "contents!");
  Group({first, second});
  dir_.Write("b.txt", "CONTENTS!");  // same size, other bytes
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::NoMatch);
  dir_.Write("b.txt", "contents, longer now");
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodFileSize), KeepReason::NoMatch);
  std::filesystem::remove(second);
  for (int method : {kMethodFileName, kMethodFileSize, kMethodSignature})
    EXPECT_EQ(CheckBeforeDeletion(list_, 1, method), KeepReason::NoOtherCopy) << method;
  EXPECT_EQ(KeepReasonMsg(KeepReason::NoOtherCopy), kMsgKeptNoOtherCopy);
}

TEST_F(DeletionCheckTest, AFileThatChangedSinceTheScanIsKept) {
  const std::string first = dir_.Write("a.txt", "contents!");
  Group({first, dir_.Write("b.txt", "contents!")});
  // The same size but a new stamp.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(first.c_str(), times), 0);
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::Changed);
  // Gone altogether.
  std::filesystem::remove(first);
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::Changed);
  EXPECT_EQ(KeepReasonMsg(KeepReason::Changed), kMsgKeptChanged);
}

TEST_F(DeletionCheckTest, CopiesDeletedEarlierDoNotCount) {
  Group({dir_.Write("a.txt", "xyz"), dir_.Write("b.txt", "xyz"), dir_.Write("c.txt", "xyz")});
  // Deleting the whole group in one go: the first two go, the last is kept.
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::None);
  list_.Nth(0)->DelFlag = true;
  EXPECT_EQ(CheckBeforeDeletion(list_, 2, kMethodSignature), KeepReason::None);
  list_.Nth(1)->DelFlag = true;
  EXPECT_EQ(CheckBeforeDeletion(list_, 3, kMethodSignature), KeepReason::NoOtherCopy);
  // The next group is not looked at: its members are no copies of this one.
  EXPECT_EQ(CheckBeforeDeletion(list_, 5, kMethodSignature), KeepReason::None);
}

TEST_F(DeletionCheckTest, AHardLinkToTheFileIsNoSecondCopy) {
  const std::string first = dir_.Write("a.txt", "linked");
  const std::string second = dir_.Write("b.txt", "linked");
  Group({first, second});
  std::filesystem::remove(second);
  std::filesystem::create_hard_link(first, second);
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::NoOtherCopy);
}

TEST_F(DeletionCheckTest, NameGroupsCompareNamesNotContents) {
  Group({dir_.Write("a/report.doc", "first draft"), dir_.Write("b/REPORT.DOC", "final")});
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodFileName), KeepReason::None);
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::NoMatch);
}

TEST_F(DeletionCheckTest, AnUnreadableOtherCopyIsNoMatchAndLeavesTheStatusAlone) {
  const std::string second = dir_.Write("b.txt", "secret");
  Group({dir_.Write("a.txt", "secret"), second});
  LastStatus = 1234;
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(second.c_str(), 0), 0);
    EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::NoMatch);
    chmod(second.c_str(), 0644);
  }
  EXPECT_EQ(LastStatus, 1234);
}

// Icons of one palette are one group; only a copy with the same bytes lets a GIF go
// without the user's word.
TEST_F(DeletionCheckTest, APictureThatSharesOnlyItsColoursNeedsTheUsersWord) {
  const std::string a = dir_.Write("icons/a.gif", IconGif('\x01'));
  Group({a, dir_.Write("copy/a.gif", IconGif('\x01')), dir_.Write("icons/b.gif", IconGif('\x02')),
         dir_.Write("icons/c.gif", IconGif('\x03'))});
  for (int n = 2; n <= 4; ++n) ASSERT_EQ(list_.Nth(n - 1)->ImageSig, list_.Nth(0)->ImageSig);

  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::None);
  EXPECT_EQ(CheckBeforeDeletion(list_, 3, kMethodSignature), KeepReason::OnlyColours);
  EXPECT_EQ(CheckBeforeDeletion(list_, 3, kMethodSignature, PictureMatch::SameColours),
            KeepReason::None);
  EXPECT_EQ(KeepReasonMsg(KeepReason::OnlyColours), kMsgKeptOnlyColours);
  // Once its copy is gone, the first icon too has only colour twins.
  list_.Nth(1)->DelFlag = true;
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature), KeepReason::OnlyColours);
  // Even the user's word leaves the last member of the group.
  list_.Nth(2)->DelFlag = true;
  list_.Nth(3)->DelFlag = true;
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature, PictureMatch::SameColours),
            KeepReason::NoOtherCopy);
}

TEST_F(DeletionCheckTest, APictureWhoseTwinChangedItsColoursIsNoMatch) {
  const std::string twin = dir_.Write("b.gif", IconGif('\x02'));
  Group({dir_.Write("a.gif", IconGif('\x01')), twin});
  Colours other = kFour;
  other[1] = 0x123456;
  dir_.Write("b.gif", MakeGif(other));
  for (PictureMatch match : {PictureMatch::SameBytes, PictureMatch::SameColours})
    EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodSignature, match), KeepReason::NoMatch);
}

// Under the size method a picture's copy is one of its size on disk, whatever the colour
// signature compares.
TEST_F(DeletionCheckTest, SizeGroupsComparePicturesByTheirSizeOnDisk) {
  const std::string small = IconGif('\x01');
  Group({dir_.Write("a.gif", small), dir_.Write("b.gif", small + "trailing bytes")});
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodFileSize), KeepReason::NoMatch);
  dir_.Write("b.gif", IconGif('\x02'));  // the same size again, other bytes
  list_.Nth(1)->DiskSize = static_cast<int64_t>(small.size());
  EXPECT_EQ(CheckBeforeDeletion(list_, 1, kMethodFileSize), KeepReason::None);
}

TEST_F(DeletionCheckTest, CompareWithGroupCountsTheOthersWithTheSameBytes) {
  Group({dir_.Write("a.gif", IconGif('\x01')), dir_.Write("a2.gif", IconGif('\x01')),
         dir_.Write("b.gif", IconGif('\x02'))});
  const struct {
    int n, others, identical;
  } cases[] = {{1, 2, 1}, {2, 2, 1}, {3, 2, 0}, {5, 1, 1} /* the unrelated pair */};
  for (const auto& c : cases) {
    const GroupContents got = CompareWithGroup(list_, c.n);
    EXPECT_EQ(got.others, c.others) << c.n;
    EXPECT_EQ(got.identical, c.identical) << c.n;
  }
  EXPECT_EQ(CompareWithGroup(list_, 4).others, 0);  // the separator
}

TEST(SameContentsTest, ComparesEveryByteAcrossChunks) {
  ScratchDir dir;
  std::string big(3 * (1 << 20) + 17, 'q');
  const std::string a = dir.Write("a", big);
  big.back() = 'r';
  const std::string b = dir.Write("b", big);
  const std::string c = dir.Write("c", std::string(3 * (1 << 20) + 17, 'q'));
  EXPECT_FALSE(SameContents(a, b));
  EXPECT_TRUE(SameContents(a, c));
  EXPECT_FALSE(SameContents(a, dir.Path("missing")));
  // Files smaller than a chunk, down to empty ones.
  EXPECT_TRUE(SameContents(dir.Write("e1", ""), dir.Write("e2", "")));
  EXPECT_TRUE(SameContents(dir.Write("s1", "abc"), dir.Write("s2", "abc")));
  EXPECT_FALSE(SameContents(dir.Write("s3", "abc"), dir.Write("s4", "abd")));
}

}  // namespace
