// Files: the open modes, full reads and writes, failures through the fault seam, and
// replacing a file atomically.
#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace platform {
namespace {

TEST(File, ReadsWholeFilesOfTheAwkwardSizes) {
  TempDir dir;
  for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 1u << 20}) {
    SCOPED_TRACE(size);
    std::string contents(size, '\0');
    for (size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7 + i / 251);
    const std::string path = dir.Write("f", contents);

    File f;
    ASSERT_TRUE(f.Open(path, OpenMode::ReadData)) << f.Status();
    EXPECT_EQ(f.Size(), static_cast<int64_t>(size));
    std::string back(size + 10, '?');
    EXPECT_EQ(f.Read(back.data(), back.size()), static_cast<int64_t>(size));
    back.resize(size);
    EXPECT_EQ(back, contents);
    EXPECT_EQ(f.Read(back.data(), 1), 0);  // at the end: nothing more
    EXPECT_TRUE(f.Close());
  }
}

TEST(File, ReadDataOpensOnlyRegularFiles) {
  TempDir dir;
  dir.Write("plain", "data");
  ASSERT_EQ(symlink("plain", (dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);  // no writer: a blocking open would hang
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::pair<std::string, int32_t> refused[] = {
      {dir / "link", 31}, {dir / "fifo", 31}, {dir / "sub", 31}, {"/dev/null", 31},
      {dir / "missing", 2},
  };
  for (const auto& [path, status] : refused) {
    File f;
    EXPECT_FALSE(f.Open(path, OpenMode::ReadData)) << path;
    EXPECT_EQ(f.Status(), status) << path;
    EXPECT_FALSE(f.IsOpen());
  }

  File f;
  ASSERT_TRUE(f.Open(dir / "plain", OpenMode::ReadData));
  // A plain file reads whole, whether or not its descriptor is still non-blocking.
  char back[8] = {};
  EXPECT_EQ(f.Read(back, sizeof back), 4) << f.Status();
  EXPECT_EQ(std::string(back, 4), "data");
  EXPECT_NE(fcntl(f.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(File, ReadDataOpensFilesOfOtherOwners) {
  // O_NOATIME is refused for files we do not own; the open is retried without it.
  File f;
  if (geteuid() == 0) GTEST_SKIP() << "root may use O_NOATIME everywhere";
  struct stat st;
  ASSERT_EQ(stat("/etc/passwd", &st), 0);
  ASSERT_NE(st.st_uid, geteuid());
  EXPECT_TRUE(f.Open("/etc/passwd", OpenMode::ReadData)) << f.Status();
}

TEST(File, WriteModes) {
  TempDir dir;
  const std::string path = dir / "out";
  File f;
  EXPECT_FALSE(f.Open(path, OpenMode::ReadWrite));  // must exist
  EXPECT_EQ(f.Status(), 2);

  ASSERT_TRUE(f.Open(path, OpenMode::CreateTruncate));
  ASSERT_TRUE(f.Write("hello", 5));
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.Open(path, OpenMode::Append));
  ASSERT_TRUE(f.Write(" world", 6));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(TempDir::Read(path), "hello world");

  ASSERT_TRUE(f.Open(path, OpenMode::ReadWrite));
  ASSERT_TRUE(f.Seek(6));
  ASSERT_TRUE(f.Write("W", 1));
  ASSERT_TRUE(f.Seek(0));
  char buf[11];
  EXPECT_EQ(f.Read(buf, sizeof buf), 11);
  EXPECT_EQ(std::string(buf, 11), "hello World");
  DirEntry e;
  ASSERT_TRUE(f.Stat(e));
  EXPECT_EQ(e.type, EntryType::Regular);
  EXPECT_EQ(e.size, 11u);
  ASSERT_TRUE(f.Close());

  EXPECT_FALSE(f.Open(path, OpenMode::CreateNew));  // already there
  ASSERT_TRUE(f.Open(path, OpenMode::CreateTruncate));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(TempDir::Read(path), "");
}

TEST(File, OperationsOnAClosedFileFail) {
  File f;
  char c;
  EXPECT_EQ(f.Read(&c, 1), -1);
  EXPECT_EQ(f.Status(), 6);
  EXPECT_FALSE(f.Write(&c, 1));
  EXPECT_FALSE(f.Seek(0));
  EXPECT_EQ(f.Size(), -1);
  EXPECT_FALSE(f.Close());
}

TEST(File, MovedFileOwnsTheDescriptor) {
  TempDir dir;
  const std::string path = dir.Write("a", "abc");
  File a;
  ASSERT_TRUE(a.Open(path, OpenMode::Read));
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  char buf[3];
  EXPECT_EQ(b.Read(buf, 3), 3);
}

TEST(File, InjectedOpenAndReadFaults) {
  TempDir dir;
  const std::string path = dir.Write("a", "abc");
  {
    IoFaults faults;
    faults.openErrno = EACCES;
    ScopedIoFaults install(faults);
    File f;
    EXPECT_FALSE(f.Open(path, OpenMode::Read));
    EXPECT_EQ(f.Status(), 5);
  }
  {
    IoFaults faults;
    faults.readErrno = EIO;
    ScopedIoFaults install(faults);
    File f;
    ASSERT_TRUE(f.Open(path, OpenMode::Read));
    char buf[3];
    EXPECT_EQ(f.Read(buf, 3), -1);
    EXPECT_EQ(f.Status(), 23);
  }
  File f;  // faults gone with their guard
  EXPECT_TRUE(f.Open(path, OpenMode::Read));
}

TEST(File, FullDiskFailsTheWriteAfterTheBytesThatFit) {
  TempDir dir;
  IoFaults faults;
  faults.writeFailAfterBytes = 4;
  ScopedIoFaults install(faults);
  File f;
  ASSERT_TRUE(f.Open(dir / "out", OpenMode::CreateTruncate));
  EXPECT_TRUE(f.Write("ab", 2));
  EXPECT_FALSE(f.Write("cdef", 4));
  EXPECT_EQ(f.Status(), 101);  // ENOSPC: a disk write error
  EXPECT_FALSE(f.Write("g", 1));
  f.Close();
  EXPECT_EQ(TempDir::Read(dir / "out"), "abcd");
}

TEST(RemoveAndRename, AnswerTheirStatus) {
  TempDir dir;
  dir.Write("a", "1");
  int32_t status = -1;
  ASSERT_TRUE(RenameFile(dir / "a", dir / "b", status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempDir::Read(dir / "b"), "1");
  EXPECT_FALSE(RenameFile(dir / "a", dir / "c", status));
  EXPECT_EQ(status, 2);
  {
    IoFaults faults;
    faults.removeErrno = EROFS;
    ScopedIoFaults install(faults);
    EXPECT_FALSE(RemoveFile(dir / "b", status));
    EXPECT_EQ(status, 19);
  }
  ASSERT_TRUE(RemoveFile(dir / "b", status));
  EXPECT_FALSE(RemoveFile(dir / "b", status));
  EXPECT_EQ(status, 2);
}

TEST(WriteFileAtomically, ReplacesTheFileAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = dir.Write("settings", "old");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  int32_t status = -1;
  ASSERT_TRUE(WriteFileAtomically(path, "new contents", status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempDir::Read(path), "new contents");
  EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(WriteFileAtomically(dir / "fresh", "", status));  // a new, empty file
  EXPECT_EQ(TempDir::Read(dir / "fresh"), "");
}

TEST(WriteFileAtomically, AnyFailureLeavesTheOldFileIntact) {
  struct Case {
    const char* what;
    IoFaults faults;
    int32_t status;
  };
  IoFaults shortWrite;
  shortWrite.writeFailAfterBytes = 3;
  IoFaults noRename;
  noRename.renameErrno = EACCES;
  IoFaults noOpen;
  noOpen.openErrno = EMFILE;
  const Case cases[] = {
      {"disk full part way", shortWrite, 101},
      {"rename refused", noRename, 5},
      {"no descriptor", noOpen, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Write("catalogue", "the old catalogue");
    int32_t status = 0;
    {
      ScopedIoFaults install(c.faults);
      EXPECT_FALSE(WriteFileAtomically(path, "a new and longer catalogue", status));
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(TempDir::Read(path), "the old catalogue");
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1) << "temporary left behind";
  }
}

TEST(WriteFileAtomically, WritesThroughALinkAndIgnoresAPlantedTemporary) {
  TempDir dir;
  dir.Write("real.ini", "old");
  ASSERT_EQ(symlink("real.ini", (dir / "link.ini").c_str()), 0);
  // A link where the temporary goes must not be written through.
  dir.Write("victim", "keep");
  ASSERT_EQ(symlink("victim", (dir / "real.ini.tmp").c_str()), 0);

  int32_t status = 0;
  ASSERT_TRUE(WriteFileAtomically(dir / "link.ini", "new", status)) << status;
  EXPECT_EQ(TempDir::Read(dir / "real.ini"), "new");
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TempDir::Read(dir / "victim"), "keep");
}

TEST(WriteFileAtomically, MissingDirectoryFails) {
  TempDir dir;
  int32_t status = 0;
  EXPECT_FALSE(WriteFileAtomically(dir / "no/such/file", "x", status));
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace platform
