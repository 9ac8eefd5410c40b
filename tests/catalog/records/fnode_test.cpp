// Tests of the file record: kinds, construction from a scan, name pieces and the equality tests.
#include "catalog/records/fnode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalog/records/fsort_list_fixture.h"
#include "msg/status.h"

namespace {

// LastStatus is a global that FNodeT::Make reads. An abort left in it by one test would make Make
// return null in the next, so it is reset on both sides of each test.
class FNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }
  void TearDown() override { LastStatus = 0; }
};

TEST_F(FNodeTest, KindComesFromTheExtensionOfTheFileName) {
  const struct {
    const char* name;
    FileKind kind;
  } cases[] = {
      {"a.zip", kKindZip},
      {"PIC.GIF", kKindGif},
      {"photo.JPG", kKindJpg},
      {"x.Pcx", kKindPcx},
      {"b.bmp", kKindBmp},
      {"README", kKindOther},
      {"/d/dir.gif/file", kKindOther},  // the dot of a directory does not count
      {"a.gif.txt", kKindOther},
      {"/d/.gif", kKindGif},
      {"zipper.zi", kKindOther},
  };
  // Case is ignored, and the last dot of the last path component decides: "a.gif.txt" counts as
  // txt, while in "/d/.gif" the leading dot already starts an extension.
  for (const auto& c : cases) EXPECT_EQ(KindOfName(c.name), c.kind) << c.name;
}

TEST_F(FNodeTest, MakeBuildsTheRecordOfAScannedFile) {
  const TimeStamp stamp{155000, 7201};
  // The last two arguments are the CRC and the packed size; -1 as CRC means it has not been
  // computed yet.
  auto node = FNodeT::Make("/data/photos", "Img.GIF", 5000, stamp, true, true, -1, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->FullName, "/data/photos/Img.GIF");
  EXPECT_EQ(node->Kind, kKindGif);
  EXPECT_EQ(node->DiskSize, 5000);
  EXPECT_EQ(node->CmpSize, 1);  // every GIF is compared with every other by colour set
  EXPECT_EQ(node->Crc, -1);
  EXPECT_EQ(node->ImageSig, -1);
  EXPECT_EQ(node->Stamp, stamp);
  EXPECT_TRUE(node->OnDisk);
  EXPECT_TRUE(node->ReadOnlyAttr);
  EXPECT_TRUE(node->ArchiveAttr);
  EXPECT_FALSE(node->DelFlag);

  // Values other than the usual -1 and 0 show that both arguments reach their fields. The text
  // file also shows the normal rule for CmpSize, which equals the size on disk, unlike the fixed 1
  // of a GIF.
  auto inRoot = FNodeT::Make("/", "x.txt", 3, stamp, false, false, 42, 7);
  EXPECT_EQ(inRoot->FullName, "/x.txt");
  EXPECT_EQ(inRoot->CmpSize, 3);
  EXPECT_EQ(inRoot->Crc, 42);
  EXPECT_EQ(inRoot->PackedSize, 7);
}

TEST_F(FNodeTest, MakeJoinsDirectoryAndNameWithOneSeparator) {
  const struct {
    const char* directory;
    const char* name;
    const char* path;
  } cases[] = {
      {"/d", "a.txt", "/d/a.txt"},
      {"/d/", "a.txt", "/d/a.txt"},
      {"/", "a.txt", "/a.txt"},
      {"", "a.txt", "a.txt"},
      {"/a long directory name/beyond any short text", "and a long file name.text",
       "/a long directory name/beyond any short text/and a long file name.text"},
  };
  // A slash is added only if the directory is neither empty nor already ends in one. With an empty
  // directory the name must stay relative, since a slash in front would move the file to the root.
  for (const auto& c : cases) {
    auto node = FNodeT::Make(c.directory, c.name, 1, {}, false, false, -1, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FullName, c.path) << c.directory;
  }
}

TEST_F(FNodeTest, NoRecordOnceTheUserStoppedTheRun) {
  // Callers have to expect a null record after an abort, even when the arguments are good.
  LastStatus = status::kUserAbort;
  EXPECT_EQ(FNodeT::Make("/d", "a.txt", 1, {}, false, false, -1, 0), nullptr);
  LastStatus = 5;  // any other failure does not stop construction
  EXPECT_NE(FNodeT::Make("/d", "a.txt", 1, {}, false, false, -1, 0), nullptr);
}

TEST_F(FNodeTest, FromEntryTakesSizeModeAndStampOfTheEntry) {
  platform::DirEntry entry;
  entry.name = "big.iso";
  entry.size = 5'000'000'000ull;  // beyond 32 bits
  // Mode 0444 has no write bit, which gives the read-only attribute; the owner's write bit in 0644
  // further down is enough to clear it.
  entry.mode = S_IFREG | 0444;
  entry.mtime = 1'700'000'000;
  auto node = FNodeT::FromEntry("/srv", entry, -1, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->DiskSize, 5'000'000'000ll);
  EXPECT_EQ(node->CmpSize, 5'000'000'000ll);
  EXPECT_TRUE(node->ReadOnlyAttr);
  EXPECT_FALSE(node->ArchiveAttr);
  // The entry carries Unix seconds, so the record's stamp has to go through the same conversion.
  EXPECT_EQ(node->Stamp, StampFromUnix(entry.mtime));

  entry.mode = S_IFREG | 0644;
  EXPECT_FALSE(FNodeT::FromEntry("/srv", entry, -1, 0)->ReadOnlyAttr);
}

TEST_F(FNodeTest, NamePieces) {
  auto node = Rec("/home/ann/docs/Letter.txt");
  EXPECT_EQ(node->FileName(), "Letter.txt");
  EXPECT_EQ(node->DirName(), "/home/ann/docs");
  // A file in the root keeps "/" as its directory; cutting at the last slash alone would leave an
  // empty text.
  EXPECT_EQ(Rec("/top.txt")->DirName(), "/");

  const std::string longName(70, 'n');
  // FileName cuts to the 64 characters that names are compared by, so it can't be used to rebuild
  // a path: here 6 of 70 characters are lost.
  EXPECT_EQ(Rec("/d/" + longName)->FileName(), std::string(64, 'n'));

  auto member = Rec("/d/pack.zip>>sub/inner.txt");
  // For a member the name is what follows the last slash inside the archive, without the archive's
  // path or the member's folder.
  EXPECT_EQ(member->FileName(), "inner.txt");
}

TEST_F(FNodeTest, AMemberIsWhatTheListingMadeAndAStoredNameIsJudgedByItsArchive) {
  // In memory the flag alone decides: ">>" is legal in a file name.
  auto plain = Rec("/d/pack.zip>>sub/inner.txt");
  EXPECT_FALSE(plain->IsArchiveMember());
  std::string archive, member;
  EXPECT_FALSE(SplitMemberName(*plain, archive, member));
  plain->Member = true;
  ASSERT_TRUE(SplitMemberName(*plain, archive, member));
  EXPECT_EQ(archive, "/d/pack.zip");
  EXPECT_EQ(member, "sub/inner.txt");

  // An archive whose own name holds ">>": the listed archive decides where the member begins.
  auto odd = Rec("/d/a>>b.zip>>c>>d.txt");
  odd->Member = true;
  // Three places could be meant by ">>" here. Splitting at the first would give the archive
  // "/d/a", at the last "/d/a>>b.zip>>c". The path held in Archive settles it: the member starts
  // right after that path and the ">>" behind it.
  odd->Archive = ArchiveRef::Make(ArchiveOrigin{"/d/a>>b.zip", 1, 2});
  ASSERT_TRUE(SplitMemberName(*odd, archive, member));
  EXPECT_EQ(archive, "/d/a>>b.zip");
  EXPECT_EQ(member, "c>>d.txt");

  const std::pair<const char*, bool> stored[] = {
      {"/d/pack.zip>>inner.txt", true}, {"/d/PACK.Zip>>a>>b", true},
      {"/d/report>>v1.txt", false},     {"/d/a>>b", false},
      {"/d/x.zipper>>y", true},  // the extension is its first three characters
      {"/d/pack.zip", false},           {"/d/dir.zip/x>>y", false},
  };
  // IsMemberName has just the text to go by, so ">>" counts when the file name before it has a zip
  // extension in any case. In "/d/dir.zip/x>>y" that name is "x", and the zip in the directory's
  // name does not help.
  for (const auto& [name, isMember] : stored) EXPECT_EQ(IsMemberName(name), isMember) << name;
}

TEST_F(FNodeTest, DriveKeyIsTheMountPointHoldingTheFile) {
  const std::vector<platform::MountEntry> mounts = {
      {"/dev/sda1", "/", "ext4", false},
      {"/dev/sdb1", "/mnt/usb", "vfat", false},
  };
  // Both "/" and "/mnt/usb" hold this path, and the longer mount point wins.
  EXPECT_EQ(Rec("/mnt/usb/photos/a.jpg")->DriveKey(mounts), "/mnt/usb");
  // A mount point must match whole path components. A plain prefix test would put "/mnt/usbstick"
  // on the "/mnt/usb" drive.
  EXPECT_EQ(Rec("/mnt/usbstick/a.jpg")->DriveKey(mounts), "/");
  EXPECT_EQ(Rec("/home/a.jpg")->DriveKey(mounts), "/");
}

TEST_F(FNodeTest, SeparatorRecord) {
  auto sep = FNodeT::MakeSeparator();
  EXPECT_EQ(sep->FullName.size(), 78u);
  // The line is 77 dashes plus the closing slash, 78 characters in all. Code that shows or
  // recognises separators depends on this exact form.
  EXPECT_EQ(sep->FullName, std::string(77, '-') + "/");
  EXPECT_TRUE(sep->IsSeparator());
  EXPECT_EQ(sep->DiskSize, -1);
  // File sizes are zero or more, so -1 keeps a separator from comparing equal in size to a real
  // file, even an empty one.
  EXPECT_EQ(sep->CmpSize, -1);
  EXPECT_EQ(sep->Crc, -1);
  EXPECT_EQ(sep->ImageSig, -1);
  EXPECT_EQ(sep->PackedSize, 0);
  EXPECT_EQ(sep->Kind, kKindOther);
  EXPECT_EQ(sep->Stamp, TimeStamp{});
  EXPECT_FALSE(sep->OnDisk || sep->ArchiveAttr || sep->ReadOnlyAttr || sep->DelFlag);
  EXPECT_FALSE(Rec("/d/a.txt")->IsSeparator());
}

TEST_F(FNodeTest, SameNameIgnoresCaseAndPathAndLooksAt64Characters) {
  EXPECT_TRUE(SameName(*Rec("/a/readme.txt"), *Rec("/b/c/README.TXT")));
  EXPECT_FALSE(SameName(*Rec("/a/readme.txt"), *Rec("/a/readme.txt2")));
  const std::string stem(64, 'q');
  // The stem fills all 64 compared characters, so the differing digit at position 65 and the
  // extensions after it are not looked at.
  EXPECT_TRUE(SameName(*Rec("/a/" + stem + "1.txt"), *Rec("/b/" + stem + "2.doc")));
}

TEST_F(FNodeTest, SameSizeComparesCmpSizeAndSameSigTheSignatureOfTheKind) {
  // Both GIFs have CmpSize 1, so 5000 and 7 bytes on disk count as equal; the text files below
  // keep their real sizes and differ.
  EXPECT_TRUE(SameSize(*Rec("/a/x.gif", 5000), *Rec("/b/y.gif", 7)));
  EXPECT_FALSE(SameSize(*Rec("/a/x.txt", 5000), *Rec("/b/y.txt", 7)));

  auto gif1 = Rec("/a/x.gif", 10, 111);
  auto gif2 = Rec("/b/y.gif", 10, 222);
  // The CRCs 111 and 222 differ on purpose: a match can then come from nothing but the shared
  // ImageSig.
  gif1->ImageSig = gif2->ImageSig = 9;
  EXPECT_TRUE(SameSig(*gif1, *gif2));  // GIFs compare by colour set, not by Crc
  EXPECT_EQ(gif1->Signature(), 9);
  EXPECT_TRUE(SameSig(*Rec("/a/x.txt", 10, 5), *Rec("/b/y.txt", 10, 5)));
  EXPECT_FALSE(SameSig(*Rec("/a/x.txt", 10, 5), *Rec("/b/y.txt", 10, 6)));
}

}  // namespace
