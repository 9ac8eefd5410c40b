// Opening directories and parents of paths far beyond PATH_MAX, never through a link.
#include "platform/path_at.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

#include "deep_tree.h"
#include "platform/errno_status.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace platform {
namespace {

// The inode of what `fd` holds, or of `name` below it.
ino_t InodeOf(int fd, const char* name = "") {
  struct stat st;
  // An empty name with AT_EMPTY_PATH asks about the descriptor itself; a real name is looked up
  // below it, and a link there gives its own inode. Failure gives 0, which a later test uses to
  // show that a folder is gone.
  const int flags = *name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH;
  return ::fstatat(fd, name, &st, flags) == 0 ? st.st_ino : 0;
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class PathAtFixture : public testing::Test {
 protected:
  // Builds a/b/f with two links: alink leads to a, and a/blink leads to a/b because a relative
  // target starts at the link's own folder. A failed ASSERT here keeps the test body from running
  // on half a tree.
  void SetUp() override {
    ASSERT_EQ(mkdir((dir_ / "a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "a/b").c_str(), 0755), 0);
    dir_.Write("a/b/f", "data");
    ASSERT_EQ(symlink("a", (dir_ / "alink").c_str()), 0);
    ASSERT_EQ(symlink("b", (dir_ / "a/blink").c_str()), 0);
  }
  TempDir dir_;
};

TEST_F(PathAtFixture, OpensTheDirectoryAndTheParentOfAPath) {
  struct Case {
    std::string path;
    std::string expectDir;  // the directory OpenDirectoryPath should give
  };
  const std::string root = dir_.Path();
  // Doubled slashes, "." components and a trailing slash must not change which directory is
  // opened.
  for (const Case& c : {Case{root + "/a/b", root + "/a/b"}, Case{root + "/a//./b/", root + "/a/b"},
                        Case{root, root}, Case{"/", "/"}}) {
    UniqueFd dir;
    // Starting at -1 proves that success writes 0 instead of leaving the variable untouched.
    int32_t status = -1;
    ASSERT_TRUE(OpenDirectoryPath(c.path, dir, status)) << c.path << " " << status;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(InodeOf(dir.Get()), InodeOf(c.expectDir)) << c.path;
  }

  UniqueFd parent;
  std::string leaf;
  int32_t status = -1;
  ASSERT_TRUE(OpenParentDirectory(root + "/a/b/f", parent, leaf, status));
  EXPECT_EQ(leaf, "f");
  EXPECT_EQ(InodeOf(parent.Get(), "f"), InodeOf(root + "/a/b/f"));
  // The trailing slash is dropped before the split, so the leaf is "b" and the parent is a, not b
  // with an empty leaf. The same UniqueFd is handed in again and takes the new descriptor.
  ASSERT_TRUE(OpenParentDirectory(root + "/a/b/", parent, leaf, status));
  EXPECT_EQ(leaf, "b");
  EXPECT_EQ(InodeOf(parent.Get()), InodeOf(root + "/a"));
  ASSERT_TRUE(OpenParentDirectory("/tmp", parent, leaf, status));
  EXPECT_EQ(leaf, "tmp");
  EXPECT_EQ(InodeOf(parent.Get()), InodeOf("/"));

  // The root has no parent and no leaf to name, so this fails with ENOENT; an empty path fails
  // too.
  EXPECT_FALSE(OpenParentDirectory("/", parent, leaf, status));
  EXPECT_EQ(status, StatusFromErrno(ENOENT));
  EXPECT_FALSE(OpenParentDirectory("", parent, leaf, status));
}

TEST_F(PathAtFixture, RelativePathsStartAtTheCurrentDirectoryOrTheBase) {
  ScopedCwd cwd(dir_.Path());
  UniqueFd parent;
  std::string leaf;
  int32_t status = -1;
  ASSERT_TRUE(OpenParentDirectory("a/b/f", parent, leaf, status));
  EXPECT_EQ(InodeOf(parent.Get()), InodeOf(dir_ / "a/b"));
  // Without a slash the parent is the current directory. f2 was never created: the leaf is split
  // off and named, and need not exist.
  ASSERT_TRUE(OpenParentDirectory("f2", parent, leaf, status));
  EXPECT_EQ(InodeOf(parent.Get()), InodeOf(dir_.Path()));
  EXPECT_EQ(leaf, "f2");

  UniqueFd base;
  ASSERT_TRUE(OpenDirectoryPath("a", base, status));
  UniqueFd below;
  ASSERT_TRUE(OpenDirectoryBelow(base.Get(), "b", below, status));
  EXPECT_EQ(InodeOf(below.Get()), InodeOf(dir_ / "a/b"));
  // An empty path below a base stands for the base itself.
  ASSERT_TRUE(OpenDirectoryBelow(base.Get(), "", below, status));
  EXPECT_EQ(InodeOf(below.Get()), InodeOf(dir_ / "a"));
}

TEST_F(PathAtFixture, NoLinkIsFollowedOutsideTheFollowedPrefix) {
  const std::string root = dir_.Path();
  struct Case {
    std::string path;
    size_t prefix;
    bool opens;
  };
  // "/alink" has 6 characters, so root.size() + 6 ends the prefix right after that link. It is
  // followed there, then b opens normally, but blink lies beyond the prefix and is refused.
  const Case cases[] = {
      {root + "/alink/b", 0, false},               // a link in the middle
      {root + "/a/blink", 0, false},               // a link as the last component
      {root + "/a/b/f", 0, false},                 // a file is no directory
      {root + "/alink/b", root.size() + 6, true},  // the link lies in the followed prefix
      {root + "/alink/blink", root.size() + 6, false},
      {root + "/a/b", 3, false},  // a prefix must end at a component's end
  };
  for (const Case& c : cases) {
    UniqueFd dir;
    int32_t status = 0;
    EXPECT_EQ(OpenDirectoryPath(c.path, dir, status, c.prefix), c.opens) << c.path;
    // The status must be zero exactly when the call succeeds; it starts at 0, so a refusal that
    // forgot to set it would show.
    EXPECT_EQ(status == 0, c.opens) << c.path;
  }
  UniqueFd parent;
  std::string leaf;
  int32_t status = 0;
  EXPECT_FALSE(OpenParentDirectory(root + "/alink/b/f", parent, leaf, status));
  // A refused link in the middle is reported as ENOTDIR, like any component that is no directory,
  // not as ELOOP.
  EXPECT_EQ(status, StatusFromErrno(ENOTDIR));
  // The leaf itself may be a link: it is named, not followed.
  ASSERT_TRUE(OpenParentDirectory(root + "/a/blink", parent, leaf, status));
  EXPECT_EQ(leaf, "blink");
}

TEST_F(PathAtFixture, PathsFarBeyondPathMaxAreOpened) {
  const std::string name(200, 'd');
  // With a PATH_MAX of 4096 this gives 8192 / 200 = 40 levels, or 40 * 201 = 8040 bytes with the
  // slashes. Each name stays below the usual limit of 255 bytes, so it is the whole path that is
  // too long.
  const int levels = 2 * PATH_MAX / 200;
  UniqueFd root;
  int32_t status = 0;
  ASSERT_TRUE(OpenDirectoryPath(dir_.Path(), root, status));
  // The kernel rejects a path of this length in a single call, so the tree is built, filled and
  // removed through descriptors. The one held for the deepest folder then serves as the reference
  // for what the long path must open.
  UniqueFd deepest(deep_tree::MakeChain(root.Get(), name, levels));
  ASSERT_TRUE(deepest.Valid());
  ASSERT_TRUE(deep_tree::WriteAt(deepest.Get(), "leaf", "x"));

  std::string path = dir_.Path();
  for (int i = 0; i < levels; ++i) path += "/" + name;
  ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX));
  UniqueFd dir;
  ASSERT_TRUE(OpenDirectoryPath(path, dir, status)) << status;
  EXPECT_EQ(InodeOf(dir.Get()), InodeOf(deepest.Get()));
  UniqueFd parent;
  std::string leaf;
  ASSERT_TRUE(OpenParentDirectory(path + "/leaf", parent, leaf, status));
  EXPECT_EQ(leaf, "leaf");
  EXPECT_EQ(InodeOf(parent.Get(), "leaf"), InodeOf(deepest.Get(), "leaf"));

  EXPECT_TRUE(deep_tree::RemoveTree(root.Get(), name));
  EXPECT_EQ(InodeOf(dir_ / name), 0u);
}

TEST_F(PathAtFixture, AParentThatCanBeEnteredButNotListedStillServes) {
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  // Mode 0311 gives the owner write and search and everyone else search, but nobody read. Passing
  // through to f works, while opening the folder for reading does not.
  ASSERT_EQ(chmod((dir_ / "a/b").c_str(), 0311), 0);
  const std::string root = dir_.Path();
  const ino_t fileInode = InodeOf(dir_ / "a/b/f");
  // Root ignores these permission bits, so the check needs an ordinary user. OpenParentDirectory
  // must succeed without read permission on the parent, and OpenDirectoryPath on the same folder
  // must fail with EACCES.
  EXPECT_TRUE(unprivileged::Run([&] {
    UniqueFd parent;
    std::string leaf;
    int32_t status = 0;
    if (!OpenParentDirectory(root + "/a/b/f", parent, leaf, status)) return false;
    if (InodeOf(parent.Get(), "f") != fileInode) return false;
    UniqueFd dir;
    return !OpenDirectoryPath(root + "/a/b", dir, status) && status == StatusFromErrno(EACCES);
  }));
}

TEST(UniqueFd, ClosesWhatItHoldsAndHandsItOver) {
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    UniqueFd owner(fd);
    UniqueFd moved(std::move(owner));
    // The moved-from object must let go of the descriptor, or both destructors would close the
    // same number.
    EXPECT_FALSE(owner.Valid());
    EXPECT_EQ(moved.Get(), fd);
  }
  // This has to come before the next open, which may be given the same number and make the closed
  // descriptor look alive.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
  UniqueFd kept(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // After Release the destructor no longer closes the descriptor, so the test does it by hand at
  // the end.
  fd = kept.Release();
  EXPECT_FALSE(kept.Valid());
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  ::close(fd);
}

}  // namespace
}  // namespace platform
