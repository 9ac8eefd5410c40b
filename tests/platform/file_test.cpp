// Files: the open modes, full reads and writes, failures through the fault seam, and
// replacing a file atomically.
#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deep_tree.h"
#include "temp_dir.h"

namespace platform {
namespace {

// Runs File, RenameFile, RemoveFile and ReplaceOwnFile on real files in a new scratch directory
// per test. Most tests plant files or links, perhaps install IoFaults for the length of a block,
// make the call, and then check three things: the result, the status code and what is left on
// disk. A fault acts only while its ScopedIoFaults lives. The replace tests compare names, link
// texts and contents as well, because a refusal or failure must leave the directory as it was.
TEST(File, ReadsWholeFilesOfTheAwkwardSizes) {
  TempDir dir;
  for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 1u << 20}) {
    SCOPED_TRACE(size);
    std::string contents(size, '\0');
    // The factor 7 alone would repeat every 256 bytes; adding i / 251 breaks that, so a block read
    // from the wrong offset differs. Byte 0 is 0, while byte 256 is 1793, which is 1 once cut to a
    // char.
    for (size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7 + i / 251);
    const std::string path = dir.Write("f", contents);

    File f;
    ASSERT_TRUE(f.Open(path, OpenMode::ReadData)) << f.Status();
    EXPECT_EQ(f.Size(), static_cast<int64_t>(size));
    // Asking for ten bytes more than the file holds shows that Read answers the count it got, not
    // the count it was asked for.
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
  // Whatever exists but is not a regular file gives 31, the link included although its target is
  // plain; only the missing name gives 2.
  const std::pair<std::string, int32_t> refused[] = {
      {dir / "link", 31}, {dir / "fifo", 31},   {dir / "sub", 31},
      {"/dev/null", 31},  {dir / "missing", 2},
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
  // Four bytes come back for a request of eight: a short count at the end of the file is no error.
  EXPECT_EQ(f.Read(back, sizeof back), 4) << f.Status();
  EXPECT_EQ(std::string(back, 4), "data");
  // Close-on-exec keeps the descriptor from leaking into programs started later.
  EXPECT_NE(fcntl(f.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(File, ReadDataOpensFilesOfOtherOwners) {
  // O_NOATIME is refused for files we do not own; the open is retried without it.
  File f;
  if (geteuid() == 0) GTEST_SKIP() << "root may use O_NOATIME everywhere";
  struct stat st;
  ASSERT_EQ(stat("/etc/passwd", &st), 0);
  // The test says something only if the file belongs to someone else, so that is checked first.
  ASSERT_NE(st.st_uid, geteuid());
  EXPECT_TRUE(f.Open("/etc/passwd", OpenMode::ReadData)) << f.Status();
}

TEST(File, WriteModes) {
  TempDir dir;
  const std::string path = dir / "out";
  File f;
  // ReadWrite never creates, so a wrong path is reported instead of leaving a new file there.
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
  // Seek counts from the start of the file: byte 6 is the w of "world", and the write replaces it
  // without moving what follows.
  ASSERT_TRUE(f.Seek(6));
  ASSERT_TRUE(f.Write("W", 1));
  // The write left the position at 7, so without this seek the read would give only the last four
  // bytes.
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
  // The same File serves again after a refused open. CreateTruncate empties the eleven bytes,
  // which the empty read below confirms.
  ASSERT_TRUE(f.Open(path, OpenMode::CreateTruncate));
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(TempDir::Read(path), "");
}

TEST(File, APathBeyondPathMaxIsOpenedThroughItsFolders) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (dir / "alias").c_str()), 0);
  const int real = open((dir / "real").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(real, 0);
  const std::string name(100, 'd');
  // With a PATH_MAX of 4096 this is 81 levels. Each adds a slash and 100 letters, so the chain is
  // 8181 characters, far more than one system call accepts as a path.
  const int levels = 2 * PATH_MAX / 101;
  // The directories are made one at a time from open descriptors, since no single call could take
  // the whole path.
  const int deepest = deep_tree::MakeChain(real, name, levels);
  ASSERT_GE(deepest, 0);
  ASSERT_TRUE(deep_tree::WriteAt(deepest, "leaf", "deep contents"));
  ASSERT_EQ(symlinkat("leaf", deepest, "link"), 0);
  // This link leads back to its own directory, so "here/leaf" names the same file as "leaf" and
  // only the link on the way can be the reason for a refusal.
  ASSERT_EQ(symlinkat(".", deepest, "here"), 0);
  close(deepest);
  std::string chain;
  for (int i = 0; i < levels; ++i) chain += "/" + name;

  struct Case {
    std::string path;
    bool opens;
  };
  // Links are allowed where the system itself could still follow them, near the start, but not as
  // the last name nor deep in the part that is walked folder by folder.
  const Case cases[] = {
      {dir / "real" + chain + "/leaf", true},
      {dir / "alias" + chain + "/leaf", true},       // a link near the start, as any path has
      {dir / "real" + chain + "/link", false},       // the file itself a link
      {dir / "real" + chain + "/here/leaf", false},  // a link beyond PATH_MAX
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.path.size(), static_cast<size_t>(PATH_MAX));
    File file;
    // Only the tail of the path is printed on failure; the rest is thousands of equal letters.
    EXPECT_EQ(file.Open(c.path, OpenMode::ReadData), c.opens) << c.path.substr(c.path.size() - 20);
    if (c.opens) {
      char buffer[32] = {};
      EXPECT_EQ(file.Read(buffer, sizeof buffer), 13);
      EXPECT_EQ(std::string(buffer), "deep contents");
    }
  }
  // Removal starts from the descriptor `real`, so that is closed only afterwards.
  EXPECT_TRUE(deep_tree::RemoveTree(real, name));
  close(real);
}

TEST(File, OperationsOnAClosedFileFail) {
  File f;
  char c;
  EXPECT_EQ(f.Read(&c, 1), -1);
  // 6 is also what EBADF maps to, so a File that was never opened looks like one with a bad
  // descriptor.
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
  // The source must give up the descriptor; otherwise both destructors would close it, and the
  // second close could hit an unrelated file opened in between.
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
    // The open still succeeds under a read fault, so the error first appears at Read.
    faults.readErrno = EIO;
    ScopedIoFaults install(faults);
    File f;
    ASSERT_TRUE(f.Open(path, OpenMode::Read));
    char buf[3];
    EXPECT_EQ(f.Read(buf, 3), -1);
    EXPECT_EQ(f.Status(), 23);
  }
  {
    // A named read fault strikes the reads of that file only, even moved to another File.
    const std::string other = dir.Write("b", "def");
    IoFaults faults;
    faults.readErrno = EIO;
    // The name is compared with the last part of the path, as both files are opened by full path
    // and only "a" is struck.
    faults.onlyName = "a";
    ScopedIoFaults install(faults);
    File struck;
    File spared;
    ASSERT_TRUE(struck.Open(path, OpenMode::ReadData));
    ASSERT_TRUE(spared.Open(other, OpenMode::ReadData));
    // Moving before the first read shows that the mark made for the fault travels with the
    // descriptor.
    File moved(std::move(struck));
    char buf[3];
    EXPECT_EQ(moved.Read(buf, 3), -1);
    EXPECT_EQ(spared.Read(buf, 3), 3);
  }
  File f;  // faults gone with their guard
  EXPECT_TRUE(f.Open(path, OpenMode::Read));
}

TEST(File, FullDiskFailsTheWriteAfterTheBytesThatFit) {
  TempDir dir;
  IoFaults faults;
  // The limit counts over all writes together: "ab" uses two bytes, "cdef" gets "cd" onto the disk
  // and then fails, and "g" finds nothing left.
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
    // The injected fault stops the removal before it touches the disk, so the file is still there
    // for the real removal below.
    EXPECT_FALSE(RemoveFile(dir / "b", status));
    EXPECT_EQ(status, 19);
  }
  ASSERT_TRUE(RemoveFile(dir / "b", status));
  EXPECT_FALSE(RemoveFile(dir / "b", status));
  EXPECT_EQ(status, 2);
}

// The names in a folder, sorted, so a test sees any file left behind or made.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so only sorted names can be compared.
  std::sort(names.begin(), names.end());
  return names;
}

std::string LinkText(const std::string& path) {
  char buffer[4096];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  // readlink adds no closing zero, so the length has to come from n. A path that is no link gives
  // "<no link>", which lets callers also notice a link that was turned into a file.
  return n < 0 ? "<no link>" : std::string(buffer, static_cast<size_t>(n));
}

TEST(ReplaceOwnFile, ReplacesTheFileKeepingItsModeAndNothingElseChanges) {
  TempDir dir;
  const std::string path = dir.Write("settings", "old");
  // An unusual mode, so that a new file with default permissions would be noticed.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // An obvious name for a temporary file is already taken by the user; the replacement must
  // neither overwrite nor remove it.
  dir.Write("settings.tmp", "the user's own");
  int32_t status = -1;
  EXPECT_EQ(ReplaceOwnFile(path, "new contents", status), ReplaceResult::Replaced);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempDir::Read(path), "new contents");
  EXPECT_EQ(TempDir::Read(dir / "settings.tmp"), "the user's own");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"settings", "settings.tmp"}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A path where nothing stands yet also answers Replaced, and empty contents still make a file.
  EXPECT_EQ(ReplaceOwnFile(dir / "fresh", "", status),
            ReplaceResult::Replaced);  // a new, empty file
  EXPECT_EQ(TempDir::Read(dir / "fresh"), "");
}

TEST(ReplaceOwnFile, FollowsTheUsersOwnLinkAndKeepsIt) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  dir.Write("real/file.ini", "old");
  ASSERT_EQ(symlink("real/file.ini", (dir / "hop").c_str()), 0);
  // Two hops, each with a relative target. The replacement has to happen at the end of the chain:
  // renaming over "link.ini" would swap the link for a file and leave the real one old.
  ASSERT_EQ(symlink("hop", (dir / "link.ini").c_str()), 0);
  int32_t status = 0;
  EXPECT_EQ(ReplaceOwnFile(dir / "link.ini", "new", status), ReplaceResult::Replaced) << status;
  EXPECT_EQ(TempDir::Read(dir / "real/file.ini"), "new");
  EXPECT_EQ(LinkText(dir / "link.ini"), "hop");
  EXPECT_EQ(LinkText(dir / "hop"), "real/file.ini");
}

// Whatever stands at the path that is not the user's file to replace stays exactly as it
// was, and so does everything beside it.
TEST(ReplaceOwnFile, KeepsAndRefusesWhatIsNotTheUsersToReplace) {
  // One thing planted at "target", with the conditions under which replacing it must be refused.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> plant;  // makes dir/"target" (and what it points to)
    bool asSomeoneElse = false;                 // judged as another user (the seam)
    bool rejectedByCaller = false;
  };
  const Case cases[] = {
      {"a link of another user",
       [](const TempDir& d) {
         d.Write("victim", "keep");
         ASSERT_EQ(symlink("victim", (d / "target").c_str()), 0);
       },
       true},
      {"a link to nothing",
       [](const TempDir& d) { ASSERT_EQ(symlink("nowhere", (d / "target").c_str()), 0); }},
      {"a link to a device",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", (d / "target").c_str()), 0); }},
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "target").c_str(), 0600), 0); }},
      {"a link to a FIFO",
       [](const TempDir& d) {
         ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
         ASSERT_EQ(symlink("fifo", (d / "target").c_str()), 0);
       }},
      {"a directory", [](const TempDir& d) { ASSERT_EQ(mkdir((d / "target").c_str(), 0700), 0); }},
      {"a read-only file",
       [](const TempDir& d) {
         // Renaming over a file needs no write permission on that file, so its read-only mode has
         // to be checked expressly or it would be lost.
         d.Write("target", "keep");
         ASSERT_EQ(chmod((d / "target").c_str(), 0444), 0);
       }},
      {"a file of another user", [](const TempDir& d) { d.Write("target", "keep"); }, true},
      {"a file the caller turns down", [](const TempDir& d) { d.Write("target", "keep"); }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.plant(dir);
    // Names, link text and contents are taken before the call, so any change beside the target
    // shows too.
    const std::vector<std::string> before = Names(dir.Path());
    const std::string link = LinkText(dir / "target");
    const bool fifo = std::string(c.what).find("FIFO") != std::string::npos;
    // Reading a FIFO would wait for a writer.
    auto contents = [&] {
      return TempDir::Read(dir / "victim") + (fifo ? "" : TempDir::Read(dir / "target"));
    };
    const std::string text = contents();
    IoFaults faults;
    // Pretending to be another user makes everything planted here belong to someone else, without
    // needing root.
    if (c.asSomeoneElse) faults.effectiveUid = static_cast<int64_t>(geteuid()) + 1000;
    int32_t status = 0;
    ReplaceResult result;
    {
      ScopedIoFaults install(faults);
      // The last argument lets the caller look at the existing file and turn it down; returning
      // false must count as a refusal.
      result =
          ReplaceOwnFile(dir / "target", "new", status, [&](File&) { return !c.rejectedByCaller; });
    }
    EXPECT_EQ(result, ReplaceResult::Refused);
    // Every refusal gives 5, whatever its cause; a FIFO or directory opened with ReadData gives 31
    // instead.
    EXPECT_EQ(status, 5);
    EXPECT_EQ(Names(dir.Path()), before);
    EXPECT_EQ(LinkText(dir / "target"), link);
    EXPECT_EQ(contents(), text);
  }
}

TEST(ReplaceOwnFile, AFileReachedThroughALinkMustBeTheUsersToo) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user for this test";
  TempDir dir;
  dir.Write("victim", "keep");
  ASSERT_EQ(chown((dir / "victim").c_str(), 12345, 12345), 0);
  // Anyone may write this file, so the refusal below can rest only on who owns it.
  ASSERT_EQ(chmod((dir / "victim").c_str(), 0666), 0);
  ASSERT_EQ(symlink("victim", (dir / "target").c_str()), 0);
  int32_t status = 0;
  EXPECT_EQ(ReplaceOwnFile(dir / "target", "new", status), ReplaceResult::Refused);
  EXPECT_EQ(TempDir::Read(dir / "victim"), "keep");

  // Written directly, another user's writable file keeps its owner.
  EXPECT_EQ(ReplaceOwnFile(dir / "victim", "new", status), ReplaceResult::Replaced);
  struct stat st;
  ASSERT_EQ(stat((dir / "victim").c_str(), &st), 0);
  // A file newly made by root would belong to root, so owner and group have to be carried over
  // along with the mode.
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 12345u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(TempDir::Read(dir / "victim"), "new");
}

// The link is the other user's, the file it leads to the user's own: only the link's owner
// decides, and the file is not replaced through it (nor through a chain that holds it).
TEST(ReplaceOwnFile, AnotherUsersLinkToTheUsersOwnFileIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user for this test";
  TempDir dir;
  dir.Write("mine", "keep");
  ASSERT_EQ(symlink("mine", (dir / "theirs").c_str()), 0);
  // lchown changes the link itself; chown would follow it and give away "mine".
  ASSERT_EQ(lchown((dir / "theirs").c_str(), 12345, 12345), 0);
  // The first link here is the user's own, so checking only that one would let the chain through.
  ASSERT_EQ(symlink("theirs", (dir / "my-hop").c_str()), 0);  // the user's link to their link
  for (const char* name : {"theirs", "my-hop"}) {
    SCOPED_TRACE(name);
    int32_t status = 0;
    EXPECT_EQ(ReplaceOwnFile(dir / name, "new", status), ReplaceResult::Refused);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(TempDir::Read(dir / "mine"), "keep");
    EXPECT_EQ(LinkText(dir / "theirs"), "mine");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"mine", "my-hop", "theirs"}));
  }
}

// A log opened for appending follows links as a replaced own file does.
TEST(File, OwnAppendFollowsOnlyLinksOfTheUser) {
  TempDir dir;
  dir.Write("mine", "old\n");
  ASSERT_EQ(symlink("mine", (dir / "hop").c_str()), 0);
  ASSERT_EQ(symlink("hop", (dir / "log").c_str()), 0);
  {
    File log;
    // The block closes the log before its contents are read back.
    ASSERT_TRUE(log.Open(dir / "log", OpenMode::OwnAppend)) << log.Status();
    ASSERT_TRUE(log.Write("new\n", 4));
  }
  EXPECT_EQ(TempDir::Read(dir / "mine"), "old\nnew\n");
  EXPECT_EQ(LinkText(dir / "log"), "hop");

  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  File dangling;
  // Appending may create a missing log, but not at the end of a link, where the name was chosen by
  // whoever made the link.
  EXPECT_FALSE(dangling.Open(dir / "dangling", OpenMode::OwnAppend));
  EXPECT_EQ(dangling.Status(), 5);
  EXPECT_EQ(TempDir::Read(dir / "nowhere"), "<missing>") << "no file made at a link's end";

  // Judged as someone else, the user's links are another user's.
  IoFaults faults;
  // Links are judged by comparing their owner with this number, so one that owns nothing here
  // makes them foreign.
  faults.effectiveUid = static_cast<int64_t>(geteuid()) + 1000;
  {
    ScopedIoFaults install(faults);
    File foreign;
    EXPECT_FALSE(foreign.Open(dir / "log", OpenMode::OwnAppend));
    EXPECT_EQ(foreign.Status(), 5);
    File direct;  // a plain file is appended to whoever owns it
    EXPECT_TRUE(direct.Open(dir / "mine", OpenMode::OwnAppend));
  }
  EXPECT_EQ(TempDir::Read(dir / "mine"), "old\nnew\n");

  if (geteuid() == 0) {
    // Root's run and the user's link to root's own file.
    ASSERT_EQ(lchown((dir / "hop").c_str(), 12345, 12345), 0);
    File theirs;
    // "log" is still root's own link and "mine" root's own file; the foreign hop between them is
    // enough to refuse.
    EXPECT_FALSE(theirs.Open(dir / "log", OpenMode::OwnAppend));
    EXPECT_EQ(theirs.Status(), 5);
    EXPECT_EQ(TempDir::Read(dir / "mine"), "old\nnew\n");
  }
}

TEST(ReplaceOwnFile, AFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  TempDir dir;
  const std::string path = dir.Write("catalogue", "a longer old catalogue");
  IoFaults faults;
  // Stands in for a directory in which the user may write existing files but not make new ones.
  faults.failCreateOwnFile = true;
  int32_t status = 0;
  {
    ScopedIoFaults install(faults);
    // The old text is longer than the new three bytes, so the file has to be cut as well as
    // overwritten. Unlike a rename this is not atomic, which is why it has a result of its own.
    EXPECT_EQ(ReplaceOwnFile(path, "new", status), ReplaceResult::RewrittenInPlace);
    // The contents did arrive; the status tells why no new file could be made, so it must not be
    // read as failure without the result.
    EXPECT_EQ(status, 5);
    EXPECT_EQ(TempDir::Read(path), "new");
    // With nothing there to rewrite, the fallback has no file to work on.
    EXPECT_EQ(ReplaceOwnFile(dir / "missing", "new", status), ReplaceResult::NotCreated);
  }
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"catalogue"});
}

TEST(ReplaceOwnFile, AnyFailureLeavesTheOldFileIntact) {
  struct Case {
    const char* what;
    IoFaults faults;
    int32_t status;
  };
  IoFaults shortWrite;
  // Three bytes of the new text reach the disk before the failure. They must go to a separate
  // file, or the old catalogue would already be damaged.
  shortWrite.writeFailAfterBytes = 3;
  IoFaults noRename;
  // Here the new file is complete when the last step fails, so it has to be deleted again.
  noRename.renameErrno = EACCES;
  IoFaults noOpen;
  // Running out of descriptors counts as WriteFailed, not NotCreated: the file exists and stays as
  // it was.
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
      // The new text is longer than the old, so neither a partial nor a full write could be
      // mistaken for the old contents.
      EXPECT_EQ(ReplaceOwnFile(path, "a new and longer catalogue", status),
                ReplaceResult::WriteFailed);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(TempDir::Read(path), "the old catalogue");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"catalogue"}) << "a new file left behind";
  }
}

TEST(ReplaceOwnFile, MissingDirectoryFails) {
  TempDir dir;
  int32_t status = 0;
  // Missing folders are not made on the way; the 2 is the plain "not found" of the parent.
  EXPECT_EQ(ReplaceOwnFile(dir / "no/such/file", "x", status), ReplaceResult::NotCreated);
  EXPECT_EQ(status, 2);
}

TEST(File, OwnFilesMustBeRegularAndNeverBlock) {
  TempDir dir;
  dir.Write("plain", "data");
  ASSERT_EQ(symlink("plain", (dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", (dir / "fifolink").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  // The three modes share these rules, so each is tried on each kind of entry. An open that waited
  // for the other end of the FIFO would hang the test here.
  for (const OpenMode mode : {OpenMode::OwnRead, OpenMode::OwnAppend, OpenMode::OwnRewrite}) {
    for (const char* name : {"fifo", "fifolink", "sub"}) {
      File f;
      EXPECT_FALSE(f.Open(dir / name, mode)) << name;
      // 5 and not the 31 of ReadData, even where a link leads to the FIFO.
      EXPECT_EQ(f.Status(), 5) << name;
    }
    File devnull;
    EXPECT_FALSE(devnull.Open("/dev/null", mode));
    File plain;
    EXPECT_TRUE(plain.Open(dir / "plain", mode));
  }
  File viaLink;
  EXPECT_TRUE(viaLink.Open(dir / "link", OpenMode::OwnRead));  // links to plain files are followed
  File rewrite;
  EXPECT_FALSE(rewrite.Open(dir / "link", OpenMode::OwnRewrite));  // but never written through
  File missing;
  EXPECT_FALSE(missing.Open(dir / "missing", OpenMode::OwnRead));
  // A missing file keeps its own code, so a caller can tell "none yet" from "refused".
  EXPECT_EQ(missing.Status(), 2);
}

}  // namespace
}  // namespace platform
