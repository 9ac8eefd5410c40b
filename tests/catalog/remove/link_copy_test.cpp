// Tests of replacing a duplicate by a hard link to its kept copy: the proof before it, the
// hidden name it is made under, and what a crash between link and rename leaves.
#include "catalog/remove/link_copy.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/walk/mask_list.h"
#include "catalog/walk/pending_link.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/status.h"
#include "platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the names are sorted to allow exact comparison. Dot files are
// listed too, which is how a hidden link left behind would show up.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// lstat describes a symlink itself instead of following it, so a path replaced by a link cannot
// pass for the old file. On failure the result is all zeros and the test is already marked as
// failed.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Inode numbers are unique within one device only, so both have to match.
bool SameInode(const std::string& a, const std::string& b) {
  const struct stat sa = Lstat(a);
  const struct stat sb = Lstat(b);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What the seam saw and does between the link and the rename.
std::string hiddenSeen;
// Returning false stops the replacement after the link is made and before the rename, which leaves
// the disk as a process dying at that point would. The path is kept for the test to inspect.
bool Crash(const std::string& hidden) {
  hiddenSeen = hidden;
  return false;
}

// The fixture owns one scratch folder and one list. The linked hook and Settings are global and
// are reset after each test, so a simulated crash cannot reach the next one.
class LinkCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    hiddenSeen.clear();
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  void TearDown() override {
    SetLinkedHook(nullptr);
    SetDefaults(Settings);
  }
  // A group of the given files followed by a separator, as grouping leaves it.
  void Group(const std::vector<std::string>& paths) {
    // The record captures the file as it is now. A test that wants a stale record has to change
    // the file after this call, and one that does not must finish writing before it.
    for (const std::string& p : paths) list_.Append(ScannedRecord(p));
    list_.Append(FNodeT::MakeSeparator());
  }
  // The two numbers count differently: n is a position from 1, kept is a slot from 0. Link(2, 0)
  // replaces the second file by a link to the first.
  LinkOutcome Link(int n, int kept, int method = kMethodSignature) {
    return ReplaceByKeptCopy(list_, n, kept, method, LinkKind::HardLink);
  }

  ScratchDir dir_;
  FSortListT list_;
};

// Three equal files are listed and the second is replaced. Its name must then lead to the first
// file's inode, whose link count rises from 1 to 2, while the third, though equal, keeps its own
// inode and a count of 1.
TEST_F(LinkCopyTest, AMarkedCopyBecomesALinkToTheKeptCopyAndNothingElseChanges) {
  const std::string kept = dir_.Write("a/photo.jpg", "the same bytes");
  const std::string marked = dir_.Write("b/photo.jpg", "the same bytes");
  const std::string other = dir_.Write("b/other.jpg", "the same bytes");
  Group({kept, marked, other});
  const struct stat keptBefore = Lstat(kept);
  const struct stat otherBefore = Lstat(other);

  ASSERT_EQ(KeptCopyFor(list_, 2, {}), 0);
  const LinkOutcome outcome = Link(2, 0);
  EXPECT_TRUE(outcome.Done()) << static_cast<int>(outcome.refused);
  EXPECT_EQ(outcome.keptPath, kept);
  EXPECT_TRUE(SameInode(marked, kept));
  EXPECT_EQ(Lstat(kept).st_nlink, 2u);
  // The shared inode must be the kept copy's old one. Linking in the wrong direction would also
  // make the two names equal, but would fail here.
  EXPECT_EQ(Lstat(kept).st_ino, keptBefore.st_ino);
  EXPECT_EQ(Lstat(other).st_ino, otherBefore.st_ino);  // the other names are untouched
  EXPECT_EQ(Lstat(other).st_nlink, 1u);
  EXPECT_EQ(TempDir::Read(marked), "the same bytes");
  // No hidden name stays behind.
  EXPECT_EQ(Entries(dir_.Path("b")), (std::vector<std::string>{"other.jpg", "photo.jpg"}));
}

// What happens to the kept copy just before the action, and what it must leave.
void ChangeKept(const std::string& path) {
  // The inode stays the same but the size goes from 12 to 14 bytes, so the inode alone could not
  // reveal the change.
  std::ofstream(path, std::ios::trunc) << "other bytes!!!";
}
void RemoveKept(const std::string& path) { fs::remove(path); }
// The twin holds the same bytes, so following the link would still find matching contents. The
// refusal has to come from looking at the path itself.
void SymlinkKept(const std::string& path) {
  const std::string twin = path + ".twin";
  fs::copy_file(path, twin);
  fs::remove(path);
  fs::create_symlink(twin, path);
}
// Only the modification time moves, to a fixed past second; UTIME_OMIT leaves the access time
// alone, and the bytes are not touched.
void TouchKept(const std::string& path) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Each case changes the kept copy after both records are made and before the replacement. The
// marked file would be lost for a copy that is no longer proven, so it must keep its inode, its
// link count, its time and its bytes.
TEST_F(LinkCopyTest, AKeptCopyChangedJustBeforeLeavesTheMarkedFileUntouched) {
  const struct {
    const char* what;
    void (*change)(const std::string&);
    LinkRefusal refusal;
  } cases[] = {
      {"kept copy rewritten", ChangeKept, LinkRefusal::KeptChanged},
      {"kept copy removed", RemoveKept, LinkRefusal::KeptChanged},
      {"kept copy replaced by a symlink", SymlinkKept, LinkRefusal::KeptChanged},
      {"kept copy's time moved", TouchKept, LinkRefusal::KeptChanged},
  };
  for (const auto& c : cases) {
    FSortListT list;
    // A fresh folder for each case keeps the twin or the missing file of one case out of the next.
    ScratchDir dir;
    const std::string kept = dir.Write("a/f", "same content");
    const std::string marked = dir.Write("b/f", "same content");
    list.Append(ScannedRecord(kept));
    list.Append(ScannedRecord(marked));
    const struct stat before = Lstat(marked);
    c.change(kept);
    const LinkOutcome outcome = ReplaceByKeptCopy(list, 2, 0, kMethodSignature, LinkKind::HardLink);
    EXPECT_EQ(outcome.refused, c.refusal) << c.what;
    const struct stat after = Lstat(marked);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_nlink, 1u) << c.what;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.what;
    EXPECT_EQ(TempDir::Read(marked), "same content") << c.what;
    // Finding f alone shows that the refusal left no half-made hidden link.
    EXPECT_EQ(Entries(dir.Path("b")), std::vector<std::string>{"f"}) << c.what;
  }
}

TEST_F(LinkCopyTest, AMarkedFileThatChangedOrDiffersIsLeftAlone) {
  const std::string kept = dir_.Write("a/f", "content one");
  const std::string marked = dir_.Write("b/f", "content one");
  // Both texts are 11 bytes long, so the size cannot tell this file from the kept copy and the
  // contents have to be compared.
  const std::string differs = dir_.Write("c/f", "content two");
  Group({kept, marked, differs});
  // Other bytes of the same size, written after the search: the record's time no longer fits.
  TouchKept(marked);
  // The bytes of b/f still equal the kept copy's, so this refusal rests on the time alone. A
  // record that no longer fits its file is not acted on.
  EXPECT_EQ(Link(2, 0).refused, LinkRefusal::Changed);
  // Bytes that differ from the kept copy's now, as the record still describes them.
  EXPECT_EQ(Link(3, 0).refused, LinkRefusal::NoMatch);
  EXPECT_EQ(Lstat(kept).st_nlink, 1u);
  EXPECT_EQ(TempDir::Read(differs), "content two");
}

// The two names already share one inode, so a link would gain nothing. POSIX rename also does
// nothing, and reports success, when both names belong to the same inode; a hidden link renamed
// over b/f would therefore stay behind, which the last check rules out.
TEST_F(LinkCopyTest, TwoNamesOfOneInodeAreNeverLinkedToEachOther) {
  const std::string kept = dir_.Write("a/f", "one file");
  const std::string second = dir_.Path("b/f");
  fs::create_directories(dir_.Path("b"));
  fs::create_hard_link(kept, second);
  Group({kept, second});
  EXPECT_EQ(Link(2, 0).refused, LinkRefusal::SameFile);
  EXPECT_EQ(Lstat(kept).st_nlink, 2u);
  EXPECT_EQ(Entries(dir_.Path("b")), std::vector<std::string>{"f"});
}

// The bytes are equal here, so the refusal comes from the method alone. Groups formed by name or
// size prove nothing about contents, and this holds for both kinds of link.
TEST_F(LinkCopyTest, NameAndSizeGroupsAreRefusedAsNoCopies) {
  const std::string kept = dir_.Write("a/f", "same");
  const std::string marked = dir_.Write("b/f", "same");
  Group({kept, marked});
  for (int method : {kMethodFileName, kMethodFileSize}) {
    for (LinkKind kind : {LinkKind::HardLink, LinkKind::SharedBlocks}) {
      EXPECT_EQ(ReplaceByKeptCopy(list_, 2, 0, method, kind).refused, LinkRefusal::NotCopies)
          << method;
    }
  }
  EXPECT_EQ(Lstat(marked).st_nlink, 1u);
  EXPECT_EQ(Lstat(kept).st_nlink, 1u);
}

TEST_F(LinkCopyTest, TheKeptCopyIsTheFirstUnchosenMemberOfTheGroupOnTheSameFileSystem) {
  const std::string a = dir_.Write("a", "x");
  const std::string b = dir_.Write("b", "x");
  const std::string c = dir_.Write("c", "x");
  Group({a, b, c});
  Group({dir_.Write("d", "y"), dir_.Write("e", "y")});
  // The flags go by slot: a, b, c, separator, d, e. With a, c and d chosen, positions 1 and 3 both
  // get b in slot 1, and position 5, which is d, gets e in slot 5. The search stays within the
  // group, so a is never offered e.
  const std::vector<bool> chosen{true, false, true, false, true, false};
  EXPECT_EQ(KeptCopyFor(list_, 1, chosen), 1);
  EXPECT_EQ(KeptCopyFor(list_, 3, chosen), 1);
  EXPECT_EQ(KeptCopyFor(list_, 5, chosen), 5);
  // A group every member of which is chosen keeps none; a deleted member is none either.
  EXPECT_EQ(KeptCopyFor(list_, 1, {true, true, true}), -1);
  // b was the one unchosen member of its group; once it is flagged as deleted nothing is left to
  // link to, and the answer is -1.
  list_.Nth(1)->DelFlag = true;
  EXPECT_EQ(KeptCopyFor(list_, 1, chosen), -1);
  // Alone in the list, the highlighted file keeps the first other member.
  list_.Nth(1)->DelFlag = false;
  // With no choices given, the file asked about is itself left out, so c gets a in slot 0.
  EXPECT_EQ(KeptCopyFor(list_, 3, {}), 0);
}

// A file system of its own for the kept copy: a tmpfs mounted in a child's mount namespace.
TEST_F(LinkCopyTest, AKeptCopyOnAnotherFileSystemIsRefused) {
  const std::string marked = dir_.Write("b/f", "cross");
  const std::string mountPoint = dir_.MakeDir("m");
  // The mount is made in a child so that it disappears with the child's namespace. Failed
  // expectations there would not reach the parent's test run, so the exit code carries the result:
  // 0 for passed, 1 for failed, 77 for no mount possible.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: the child first gets its own mount namespace, then makes all its mounts
    // private so that nothing spreads back to the parent, and then mounts the tmpfs. Without root
    // it gives up at once.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
      _exit(77);
    const std::string kept = mountPoint + "/f";
    std::ofstream(kept) << "cross";
    FSortListT list;
    list.Append(ScannedRecord(marked));
    list.Append(ScannedRecord(kept));
    // Hard links cannot cross file systems, so the search for a kept copy must pass this one over,
    // and naming its slot outright must be refused as well.
    const bool notChosen = KeptCopyFor(list, 1, {}) == -1;
    const bool refused =
        ReplaceByKeptCopy(list, 1, 1, kMethodSignature, LinkKind::HardLink).refused ==
        LinkRefusal::NoKeptCopy;
    struct stat st;
    const bool untouched = ::lstat(marked.c_str(), &st) == 0 && st.st_nlink == 1;
    // _exit skips destructors and exit handlers, so the child does not clean up the scratch folder
    // that the parent still uses.
    _exit(notChosen && refused && untouched ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The hook stops the replacement halfway. At that point b holds the old f.txt and a hidden second
// name of the kept copy, so no contents are lost. The scan that follows has to remove the hidden
// name and nothing else.
TEST_F(LinkCopyTest, ACrashBetweenLinkAndRenameLeavesTheOldFileAndAHiddenNameTheNextSearchRemoves) {
  const std::string kept = dir_.Write("a/f.txt", "crash test");
  const std::string marked = dir_.Write("b/f.txt", "crash test");
  Group({kept, marked});
  const struct stat before = Lstat(marked);
  SetLinkedHook(Crash);
  EXPECT_EQ(Link(2, 0).refused, LinkRefusal::Failed);
  EXPECT_TRUE(IsPendingLinkName(fs::path(hiddenSeen).filename().string())) << hiddenSeen;
  EXPECT_EQ(Lstat(marked).st_ino, before.st_ino);
  EXPECT_EQ(TempDir::Read(marked), "crash test");
  const std::vector<std::string> left = Entries(dir_.Path("b"));
  ASSERT_EQ(left.size(), 2u);
  const std::string hidden = left[0] == "f.txt" ? left[1] : left[0];
  EXPECT_TRUE(IsPendingLinkName(hidden));
  // The hidden name is just another link to the kept copy, which is why the later scan can drop it
  // without losing data.
  EXPECT_TRUE(SameInode(dir_.Path("b/" + hidden), kept));
  SetLinkedHook(nullptr);

  // The next search: the hidden name goes, and neither file is lost.
  FSortListT catalogue;
  const TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue, masks, false);
  Scan(run, dir_.Root());
  EXPECT_EQ(Entries(dir_.Path("b")), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(catalogue.Count(), 2);
  // The count falls back from 2 to 1, so the hidden name was really unlinked and the kept copy
  // itself stayed.
  EXPECT_EQ(Lstat(kept).st_nlink, 1u);
  EXPECT_EQ(TempDir::Read(marked), "crash test");
}

// This file has the pending prefix but a link count of 1, unlike the leftover in the crash test,
// whose inode has a second name. Removing it would destroy its contents, so the prefix alone must
// not be enough.
TEST_F(LinkCopyTest, AHiddenNameThatIsAFilesOnlyNameIsLeftAlone) {
  const std::string only = dir_.Write(std::string(kPendingLinkPrefix) + "0123456789abcdef", "mine");
  FSortListT catalogue;
  const TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue, masks, false);
  Scan(run, dir_.Root());
  EXPECT_EQ(TempDir::Read(only), "mine");
}

TEST_F(LinkCopyTest, AHardLinkedGroupIsOneFileToTheNextSearch) {
  const std::string kept = dir_.Write("a/f", "linked once");
  const std::string marked = dir_.Write("b/f", "linked once");
  Group({kept, marked});
  ASSERT_TRUE(Link(2, 0).Done());
  FSortListT catalogue;
  const TMaskList masks = MasksFromSettings(Settings);
  TScanRun run(catalogue, masks, false);
  Scan(run, dir_.Root());
  // Two names are on the disk but one inode, so the scan lists one record. Otherwise the next
  // search would report the pair as duplicates again.
  EXPECT_EQ(catalogue.Count(), 1);
}

// Two hard links share one inode and so one owner and one mode, which means the marked file's own
// would be lost. Each step changes a single property and puts the mode back to 0644 before the
// owner is tried.
TEST_F(LinkCopyTest, MetadataDiffersWhenOwnerOrModeDiffer) {
  const std::string kept = dir_.Write("a/f", "meta");
  const std::string marked = dir_.Write("b/f", "meta");
  Group({kept, marked});
  ::chmod(kept.c_str(), 0644);
  ::chmod(marked.c_str(), 0644);
  EXPECT_FALSE(MetadataDiffers(list_, 2, 0));
  ::chmod(marked.c_str(), 0600);
  EXPECT_TRUE(MetadataDiffers(list_, 2, 0));
  ::chmod(marked.c_str(), 0644);
  // Giving a file to another owner takes root, so this part runs for root only.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(marked.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(MetadataDiffers(list_, 2, 0));
  }
}

TEST_F(LinkCopyTest, ArchiveMembersAreRefused) {
  const std::string kept = dir_.Write("a/f", "m");
  list_.Append(ScannedRecord(kept));
  // An ordinary file supplies a valid record, which is then turned into a member by its name and
  // flag.
  auto member = ScannedRecord(dir_.Write("z.zip", "m"));
  member->FullName += ">>f";
  member->Member = true;
  list_.Append(std::move(member));
  EXPECT_EQ(Link(2, 0).refused, LinkRefusal::Member);
  // Here the member is the kept copy, in slot 1. A member has no inode of its own to link to, so
  // it is refused on either side.
  EXPECT_EQ(Link(1, 1).refused, LinkRefusal::Member);
}

}  // namespace
