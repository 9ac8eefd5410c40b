// Viewers run through the shell with the file as one untouched argument.
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
