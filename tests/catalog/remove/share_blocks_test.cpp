// Tests of replacing a duplicate by the kept copy's blocks on file systems that share them
// (btrfs, XFS), each made in an image file loop-mounted in a child's mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/link_copy.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "platform/temp_dir.h"

namespace {

constexpr int kCannotMount = 77;

// Bytes that no file system stores as a hole or compresses away: a few blocks and a tail.
std::string Contents(uint32_t seed, size_t size = 3 * 65536 + 1234) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// True when every extent of the file is marked shared (FIEMAP, written out first).
bool AllExtentsShared(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  constexpr unsigned kExtents = 64;
  std::vector<uint64_t> buffer((sizeof(fiemap) + kExtents * sizeof(fiemap_extent)) / 8 + 1, 0);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  const bool read = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  ::close(fd);
  if (!read || map->fm_mapped_extents == 0) return false;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
    if ((map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) return false;
  return true;
}

struct stat Lstat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// Runs `check` in a child with a fresh file system of `type` mounted at a folder; the
// child writes each failed expectation as a line of a report the test reads back. Skips
// the test where no image can be made or mounted.
void OnFreshFileSystem(
    const std::string& type,
    const std::function<void(const std::string&, std::vector<std::string>&)>& check) {
  ScratchDir dir;
  const std::string image = dir.Path("fs.img");
  const std::string mountPoint = dir.MakeDir("mnt");
  const std::string report = dir.Path("report.txt");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string make = "{ truncate -s 320M '" + image + "' && mkfs." + type + " -q '" +
                             image + "' && mount -o loop -t " + type + " '" + image + "' '" +
                             mountPoint + "'; } >'" + dir.Path("mount.log") + "' 2>&1";
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        std::system(make.c_str()) != 0)
      _exit(kCannotMount);
    std::vector<std::string> failures;
    check(mountPoint, failures);
    std::ofstream out(report);
    for (const std::string& line : failures) out << line << "\n";
    out.close();
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount)
    GTEST_SKIP() << "no " << type << " image can be made and loop-mounted here: "
                 << TempDir::Read(dir.Path("mount.log"));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(report);
  ASSERT_TRUE(in.good()) << "the child wrote no report";
  for (std::string line; std::getline(in, line);) ADD_FAILURE() << type << ": " << line;
}

#define CHECK_IN_CHILD(condition) \
  if (!(condition)) failures.push_back(#condition)

// Share makes the blocks one, and each file keeps its own inode and times.
void ShareKeepsInodesAndTimes(const std::string& root, std::vector<std::string>& failures) {
  const std::string kept = root + "/kept.bin";
  const std::string marked = root + "/marked.bin";
  const std::string bytes = Contents(1);
  WriteFile(kept, bytes);
  WriteFile(marked, bytes);
  ::sync();
  CHECK_IN_CHILD(!AllExtentsShared(marked));
  FSortListT list;
  list.Append(ScannedRecord(kept));
  list.Append(ScannedRecord(marked));
  const struct stat keptBefore = Lstat(kept);
  const struct stat markedBefore = Lstat(marked);
  CHECK_IN_CHILD(KeptCopyFor(list, 2, {}) == 0);
  const LinkOutcome outcome =
      ReplaceByKeptCopy(list, 2, 0, kMethodSignature, LinkKind::SharedBlocks);
  CHECK_IN_CHILD(outcome.Done());
  if (!outcome.Done())
    failures.push_back("refused: " + std::to_string(static_cast<int>(outcome.refused)) +
                       " status " + std::to_string(outcome.status));
  CHECK_IN_CHILD(AllExtentsShared(marked));
  CHECK_IN_CHILD(AllExtentsShared(kept));
  const struct stat keptAfter = Lstat(kept);
  const struct stat markedAfter = Lstat(marked);
  CHECK_IN_CHILD(markedAfter.st_ino == markedBefore.st_ino);
  CHECK_IN_CHILD(keptAfter.st_ino == keptBefore.st_ino);
  CHECK_IN_CHILD(markedAfter.st_nlink == 1 && keptAfter.st_nlink == 1);
  CHECK_IN_CHILD(markedAfter.st_mtim.tv_sec == markedBefore.st_mtim.tv_sec &&
                 markedAfter.st_mtim.tv_nsec == markedBefore.st_mtim.tv_nsec);
  CHECK_IN_CHILD(keptAfter.st_mtim.tv_sec == keptBefore.st_mtim.tv_sec &&
                 keptAfter.st_mtim.tv_nsec == keptBefore.st_mtim.tv_nsec);
  CHECK_IN_CHILD(TempDir::Read(marked) == bytes);
}

// Files that differ in one byte: the proof refuses them, and so does the kernel itself
// when asked without the proof; both stay as they were.
void OneByteApartIsRefused(const std::string& root, std::vector<std::string>& failures) {
  const std::string kept = root + "/kept.bin";
  const std::string marked = root + "/marked.bin";
  const std::string bytes = Contents(2);
  std::string other = bytes;
  other[other.size() / 2] ^= 1;
  WriteFile(kept, bytes);
  WriteFile(marked, other);
  ::sync();
  FSortListT list;
  list.Append(ScannedRecord(kept));
  list.Append(ScannedRecord(marked));
  CHECK_IN_CHILD(ReplaceByKeptCopy(list, 2, 0, kMethodSignature, LinkKind::SharedBlocks).refused ==
                 LinkRefusal::NoMatch);
  const int keptFd = ::open(kept.c_str(), O_RDONLY);
  const int markedFd = ::open(marked.c_str(), O_RDONLY);
  int32_t status = 0;
  CHECK_IN_CHILD(ShareBlocks(markedFd, keptFd, other.size(), status) == LinkRefusal::NoMatch);
  ::close(keptFd);
  ::close(markedFd);
  CHECK_IN_CHILD(!AllExtentsShared(marked));
  CHECK_IN_CHILD(TempDir::Read(marked) == other);
  CHECK_IN_CHILD(TempDir::Read(kept) == bytes);
}

TEST(ShareBlocksTest, OnBtrfsTheBlocksBecomeSharedAndEachFileKeepsItsInodeAndTimes) {
  OnFreshFileSystem("btrfs", ShareKeepsInodesAndTimes);
}

TEST(ShareBlocksTest, OnXfsTheBlocksBecomeSharedAndEachFileKeepsItsInodeAndTimes) {
  OnFreshFileSystem("xfs", ShareKeepsInodesAndTimes);
}

TEST(ShareBlocksTest, OnBtrfsFilesOneByteApartAreRefusedAndLeftAsTheyWere) {
  OnFreshFileSystem("btrfs", OneByteApartIsRefused);
}

TEST(ShareBlocksTest, OnXfsFilesOneByteApartAreRefusedAndLeftAsTheyWere) {
  OnFreshFileSystem("xfs", OneByteApartIsRefused);
}

// A file system that cannot share blocks says so, and nothing changes.
TEST(ShareBlocksTest, WhereTheFileSystemCannotShareTheFileIsLeftAlone) {
  ScratchDir dir;
  const std::string bytes = Contents(3);
  const std::string kept = dir.Path("kept.bin");
  const std::string marked = dir.Path("marked.bin");
  WriteFile(kept, bytes);
  WriteFile(marked, bytes);
  FSortListT list;
  list.Append(ScannedRecord(kept));
  list.Append(ScannedRecord(marked));
  const struct stat before = Lstat(marked);
  const LinkOutcome outcome =
      ReplaceByKeptCopy(list, 2, 0, kMethodSignature, LinkKind::SharedBlocks);
  if (outcome.Done()) GTEST_SKIP() << "the temporary folder's file system shares blocks";
  EXPECT_EQ(outcome.refused, LinkRefusal::Unsupported) << outcome.status;
  EXPECT_EQ(Lstat(marked).st_ino, before.st_ino);
  EXPECT_EQ(TempDir::Read(marked), bytes);
}

}  // namespace
