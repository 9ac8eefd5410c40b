// The program's own file and folder, the current directory, and finding programs.
#include "platform/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace platform {
namespace {

TEST(ProgramFile, IsThisTestProgram) {
  const std::string exe = ProgramFilePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_NE(exe.find("platform_tests"), std::string::npos) << exe;
  const std::string dir = ProgramDirectory();
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(exe.rfind(dir, 0), 0u) << dir;
  EXPECT_EQ(exe.find('/', dir.size()), std::string::npos);
}

TEST(ProgramFile, CurrentDirectoryEndsInASeparator) {
  TempDir dir;
  ScopedCwd cwd(dir.Path());
  char real[4096];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  EXPECT_EQ(CurrentDirectory(), std::string(real) + "/");
  ScopedCwd root("/");
  EXPECT_EQ(CurrentDirectory(), "/");
}

TEST(ProgramFile, UserConfigDirectoryFollowsXdgThenHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/conf", "/home/u", "/x/conf/gemellix/"},
      {"/x/conf/", "/home/u", "/x/conf/gemellix/"},
      {nullptr, "/home/u", "/home/u/.config/gemellix/"},
      {"", "/home/u", "/home/u/.config/gemellix/"},
      {"relative/conf", "/home/u", "/home/u/.config/gemellix/"},  // relative values are ignored
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg ? c.xdg : "");
    if (!c.xdg) unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserConfigDirectory(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(ProgramFile, ALeadingTildeIsTheHomeFolderAsInAShell) {
  struct Case {
    const char* home;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/u", "~", "/home/u"},
      {"/home/u/", "~/photos", "/home/u/photos"},
      {"/home/u", "~/", "/home/u/"},
      {"/", "~/photos", "/photos"},
      {"/home/u", "~other/photos", "~other/photos"},  // another user's home is not guessed
      {"/home/u", "/srv/~/x", "/srv/~/x"},            // only at the start
      {"/home/u", "", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(ExpandHome(c.path), c.expected) << c.home << " " << c.path;
  }
}

class FindProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir_ / "bin1").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "bin2").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "work").c_str(), 0755), 0);
    MakeTool("bin1/plain", 0644);  // not executable
    MakeTool("bin2/plain", 0755);
    MakeTool("bin1/both", 0755);
    MakeTool("bin2/both", 0755);
    MakeTool("bin2/unzip", 0755);
    MakeTool("bin2/tool.exe", 0755);
    MakeTool("work/local", 0755);
    MakeTool("work/both", 0755);
    ASSERT_EQ(mkdir((dir_ / "bin1/adir").c_str(), 0755), 0);
    MakeTool("bin2/adir", 0755);
    path_ =
        std::make_unique<ScopedEnv>("PATH", dir_ / "bin1" + "::" + dir_ / "bin2" + ":.:../work");
    cwd_ = std::make_unique<ScopedCwd>(dir_ / "work");
  }
  void TearDown() override {
    cwd_.reset();
    path_.reset();
  }
  void MakeTool(const std::string& name, mode_t mode) {
    const std::string p = dir_.Write(name, "#!/bin/sh\n");
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> path_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(FindProgramTest, SearchesPathButNeverTheCurrentDirectory) {
  const std::pair<const char*, std::string> cases[] = {
      {"local", ""},                         // only in the current directory (also as "." and
                                             // "../work" in PATH): not found
      {"both", dir_ / "bin1/both"},          // the first PATH directory that has it
      {"plain", dir_ / "bin2/plain"},        // a file we may not run is passed over
      {"adir", dir_ / "bin2/adir"},          // and so is a directory
      {"unzip.exe", dir_ / "bin2/unzip"},    // .exe not found: tried without it
      {"UNZIP.EXE", ""},                     // the name keeps its case
      {"tool.exe", dir_ / "bin2/tool.exe"},  // found as named first
      {"missing", ""},
      {"missing.exe", ""},
      {".exe", ""},
      {"", ""},
  };
  for (const auto& [name, want] : cases) {
    const auto found = FindProgram(name);
    if (want.empty()) {
      EXPECT_FALSE(found.has_value()) << name << " -> " << found.value_or("");
    } else {
      EXPECT_EQ(found.value_or("<none>"), want) << name;
    }
  }
}

TEST_F(FindProgramTest, ANameWithASlashIsThatPathOnly) {
  EXPECT_EQ(FindProgram(dir_ / "bin2/plain").value_or(""), dir_ / "bin2/plain");
  EXPECT_FALSE(FindProgram(dir_ / "bin1/plain").has_value());
  EXPECT_EQ(FindProgram("./local").value_or(""), "./local");
  EXPECT_FALSE(FindProgram("./unzip").has_value());  // not searched along PATH
  EXPECT_EQ(FindProgram(dir_ / "bin2/unzip.exe").value_or(""), dir_ / "bin2/unzip");
}

TEST(FindProgram, FindsTheShellUnderItsOs2Name) {
  const auto sh = FindProgram("sh.exe");
  ASSERT_TRUE(sh.has_value());
  EXPECT_EQ(sh->substr(sh->size() - 3), "/sh");
}

TEST(HeapBytesInUse, GrowsWithALiveAllocation) {
  const size_t before = HeapBytesInUse();
  if (before == 0) GTEST_SKIP() << "the allocator in use keeps no statistics";
  auto block = std::make_unique<char[]>(1 << 22);
  // The pointer is kept where the compiler must assume it is read, so the allocation
  // cannot be optimized away (clang drops an unobserved new/delete pair).
  char* volatile kept = block.get();
  kept[0] = 1;
  EXPECT_GE(HeapBytesInUse(), before + (1 << 22) - 4096);
}

}  // namespace
}  // namespace platform
