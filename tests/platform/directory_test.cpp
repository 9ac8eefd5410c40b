// Reading directories over a fixture of the entries that trip up scanners.
#include "platform/directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "temp_dir.h"

namespace platform {
namespace {

// Reads a directory holding files, links, a FIFO, a socket and a subdirectory, and checks what
// DirReader and StatPath say of each. A reader is opened by path or from an open parent, then Next
// fills one DirEntry per call until it answers false; Status then tells a plain end from a
// failure. Injected faults act only while their ScopedIoFaults lives, so each sits in its own
// block.
const std::string kOddName = "b c \xC3\xA9t\xC3\xA9.txt";  // blanks and UTF-8

class DirectoryFixture : public testing::Test {
 protected:
  // Sizes lie on and beside 4096, and the links lead to a file, to a directory and to nothing, so
  // an entry that was followed would show the wrong type or size.
  void SetUp() override {
    dir_.Write("empty", "");
    dir_.Write("f4095", std::string(4095, 'x'));
    dir_.Write("f4096", std::string(4096, 'x'));
    dir_.Write("f4097", std::string(4097, 'x'));
    dir_.Write(".hidden", "dot");
    dir_.Write(kOddName, "odd");
    ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f4096", (dir_ / "link").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir_ / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  }

  // Reads to the end and keys the entries by name. A name met twice fails the test, which the map
  // alone would hide.
  std::map<std::string, DirEntry> ReadAll(const std::string& path) {
    std::map<std::string, DirEntry> entries;
    DirReader reader;
    EXPECT_TRUE(reader.Open(path)) << reader.Status();
    DirEntry e;
    while (reader.Next(e)) {
      EXPECT_EQ(reader.Status(), 0) << e.name;
      EXPECT_TRUE(entries.emplace(e.name, e).second) << "twice: " << e.name;
    }
    // Next answers false both at the end and on failure; status 0 is what proves the listing
    // complete.
    EXPECT_EQ(reader.Status(), 0);
    return entries;
  }

  TempDir dir_;
};

TEST_F(DirectoryFixture, ListsEveryEntryWithItsOwnTypeAndSize) {
  // The link sizes are the lengths of their targets: "f4096" is 5, "sub" is 3 and "nowhere" is 7.
  const auto entries = ReadAll(dir_.Path());
  const std::map<std::string, std::pair<EntryType, uint64_t>> expected = {
      {"empty", {EntryType::Regular, 0}},    {"f4095", {EntryType::Regular, 4095}},
      {"f4096", {EntryType::Regular, 4096}}, {"f4097", {EntryType::Regular, 4097}},
      {".hidden", {EntryType::Regular, 3}},  {kOddName, {EntryType::Regular, 3}},
      {"sub", {EntryType::Directory, 0}},    {"link", {EntryType::Symlink, 5}},
      {"dirlink", {EntryType::Symlink, 3}},  {"dangling", {EntryType::Symlink, 7}},
      {"fifo", {EntryType::Fifo, 0}},
  };
  ASSERT_EQ(entries.size(), expected.size());  // "." and ".." are not answered
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(entries.count(name));
    const DirEntry& e = entries.at(name);
    EXPECT_EQ(e.type, want.first);
    // A link answers its own size (the length of its target text), never the target's.
    if (want.first != EntryType::Directory) {
      EXPECT_EQ(e.size, want.second);
    }
  }

  struct stat st;
  ASSERT_EQ(lstat((dir_ / "f4096").c_str(), &st), 0);
  const DirEntry& f = entries.at("f4096");
  EXPECT_EQ(f.ino, st.st_ino);
  EXPECT_EQ(f.dev, st.st_dev);
  EXPECT_EQ(f.mtime, st.st_mtim.tv_sec);
  EXPECT_EQ(f.mode, st.st_mode);
  // The link has an inode of its own, so one equal to that of its target would mean it had been
  // followed.
  EXPECT_NE(entries.at("link").ino, f.ino);
}

TEST_F(DirectoryFixture, SeesSocketsAsSockets) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir_ / "sock";
  // The comparison is >= because the path needs one more byte for its closing zero, which the
  // zeroed addr supplies.
  if (path.size() >= sizeof addr.sun_path) GTEST_SKIP() << "scratch path too long for a socket";
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing the socket leaves its name in the directory, and that name is what the reader has to
  // find.
  close(s);
  EXPECT_EQ(ReadAll(dir_.Path()).at("sock").type, EntryType::Socket);
}

TEST_F(DirectoryFixture, OpenFollowsARootLinkButOpenChildRefusesLinks) {
  EXPECT_EQ(ReadAll(dir_ / "dirlink").size(), 0u);  // the user named it: followed

  DirReader parent;
  ASSERT_TRUE(parent.Open(dir_.Path()));
  DirReader child;
  EXPECT_TRUE(child.OpenChild(parent, "sub"));
  // The child is still open on "sub" here. A refused open must also let go of that, as IsOpen
  // shows below.
  EXPECT_FALSE(child.OpenChild(parent, "dirlink"));  // swapped for a link: refused
  EXPECT_NE(child.Status(), 0);
  EXPECT_FALSE(child.IsOpen());
  EXPECT_FALSE(child.OpenChild(parent, "f4096"));
  EXPECT_EQ(child.Status(), 3);  // not a directory
}

TEST(DirReader, ReportsOpenFailures) {
  TempDir dir;
  dir.Write("file", "x");
  const std::pair<std::string, int32_t> cases[] = {
      {dir / "missing", 2},
      {dir / "file", 3},
      {dir / "missing/deeper", 2},
  };
  for (const auto& [path, status] : cases) {
    DirReader reader;
    EXPECT_FALSE(reader.Open(path)) << path;
    EXPECT_EQ(reader.Status(), status) << path;
    DirEntry e;
    EXPECT_FALSE(reader.Next(e));  // reading an unopened reader fails cleanly
  }
}

TEST(DirReader, UnreadableDirectoryIsAccessDenied) {
  // Permission bits do not stop root, so mode 0 would not make the open fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0), 0);
  DirReader reader;
  EXPECT_FALSE(reader.Open(dir / "locked"));
  EXPECT_EQ(reader.Status(), 5);
}

TEST(DirReader, InjectedFaults) {
  TempDir dir;
  dir.Write("a", "1");
  {
    IoFaults faults;
    // EMFILE means the process has no descriptor left; it is reported as 4.
    faults.dirOpenErrno = EMFILE;
    ScopedIoFaults install(faults);
    DirReader reader;
    EXPECT_FALSE(reader.Open(dir.Path()));
    EXPECT_EQ(reader.Status(), 4);
  }
  {
    // An entry that cannot be examined is answered as Other with its status, never as
    // a file that could be catalogued.
    IoFaults faults;
    faults.statErrno = EACCES;
    ScopedIoFaults install(faults);
    DirReader reader;
    ASSERT_TRUE(reader.Open(dir.Path()));
    DirEntry e;
    // Next still answers true, so one bad entry does not end the listing; its name is known even
    // though its details are not.
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.name, "a");
    EXPECT_EQ(e.type, EntryType::Other);
    EXPECT_EQ(reader.Status(), 5);
    EXPECT_FALSE(reader.Next(e));
    // The status belongs to the latest call: the 5 of the bad entry does not linger at the end.
    EXPECT_EQ(reader.Status(), 0);

    int32_t status = 0;
    EXPECT_FALSE(StatPath(dir / "a", e, status));
    EXPECT_EQ(status, 5);
  }
}

TEST(StatPath, DoesNotFollowLinks) {
  TempDir dir;
  dir.Write("target", "12345");
  ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
  DirEntry e;
  // Starting at -1 shows that success writes the 0 itself.
  int32_t status = -1;
  ASSERT_TRUE(StatPath(dir / "target", e, status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e.type, EntryType::Regular);
  EXPECT_EQ(e.size, 5u);
  // The name is the whole path as passed in, unlike the bare names that Next gives.
  EXPECT_EQ(e.name, dir / "target");
  ASSERT_TRUE(StatPath(dir / "link", e, status));
  EXPECT_EQ(e.type, EntryType::Symlink);
  EXPECT_FALSE(StatPath(dir / "none", e, status));
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace platform
