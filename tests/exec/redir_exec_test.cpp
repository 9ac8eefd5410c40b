// The runner on small shell programs: lines as they arrive, the end of a program, finding it.
#include "exec/redir_exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace {

// Runs `sh -c script` and collects every line the caller pattern reads until the end.
std::vector<std::string> LinesOf(const std::string& script, int32_t* code = nullptr) {
  auto runner = tRedirExec::Create();
  EXPECT_TRUE(runner);
  // EXPECT_TRUE records a failure but does not stop, and ASSERT_TRUE cannot be used in a function
  // that returns a value, so a null runner is handled here.
  if (!runner) return {};
  EXPECT_TRUE(runner->Execute("sh", {"-c", script}));
  std::vector<std::string> lines;
  while (!runner->Terminated()) {
    std::string line = NextLine(*runner);
    // NextLine gives an empty text when the program ends without another full line, and that is
    // not a line of output.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  // Read only after the loop, when the program has ended and its code is known.
  if (code != nullptr) *code = runner->ReturnCode();
  return lines;
}

TEST(RedirExec, AssemblesLinesAsTheProgramWritesThem) {
  using Lines = std::vector<std::string>;
  // The widths in the printf rows give lines of an exact length: 65536 characters is the longest
  // line kept, and 65537 the shortest one dropped.
  struct Case {
    const char* script;
    Lines lines;
  } cases[] = {
      {"printf 'one\\r\\ntwo\\r\\n'", {"one", "two"}},  // carriage returns dropped
      {"printf 'a\\n\\n\\nb\\n'", {"a", "b"}},          // empty lines never
      {"printf 'a\\nlast without end'", {"a"}},         // an unended line never
      {"printf 'x\\ty\\033z\\n'", {"xyz"}},             // control characters dropped
      {"echo out; echo err >&2", {"out", "err"}},       // standard error joins in
      {"printf '%0300d\\n' 0; echo next", {std::string(300, '0'), "next"}},  // kept whole
      {"printf '%065536d\\n' 0; echo next", {std::string(65536, '0'), "next"}},
      {"printf '%065537d\\n' 0; echo next", {"next"}},  // too long: dropped, never cut
      {"exit 0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.script), c.lines) << c.script;
}

TEST(RedirExec, ALineTooLongToKeepIsCounted) {
  auto runner = tRedirExec::Create();
  ASSERT_TRUE(runner);
  // Both long lines have 70000 characters, more than the 65536 that are kept. One comes before the
  // short line and one after it, so NextLine has to pass over the first and DrainOutput meets the
  // second.
  ASSERT_TRUE(runner->Execute("sh", {"-c", "printf '%070000d\\nshort\\n%070000d\\n' 0 0"}));
  EXPECT_EQ(NextLine(*runner), "short");
  DrainOutput(*runner);
  EXPECT_EQ(runner->DroppedLines(), 2);
  // The count belongs to one program.
  ASSERT_TRUE(runner->Execute("sh", {"-c", "echo again"}));
  EXPECT_EQ(NextLine(*runner), "again");
  EXPECT_EQ(runner->DroppedLines(), 0);
}

TEST(RedirExec, AWaitForOutputEndsWhenTheProgramWrites) {
  // The program writes one line, then keeps quiet for a while: a wait that would last a
  // minute ends with the line, long before the second one comes.
  auto runner = tRedirExec::Create();
  ASSERT_TRUE(runner);
  ASSERT_TRUE(runner->Execute("sh", {"-c", "sleep 0.2; echo first; sleep 3; echo late"}));
  while (!runner->MessageReady() && !runner->Terminated()) runner->WaitForOutput(60 * 1000);
  EXPECT_EQ(runner->Message(), "first");
  // Reading the message takes it away, and the next line is about three seconds off, so nothing is
  // ready although the program still runs.
  EXPECT_FALSE(runner->MessageReady());
  EXPECT_FALSE(runner->Terminated());
  DrainOutput(*runner);
  EXPECT_EQ(runner->ReturnCode(), 0);
}

TEST(RedirExec, ManyLinesInOneBurstAllArrive) {
  const std::vector<std::string> lines = LinesOf("seq 1 3000");
  // Many lines can arrive together, so the count shows that none is lost while earlier ones are
  // being taken.
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), "3000");
}

TEST(RedirExec, KeepsTheReturnCodeAndCallsItsHandlers) {
  auto runner = tRedirExec::Create();
  ASSERT_TRUE(runner);
  int chars = 0;
  int lines = 0;
  int ends = 0;
  // The handlers are set before Execute, so that no character, line or end can pass unnoticed.
  runner->OnCharReady = [&](tRedirExec&) { ++chars; };
  runner->OnLineReady = [&](tRedirExec&) { ++lines; };
  runner->OnTerminate = [&](tRedirExec& sender) {
    ++ends;
    // The runner must already count as ended when this handler is called.
    EXPECT_TRUE(sender.Terminated());
  };
  ASSERT_TRUE(runner->Execute("sh", {"-c", "printf 'ab\\ncd\\n'; exit 3"}));
  DrainOutput(*runner);
  EXPECT_EQ(runner->ReturnCode(), 3);
  // Four letters and two line ends: the character handler is called for the line ends as well.
  EXPECT_EQ(chars, 6);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(ends, 1);
}

TEST(RedirExec, ExecuteWhileAProgramRunsAnswersFalseAndChangesNothing) {
  auto runner = tRedirExec::Create();
  ASSERT_TRUE(runner);
  ASSERT_TRUE(runner->Execute("sh", {"-c", "echo first; sleep 0.3; echo second"}));
  EXPECT_EQ(NextLine(*runner), "first");
  // The refused call must not disturb the running program, whose second line is still expected
  // below.
  EXPECT_FALSE(runner->Execute("sh", {"-c", "echo other"}));
  EXPECT_FALSE(runner->Terminated());
  EXPECT_EQ(NextLine(*runner), "second");
  DrainOutput(*runner);
  // Once ended, the runner takes the next program.
  ASSERT_TRUE(runner->Execute("sh", {"-c", "echo again"}));
  EXPECT_EQ(NextLine(*runner), "again");
}

TEST(RedirExec, AProgramThatCannotStartLeavesTerminatedTrue) {
  TempDir dir;
  const std::string notRunnable = dir.Write("data.txt", "just text\n");
  // Without an execute bit not even root can run the file, so the start fails whoever runs the
  // test.
  ASSERT_EQ(chmod(notRunnable.c_str(), 0644), 0);
  for (const std::string& name : {std::string("gemellix-no-such-program"), notRunnable}) {
    auto runner = tRedirExec::Create();
    ASSERT_TRUE(runner);
    EXPECT_FALSE(runner->Execute(name, {}));
    EXPECT_TRUE(runner->Terminated());
    EXPECT_FALSE(runner->MessageReady());
    // With no program running there is nothing to wait for, so the call must return with an empty
    // text.
    EXPECT_EQ(NextLine(*runner), "");
  }
}

TEST(RedirExec, AProgramOfTheSameNameInTheCurrentDirectoryIsNotRun) {
  TempDir dir;
  const std::string planted = dir.Write("sh", "#!/bin/sh\necho planted\n");
  ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
  // The planted script is executable and now lies in the current directory, so a search that
  // looked there would print planted.
  ScopedCwd cwd(dir.Path());
  EXPECT_EQ(LinesOf("echo real"), std::vector<std::string>{"real"});
}

TEST(RedirExec, EachArgumentArrivesWhole) {
  auto runner = tRedirExec::Create();
  ASSERT_TRUE(runner);
  // A shell would split a b and expand * and $HOME. The program printf repeats its format for each
  // argument, so each one comes back in brackets on its own line.
  ASSERT_TRUE(runner->Execute("printf", {"[%s]\\n", "a b", "*", "$HOME", "-x"}));
  std::vector<std::string> lines;
  while (!runner->Terminated()) {
    std::string line = NextLine(*runner);
    if (!line.empty()) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[a b]", "[*]", "[$HOME]", "[-x]"}));
}

TEST(RedirExec, DestroyingARunnerStopsItsProgram) {
  TempDir dir;
  const std::string marker = dir / "survived";
  {
    auto runner = tRedirExec::Create();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(runner->Execute("sh", {"-c", "echo started; sleep 1; touch " + marker}));
    // Waiting for this line makes sure that the program is running when the runner is destroyed at
    // the end of the block.
    EXPECT_EQ(NextLine(*runner), "started");
  }
  // A surviving program would create the marker one second after its first line, so 1.5 seconds
  // leave half a second to spare.
  usleep(1500 * 1000);
  EXPECT_EQ(TempDir::Read(marker), "<missing>");
}

TEST(SplitAtBlanks, GivesTheWordsOfAnOptionsText) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(SplitAtBlanks("-v"), Words{"-v"});
  // A run of blanks separates only once, and blanks at either end give no empty words.
  EXPECT_EQ(SplitAtBlanks("  /vi   /nofix "), (Words{"/vi", "/nofix"}));
  EXPECT_EQ(SplitAtBlanks("   "), Words{});
  EXPECT_EQ(SplitAtBlanks(""), Words{});
}

}  // namespace
