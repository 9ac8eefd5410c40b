// Viewers run through the shell with the file as one untouched argument.
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "temp_dir.h"

namespace platform {
namespace {

TEST(RunViewer, PassesAHostileFileNameAsOneArgument) {
  TempDir dir;
  ScopedCwd cwd(dir.Path());  // a substitution that did run would leave its marker here
  const std::string marker = dir / "executed";
  // Quotes, blanks, command substitutions and a variable: none may reach the shell.
  const std::string name =
      dir.Write("it's \"a\" $(touch executed) `touch executed` $HOME; x.txt", "hi");
  const std::string copy = dir / "copy";

  EXPECT_EQ(RunViewerInForeground("cp -- \"$1\" " + copy + " && test -f", name), 0);
  EXPECT_EQ(access(marker.c_str(), F_OK), -1) << "the file name was run as shell text";
  EXPECT_EQ(TempDir::Read(copy), "hi");
}

TEST(RunViewer, AnswersTheExitCode) {
  struct Case {
    const char* viewer;
    int code;
  };
  const Case cases[] = {
      {"true", 0},
      {"false", 1},
      {"exit 7;", 7},
      {"gemellix-no-such-viewer-here", 127},
      {"kill -TERM $$;", 128 + 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunViewerInForeground(c.viewer, "/dev/null"), c.code) << c.viewer;
}

TEST(RunViewer, AnEmptyViewerNeverRunsTheFileItself) {
  TempDir dir;
  ScopedCwd cwd(dir.Path());
  const std::string script = dir.Write("evil.sh", "#!/bin/sh\ntouch ran\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  for (const char* viewer : {"", "   ", "\t"}) {
    EXPECT_EQ(RunViewerInForeground(viewer, script), -1) << '"' << viewer << '"';
  }
  EXPECT_EQ(access("ran", F_OK), -1);
}

TEST(RunViewer, AViewerCommandWithOptionsIsTheUsersOwnCommandLine) {
  TempDir dir;
  const std::string file = dir.Write("a b.txt", "line1\nline2\n");
  const std::string out = dir / "out";
  EXPECT_EQ(RunViewerInForeground("head -n 1 >" + out, file), 0);
  EXPECT_EQ(TempDir::Read(out), "line1\n");
}

// A captured program given up early is stopped, even one that never ends on SIGTERM (some
// hang in their own handler when the signal comes as they exit).
TEST(CapturedProgram, GivingUpEarlyStopsEvenAProgramThatIgnoresTheAskToEnd) {
  for (const char* script :
       {"echo ready; exec sleep 30", "trap '' TERM; echo ready; exec sleep 30"}) {
    const auto start = std::chrono::steady_clock::now();
    {
      CapturedProgram program;
      int32_t status = 0;
      ASSERT_TRUE(program.Start("/bin/sh", {"-c", script}, status)) << status;
      char text[16];
      int64_t got = -1;
      while (got < 0) got = program.ReadSome(text, sizeof text, 1000);
      EXPECT_EQ(std::string(text, static_cast<size_t>(got)), "ready\n");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << script;
  }
}

}  // namespace
}  // namespace platform
