// ZIP archives: the listing's member lines, members catalogued by a scan, grouped with
// plain files, checked and deleted from their archive through Info-ZIP zip and unzip.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/archive/archive_listing.h"
#include "catalog/archive/archive_member.h"
#include "catalog/group/grouping.h"
#include "catalog/records/catalogue_file.h"
#include "catalog/records/fsort_list.h"
#include "catalog/remove/deletion.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/sign/crc_forge.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "msg/time/time_text.h"
#include "platform/unprivileged.h"

namespace {

// The listing of `unzip -v` as Info-ZIP 6.0 writes it on Debian.
constexpr const char* kInfoZipListing[] = {
    "Archive:  t.zip",
    " Length   Method    Size  Cmpr    Date    Time   CRC-32   Name",
    "--------  ------  ------- ---- ---------- ----- --------  ----",
    "       6  Stored        6   0% 2026-12-18 09:14 363a3020  a.txt",
    "       0  Stored        0   0% 2026-12-18 09:14 00000000  sub/",
    "      12  Stored       12   0% 2026-12-18 09:14 af083b2d  sub/b c.txt",
    " 3000000000  Defl:N  1234567  99% 2001-02-03 23:59 ffffffff    lead and trail  ",
    "--------          -------  ---                            -------",
    "      18               18   0%                            3 files",
};
// PKZIP's layout: the date two characters after the ratio, the name in column 32 after it.
constexpr const char* kPkzipListing[] = {
    "PKZIP(R)  Version 2.50",
    "  Length Method   Size  Ratio   Date       Time   CRC-32  Attr  Name",
    "  ------ ------   ----  -----   ----       ----   ------  ----  ----",
    "       6 Stored      6   0.0%  2026-12-18 09:14 363a3020 --w- a.txt",
    "      12 DeflatN    10  16.7%  2026-12-18 09:15 af083b2d --w- sub/b c.txt",
    "  ------          ------  -----                                 ----",
};

// Feeds a whole listing, titles and rules included, to one parser, because the parser keeps its
// place from line to line. Feed answers true only for a line that yields a member, and Done must
// hold once the closing rule has been read. The array's length is deduced, so lines can be added
// to a listing freely.
template <size_t N>
std::vector<ListedMember> Parse(const char* const (&lines)[N], int family) {
  // The two pictures say how the listing writes its dates and times; they must match the sample
  // lines.
  ListingParser parser(family, "yyyy-mm-dd", "hh:mm");
  std::vector<ListedMember> members;
  ListedMember member;
  for (const char* line : lines)
    if (parser.Feed(line, member)) members.push_back(member);
  EXPECT_TRUE(parser.Done());
  return members;
}

TEST(ArchiveListing, InfoZipMemberLinesByTheirColumns) {
  const std::vector<ListedMember> members = Parse(kInfoZipListing, kFamilyInfoZip);
  ASSERT_EQ(members.size(), 3u);  // the directory (CRC 0) is left out
  EXPECT_EQ(members[0].name, "a.txt");
  EXPECT_EQ(members[0].size, 6);
  EXPECT_EQ(members[0].packedSize, 6);
  // CRCs are kept as signed 32-bit numbers. This one is below 0x80000000 and so stays positive.
  EXPECT_EQ(members[0].crc, 0x363a3020);
  // A time stamp is a day number and the seconds since midnight: 09:14 is 32400 + 840 = 33240.
  EXPECT_EQ(members[0].stamp, (TimeStamp{DayNumber(2026, 12, 18), 9 * 3600 + 14 * 60}));
  EXPECT_EQ(members[1].name, "sub/b c.txt");  // taken by column: the blank stays
  // Wider sizes move the columns; the ratio still anchors what follows.
  EXPECT_EQ(members[2].size, 3000000000);
  EXPECT_EQ(members[2].packedSize, 1234567);
  // ffffffff read as a signed 32-bit number is -1, a valid CRC here and not an error mark.
  EXPECT_EQ(members[2].crc, -1);
  // Four blanks follow the CRC in the line: two separate the columns and two belong to the name.
  // The two at the end are kept as well.
  EXPECT_EQ(members[2].name, "  lead and trail  ");
  EXPECT_EQ(members[2].stamp, (TimeStamp{DayNumber(2001, 2, 3), 23 * 3600 + 59 * 60}));
}

TEST(ArchiveListing, PkzipMemberLinesByTheirColumns) {
  const std::vector<ListedMember> members = Parse(kPkzipListing, kFamilyPkzip);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "a.txt");
  EXPECT_EQ(members[1].name, "sub/b c.txt");
  EXPECT_EQ(members[1].size, 12);
  EXPECT_EQ(members[1].packedSize, 10);
  // af083b2d is above the signed range, so it is stored as -1358415059; the cast makes the
  // expected value wrap the same way.
  EXPECT_EQ(members[1].crc, static_cast<int32_t>(0xaf083b2d));
  EXPECT_EQ(members[1].stamp, (TimeStamp{DayNumber(2026, 12, 18), 9 * 3600 + 15 * 60}));
}

TEST(ArchiveListing, ALineOffTheLayoutIsTakenApartAllTheSame) {
  // A word that is no number gives the position of its first wrong character, never 0,
  // so such a line is no directory.
  const ListedMember odd = ParseMemberLine("  12x  Stored  zz  0% 2026-13-40 99:99 nothex  n",
                                           kFamilyInfoZip, "yyyy-mm-dd", "hh:mm");
  // In "12x" the first wrong character is the third, hence 3; in "zz" on the next line it is the
  // first, hence 1.
  EXPECT_EQ(odd.size, 3);
  EXPECT_EQ(odd.packedSize, 1);
  EXPECT_EQ(odd.crc, 2);  // after the '$' put in front of the word
  // Month 13 and day 40 name no real date, so the day part takes the marker value.
  EXPECT_EQ(odd.stamp.Days, kBadDate);
  // The name is taken by column, ten characters after the CRC begins (eight digits and two
  // blanks). Here "nothex  n" is only nine characters long, so nothing is left for the name.
  EXPECT_EQ(odd.name, "");
  const ListedMember empty = ParseMemberLine("", kFamilyInfoZip, "yyyy-mm-dd", "hh:mm");
  // A CRC of 0 marks a directory, so an empty line must not give 0 either.
  EXPECT_NE(empty.crc, 0);
}

// A file that cannot be read gives an empty string, so a check that finds its text also proves
// that the file was there.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command in `dir`; true when it succeeded.
bool RunIn(const std::string& dir, const std::string& command) {
  // The folder is put in single quotes for the shell, so it must not contain one itself. If cd
  // fails, the command is not run and the result is false. The output is thrown away and only the
  // exit status counts.
  return std::system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Asks the archive itself, not the catalogue, so the tests see what is really in it after a
// deletion. A set makes the comparison independent of the order in the listing.
std::set<std::string> Listed(const std::string& archive) {
  std::set<std::string> names;
  ReadArchiveListing(archive, [&](const ListedMember& m) {
    names.insert(m.name);
    return true;
  });
  return names;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Status, settings and log level are globals shared by all tests, so each test starts from
    // known values and TearDown puts them back.
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    Settings.LookInArchives = 1;
    // The listing's date and time pictures are catalogue texts.
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void TearDown() override {
    SetDefaults(Settings);
    SetLogLevel(0);
    MsgFile.reset();
  }

  // A ZIP archive `name` in the scratch folder holding `files` (written in `src/`).
  std::string MakeZip(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string src = dir_.MakeDir("src-" + name);
    std::filesystem::create_directories(std::filesystem::path(dir_.Path(name)).parent_path());
    std::string args;
    for (const auto& [file, contents] : files) {
      dir_.Write("src-" + name + "/" + file, contents);
      args += " '" + file + "'";
    }
    EXPECT_TRUE(RunIn(src, "zip -q -r '" + dir_.Path(name) + "'" + args));
    return dir_.Path(name);
  }

  void ScanRoot(const std::string& root) {
    // Adds to catalogue_ without clearing it, so a test that scans twice has to call ClearList in
    // between.
    TMaskList masks = MasksFromSettings(Settings);
    TScanRun run(catalogue_, masks, false);
    Scan(run, root);
  }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (int i = 0; i < catalogue_.Count(); ++i) {
      const FNodeT* node = catalogue_.Nth(i);
      if (node != nullptr && !node->IsSeparator())
        names.insert(node->FullName.substr(dir_.Root().size() + 1));
    }
    return names;
  }

  int Position(const std::string& relative) const {
    for (int i = 0; i < catalogue_.Count(); ++i)
      if (catalogue_.Nth(i) != nullptr && catalogue_.Nth(i)->FullName == dir_.Path(relative))
        return i + 1;
    return 0;
  }

  ScratchDir dir_;
  FSortListT catalogue_;
};

TEST_F(ArchiveTest, AnArchiveGivesItsOwnRecordAndOneRecordPerFileMember) {
  const std::string zip =
      MakeZip("in/pack.zip", {{"a.txt", "hello\n"}, {"sub/b c.txt", "twelve bytes"}});
  ScanRoot(dir_.Path("in"));
  EXPECT_EQ(Names(), (std::set<std::string>{"in/pack.zip", "in/pack.zip>>a.txt",
                                            "in/pack.zip>>sub/b c.txt"}));
  const FNodeT* member = catalogue_.Nth(Position("in/pack.zip>>sub/b c.txt") - 1);
  ASSERT_NE(member, nullptr);
  EXPECT_TRUE(member->IsArchiveMember());
  EXPECT_EQ(member->DiskSize, 12);
  EXPECT_TRUE(member->HasCrc);
  EXPECT_FALSE(catalogue_.Nth(Position("in/pack.zip") - 1)->IsArchiveMember());
}

TEST_F(ArchiveTest, EachMemberShowsOnTheProgressLineAndInTheLogAtLevelThree) {
  const std::string zip = MakeZip("in/pack.zip", {{"a.txt", "hello\n"}});
  Settings.ShowProgress = 1;
  FakeProgressLine line;
  ScratchDir logDir;
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logDir.Path("activity.log"), status));
  SetLogLevel(3);
  ScanRoot(dir_.Path("in"));
  CloseActivityLog();
  ASSERT_EQ(line.texts.size(), 2u);
  EXPECT_EQ(line.texts[1], GetMsg(kMsgScanning) + zip + ">>a.txt 6");
  EXPECT_EQ(line.kinds[1], ProgressKind::Member);
  const std::string log = ReadWhole(logDir.Path("activity.log"));
  EXPECT_NE(log.find(GetMsg(kMsgArchiveMemberLog) + "a.txt\n"), std::string::npos) << log;
}

TEST_F(ArchiveTest, TwoArchivesWithTheSameMemberGiveTwoRecords) {
  // Both members have the same name and contents, so only the archive path in front of the mark
  // keeps their records apart.
  MakeZip("in/one.zip", {{"same.txt", "same"}});
  MakeZip("in/two.zip", {{"same.txt", "same"}});
  ScanRoot(dir_.Path("in"));
  EXPECT_EQ(Names(), (std::set<std::string>{"in/one.zip", "in/one.zip>>same.txt", "in/two.zip",
                                            "in/two.zip>>same.txt"}));
}

TEST_F(ArchiveTest, WithLookingIntoArchivesOffAZipIsOnePlainRecord) {
  Settings.LookInArchives = 0;
  MakeZip("in/pack.zip", {{"a.txt", "hello\n"}});
  ScanRoot(dir_.Path("in"));
  EXPECT_EQ(Names(), std::set<std::string>{"in/pack.zip"});
}

TEST_F(ArchiveTest, AnArchiveWhoseNameIsAPatternListsOnlyItself) {
  // Read as a pattern, a[1].zip would match this file, so finding other.txt below would mean that
  // the wrong archive was listed.
  MakeZip("in/a1.zip", {{"other.txt", "other"}});
  MakeZip("in/a[1].zip", {{"mine.txt", "mine"}});
  EXPECT_EQ(Listed(dir_.Path("in/a[1].zip")), std::set<std::string>{"mine.txt"});
}

TEST_F(ArchiveTest, AMemberEqualToAPlainFileJoinsItsGroup) {
  dir_.Write("in/photo.jpg", "JPEG photo bytes");
  MakeZip("in/backup.zip", {{"photo.jpg", "JPEG photo bytes"}, {"other.txt", "unlike"}});
  ScanRoot(dir_.Path("in"));
  // Only files with an equal partner survive this step. The archive itself and other.txt have none
  // and drop out, which leaves the photo and its copy in the archive.
  SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  EXPECT_EQ(Names(), (std::set<std::string>{"in/photo.jpg", "in/backup.zip>>photo.jpg"}));
}

TEST_F(ArchiveTest, DeletingAMemberRemovesOnlyItAndLogsTheArchiversLines) {
  dir_.Write("in/photo.jpg", "JPEG photo bytes");
  const std::string zip = MakeZip(
      "in/backup.zip",
      {{"photo.jpg", "JPEG photo bytes"}, {"a*b.txt", "star"}, {"aXb.txt", "not the star"}});
  ScanRoot(dir_.Path("in"));
  ScratchDir logDir;
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logDir.Path("activity.log"), status));
  SetLogLevel(1);

  const FNodeT* star = catalogue_.Nth(Position("in/backup.zip>>a*b.txt") - 1);
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(DeleteCatalogued(*star), 0);
  EXPECT_EQ(Listed(zip),
            (std::set<std::string>{"photo.jpg", "aXb.txt"}));  // literal, not a pattern

  // The archive has changed: a search sees it anew.
  catalogue_.ClearList();
  ScanRoot(dir_.Path("in"));
  SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  const int member = Position("in/backup.zip>>photo.jpg");
  ASSERT_NE(member, 0);
  const DeletionOutcome outcome = DeleteDuplicate(catalogue_, member, kMethodSignature);
  EXPECT_TRUE(outcome.Deleted()) << static_cast<int>(outcome.kept) << " " << outcome.status;
  EXPECT_EQ(Listed(zip), std::set<std::string>{"aXb.txt"});
  EXPECT_EQ(ReadWhole(dir_.Path("in/photo.jpg")), "JPEG photo bytes");

  CloseActivityLog();
  const std::string log = ReadWhole(logDir.Path("activity.log"));
  EXPECT_NE(log.find(GetMsg(kMsgArchiverCommand) + "zip.exe -d " + zip + " -- a\\*b.txt"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(GetMsg(kMsgArchiverLine) + "deleting: a*b.txt"), std::string::npos) << log;
  EXPECT_NE(log.find(GetMsg(kMsgArchiverLine) + "deleting: photo.jpg"), std::string::npos) << log;
}

TEST_F(ArchiveTest, AFailedMemberDeletionIsReportedAndTheMemberStays) {
  const std::string zip = MakeZip("in/ro/pack.zip", {{"a.txt", "hello\n"}});
  ScanRoot(dir_.Path("in"));
  const FNodeT* member = catalogue_.Nth(Position("in/ro/pack.zip>>a.txt") - 1);
  ASSERT_NE(member, nullptr);
  // zip writes a new archive beside the old one: a folder it may not write stops it.
  ASSERT_EQ(chmod(dir_.Root().c_str(), 0755), 0);
  // The folders on the way stay open to other users, so that only the last folder and the archive
  // itself are closed to writing.
  ASSERT_EQ(chmod(dir_.Path("in").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.Path("in/ro").c_str(), 0555), 0);
  ASSERT_EQ(chmod(zip.c_str(), 0444), 0);
  // Run without privileges, because root ignores the permission bits and the deletion would
  // succeed.
  EXPECT_TRUE(unprivileged::Run([&] { return DeleteCatalogued(*member) == 5; }));
  // Gives write access back so that the scratch folder can be cleared away.
  chmod(dir_.Path("in/ro").c_str(), 0755);
  EXPECT_EQ(Listed(zip), std::set<std::string>{"a.txt"});
}

TEST_F(ArchiveTest, AMemberDeletionChecksTheArchiveFirst) {
  dir_.Write("in/photo.jpg", "JPEG photo bytes");
  const std::string zip = MakeZip("in/backup.zip", {{"photo.jpg", "JPEG photo bytes"}});
  ScanRoot(dir_.Path("in"));
  SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  const int member = Position("in/backup.zip>>photo.jpg");
  ASSERT_NE(member, 0);

  // The plain copy changed since the search: the member is the last of its kind.
  dir_.Write("in/photo.jpg", "JPEG photo BYTES");
  EXPECT_EQ(DeleteDuplicate(catalogue_, member, kMethodSignature).kept, KeepReason::NoMatch);
  dir_.Write("in/photo.jpg", "JPEG photo bytes");
  // The archive changed since the search: nothing is taken from it.
  ASSERT_TRUE(RunIn(dir_.Path("src-in/backup.zip"),
                    "zip -q '" + zip + "' photo.jpg && touch -d 2001-01-01 '" + zip + "'"));
  EXPECT_EQ(DeleteDuplicate(catalogue_, member, kMethodSignature).kept, KeepReason::Changed);
  EXPECT_EQ(Listed(zip), std::set<std::string>{"photo.jpg"});
}

TEST_F(ArchiveTest, APlainFileGoesOnlyWhileTheArchiveStillHoldsItsCopy) {
  dir_.Write("in/a/photo.jpg", "JPEG photo bytes");
  dir_.Write("in/b/photo.jpg", "JPEG photo bytes");
  // The second member keeps the archive from running empty when photo.jpg is taken out later.
  const std::string zip = MakeZip("in/backup.zip", {{"photo.jpg", "JPEG photo bytes"}, {"x", "y"}});
  ScanRoot(dir_.Path("in"));
  SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  // The member is compared with what unzip streams: the first plain copy goes.
  const int first = Position("in/a/photo.jpg");
  ASSERT_NE(first, 0);
  // With this copy out of the count, the member in the archive is the only one left that can
  // justify deleting the first file.
  catalogue_.Nth(Position("in/b/photo.jpg") - 1)->DelFlag = true;  // as if deleted already
  EXPECT_TRUE(DeleteDuplicate(catalogue_, first, kMethodSignature).Deleted());
  // Taken out of the archive behind the program's back, the member no longer counts.
  catalogue_.Nth(Position("in/b/photo.jpg") - 1)->DelFlag = false;
  // The member counts as a candidate again, so the refusal below must come from looking into the
  // archive and not from a flag.
  catalogue_.Nth(Position("in/backup.zip>>photo.jpg") - 1)->DelFlag = false;
  ASSERT_TRUE(RunIn(dir_.Root(), "zip -q -d '" + zip + "' photo.jpg"));
  const int second = Position("in/b/photo.jpg");
  catalogue_.Nth(Position("in/a/photo.jpg") - 1)->DelFlag = true;
  // One plain copy is flagged as deleted and the member is gone from the archive, so this file is
  // the last one and must stay.
  EXPECT_EQ(DeleteDuplicate(catalogue_, second, kMethodSignature).kept, KeepReason::NoOtherCopy);
  EXPECT_EQ(ReadWhole(dir_.Path("in/b/photo.jpg")), "JPEG photo bytes");
}

TEST_F(ArchiveTest, AMemberAndAPlainFileOfTheSameCrcButOtherBytesAreNoCopies) {
  const std::string inZip = WithTail("ABCD", 0x12345678u);
  // SolveTail finds the ending that gives WXYZ the same CRC as the bytes in the archive. The two
  // files then agree in their CRC but differ from the first character on.
  const std::string forged = WithTail("WXYZ", SolveTail("WXYZ", Crc32(inZip)));
  dir_.Write("in/forged.bin", forged);
  MakeZip("in/backup.zip", {{"forged.bin", inZip}});
  ScanRoot(dir_.Path("in"));
  SortAndPruneUnique(catalogue_, 0, kMethodSignature);
  // Grouped by the listed CRC, but the bytes unzip streams differ: neither goes.
  const int member = Position("in/backup.zip>>forged.bin");
  const int plain = Position("in/forged.bin");
  ASSERT_NE(member, 0);
  ASSERT_NE(plain, 0);
  EXPECT_EQ(DeleteDuplicate(catalogue_, member, kMethodSignature).kept, KeepReason::NoMatch);
  EXPECT_EQ(DeleteDuplicate(catalogue_, plain, kMethodSignature).kept, KeepReason::NoMatch);
  EXPECT_EQ(ReadWhole(dir_.Path("in/forged.bin")), forged);
}

TEST_F(ArchiveTest, PlainFilesWithTheMarkInTheirNamesAreFilesLikeAnyOther) {
  dir_.Write("in/one/a>>b", "same contents");
  dir_.Write("in/two/a>>b", "same contents");
  // Mode 2 and the file name go together: the records are kept in this file, and LoadStream below
  // reads them back with the same mode.
  Settings.CatalogueMode = 2;
  Settings.CatalogueFile.Assign(dir_.Path("GEMELLIX.STM"));
  ScanRoot(dir_.Path("in"));
  SortAndPruneUnique(catalogue_, 2, kMethodSignature);
  EXPECT_EQ(Names(), (std::set<std::string>{"in/one/a>>b", "in/two/a>>b"}));

  // Read back from the catalogue file they are plain files still.
  FSortListT loaded;
  ASSERT_TRUE(LoadStream(loaded, 2, dir_.Path("GEMELLIX.STM")));
  // An assertion, since the next lines use the first record and need it to exist.
  ASSERT_EQ(loaded.Count(), 2);
  // The mark in a name does not make a member: a record must remember what it is, also after being
  // written and read back.
  EXPECT_FALSE(loaded.Nth(0)->IsArchiveMember());
  EXPECT_TRUE(loaded.Nth(0)->HasCrc);

  const int first = Position("in/one/a>>b");
  ASSERT_NE(first, 0);
  // The file must be deleted as a file of its own, without its name being split into an archive
  // and a member.
  EXPECT_TRUE(DeleteDuplicate(catalogue_, first, kMethodSignature).Deleted());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("in/one/a>>b")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("in/two/a>>b")));
}

// A script standing in for the archiver (the delete options come first, then the archive).
std::string FakeArchiver(const ScratchDir& dir, const std::string& body) {
  const std::string path = dir.Write("fake-zip", "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// The entries of a folder whose names begin with a dot.
std::set<std::string> HiddenEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string()[0] == '.') names.insert(entry.path().filename().string());
  return names;
}

TEST_F(ArchiveTest, MemberNamesLongerThanAShortLineAreCataloguedWhole) {
  // 240 bytes of name, and two names that share their first 197 bytes: each line of the
  // listing is longer than 255 characters.
  const std::string alone(240, 'n');
  const std::string shared(197, 's');
  const std::string first = shared + "/" + std::string(80, 'x');
  const std::string second = shared + "/" + std::string(80, 'y');
  MakeZip("in/long.zip", {{alone, "alone"}, {first, "first"}, {second, "second"}});
  ScanRoot(dir_.Path("in"));
  EXPECT_EQ(Names(), (std::set<std::string>{"in/long.zip", "in/long.zip>>" + alone,
                                            "in/long.zip>>" + first, "in/long.zip>>" + second}));
  const FNodeT* member = catalogue_.Nth(Position("in/long.zip>>" + second) - 1);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->DiskSize, 6);
}

TEST_F(ArchiveTest, AMemberWhoseNameTheListingRewritesIsSkippedAndCounted) {
  // unzip shows the line feed of "n\nl" as "^J"; a member truly named "c^Jd" is itself.
  const std::string zip =
      MakeZip("in/odd.zip", {{"n\nl", "newline"}, {"c^Jd", "caret"}, {"plain", "p"}});
  SkippedFiles skipped;
  std::vector<std::string> told;
  skipped.SetListener([&](std::string_view path, SkipReason reason, size_t) {
    EXPECT_EQ(reason, SkipReason::UnclearName);
    told.emplace_back(path);
  });
  SetSkippedFiles(&skipped);
  ScanRoot(dir_.Path("in"));
  SetSkippedFiles(nullptr);
  EXPECT_EQ(Names(),
            (std::set<std::string>{"in/odd.zip", "in/odd.zip>>c^Jd", "in/odd.zip>>plain"}));
  EXPECT_EQ(told, std::vector<std::string>{zip + ">>n^Jl"});
  EXPECT_EQ(skipped.Count(SkipReason::UnclearName), 1);
}

TEST_F(ArchiveTest, ANameShownTwiceCountsOnlyWhenTheArchiveHoldsItTwice) {
  // "c^Jd" and "c\nd" are listed alike: neither can be told from the other.
  MakeZip("in/twin.zip", {{"c\nd", "newline"}, {"c^Jd", "caret"}});
  SkippedFiles skipped;
  SetSkippedFiles(&skipped);
  ScanRoot(dir_.Path("in"));
  SetSkippedFiles(nullptr);
  EXPECT_EQ(Names(), std::set<std::string>{"in/twin.zip"});
  // Both are left out under the one name shown, which the tally counts once.
  EXPECT_EQ(skipped.Count(SkipReason::UnclearName), 1);
}

TEST(ArchiveNames, WhatTheListingMayHaveRewrittenOrCut) {
  EXPECT_TRUE(NameMayBeRewritten("a^Jb"));
  EXPECT_TRUE(NameMayBeRewritten("^@"));
  EXPECT_TRUE(NameMayBeRewritten("del^?"));
  EXPECT_TRUE(NameMayBeRewritten("del\xC1\xBF"));
  EXPECT_FALSE(NameMayBeRewritten("a^b"));  // no control character is written so
  EXPECT_FALSE(NameMayBeRewritten("end^"));
  EXPECT_FALSE(NameMayBeRewritten("caf\xC3\xA9"));
  EXPECT_TRUE(NameMayBeCut(std::string(kInfoZipNameLimit, 'x'), kFamilyInfoZip));
  EXPECT_FALSE(NameMayBeCut(std::string(kInfoZipNameLimit - 1, 'x'), kFamilyInfoZip));
}

TEST_F(ArchiveTest, DeletingAMemberWhoseNameIsAPatternLeavesEveryOtherMember) {
  dir_.Write("in/q", "question");
  const std::string zip = MakeZip("in/pack.zip", {{"q?", "question"},
                                                  {"qx", "ex"},
                                                  {"q[x]", "bracket"},
                                                  {"b\\x", "backslash"},
                                                  {"bx", "bee"}});
  ScanRoot(dir_.Path("in"));
  for (const char* name : {"q?", "b\\x", "q[x]"}) {
    const FNodeT* member = catalogue_.Nth(Position(std::string("in/pack.zip>>") + name) - 1);
    ASSERT_NE(member, nullptr) << name;
    EXPECT_EQ(DeleteCatalogued(*member), 0) << name;
  }
  EXPECT_EQ(Listed(zip), (std::set<std::string>{"qx", "bx"}));
  EXPECT_EQ(HiddenEntries(dir_.Path("in")), std::set<std::string>{});
}

TEST_F(ArchiveTest, AnArchiverThatTakesMoreThanTheMemberIsUndone) {
  const std::string zip = MakeZip("in/pack.zip", {{"q?", "question"}, {"qx", "ex"}});
  ScanRoot(dir_.Path("in"));
  const FNodeT* member = catalogue_.Nth(Position("in/pack.zip>>q?") - 1);
  ASSERT_NE(member, nullptr);
  const std::string before = ReadWhole(zip);
  ASSERT_EQ(chmod(zip.c_str(), 0640), 0);
  ScratchDir logDir;
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logDir.Path("activity.log"), status));
  SetLogLevel(1);
  // A zip that reads the name as a pattern: "q?" takes "qx" with it.
  Settings.ZipProgram.Assign(FakeArchiver(dir_, "zip -q -d \"$2\" 'q?'"));
  EXPECT_NE(DeleteCatalogued(*member), 0);
  CloseActivityLog();
  EXPECT_EQ(Listed(zip), (std::set<std::string>{"q?", "qx"}));
  EXPECT_EQ(ReadWhole(zip), before);
  struct stat now;
  ASSERT_EQ(stat(zip.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(HiddenEntries(dir_.Path("in")), std::set<std::string>{});
  const std::string log = ReadWhole(logDir.Path("activity.log"));
  EXPECT_NE(log.find(GetMsg(kMsgArchivePutBack) + zip), std::string::npos) << log;
}

TEST_F(ArchiveTest, AnArchiverThatSaysDoneButDeletesNothingHasFailed) {
  const std::string zip = MakeZip("in/pack.zip", {{"a.txt", "hello\n"}, {"b.txt", "other"}});
  ScanRoot(dir_.Path("in"));
  const FNodeT* member = catalogue_.Nth(Position("in/pack.zip>>a.txt") - 1);
  ASSERT_NE(member, nullptr);
  for (const char* body :
       {"exit 0",
        // rewrites the archive with the member still in it
        "cp \"$2\" \"$2.new\" && zip -q \"$2.new\" -d b.txt && mv \"$2.new\" \"$2\""}) {
    Settings.ZipProgram.Assign(FakeArchiver(dir_, body));
    EXPECT_NE(DeleteCatalogued(*member), 0) << body;
    EXPECT_EQ(Listed(zip), (std::set<std::string>{"a.txt", "b.txt"})) << body;
    EXPECT_EQ(HiddenEntries(dir_.Path("in")), std::set<std::string>{}) << body;
  }
}

TEST_F(ArchiveTest, DeletingTheLastMemberLeavesAnEmptyArchive) {
  const std::string zip = MakeZip("in/solo.zip", {{"only.txt", "alone"}});
  ScanRoot(dir_.Path("in"));
  const FNodeT* member = catalogue_.Nth(Position("in/solo.zip>>only.txt") - 1);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(DeleteCatalogued(*member), 0);
  EXPECT_EQ(Listed(zip), std::set<std::string>{});
}

TEST_F(ArchiveTest, TheCheckBeforeADeletionListsEachArchiveOnce) {
  MakeZip("in/a.zip", {{"one", "same"}, {"two", "same"}, {"three", "same"}});
  MakeZip("in/b.zip", {{"four", "same"}});
  ScanRoot(dir_.Path("in"));
  ArchiveListings listings;
  for (const char* name : {"in/a.zip>>one", "in/a.zip>>two", "in/a.zip>>three", "in/b.zip>>four"}) {
    const FNodeT* member = catalogue_.Nth(Position(name) - 1);
    ASSERT_NE(member, nullptr) << name;
    EXPECT_TRUE(MemberStillListed(*member, listings)) << name;
  }
  EXPECT_EQ(listings.Listed(), 2u);
}

}  // namespace
