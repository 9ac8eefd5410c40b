// The fatal path: screen, log entry, beep and pause, non-zero exit for exceptions and signals.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msg/error_log.h"
#include "msg/run_time_error.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "ui/widgets/fatal.h"

namespace ui {
namespace {

// Checks how the program ends on a fatal error: the message, the log entry, the beep, the pause
// and the exit code. Some tests call the handler directly and look at what the fixture recorded;
// others crash a forked child or a gtest death test, since the process has to end. A forked child
// writes to the same log and temporary file, which the parent reads after waiting for it. The log
// name, support contact, output and beep handler are globals, so SetUp and TearDown put them back
// around each test.
class FatalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folders of tests running in parallel apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("gemellix_fatal_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ErrLogName = (dir_ / "GEMELLIX.ERR").string();
    SupportContact.reset();
    out_ = std::tmpfile();
    SetFatalOutput(out_);
    platform::SetBeepHandler([this](int hz, int ms) { beeps_.emplace_back(hz, ms); });
  }
  void TearDown() override {
    platform::SetBeepHandler({});
    SetFatalOutput(nullptr);
    std::fclose(out_);
    SupportContact.reset();
    ErrLogName.clear();
    std::filesystem::remove_all(dir_);
  }
  std::string Output() {
    // C streams need a flush or a reposition between writing and reading, and the rewind makes the
    // read start at the first byte.
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out_)) > 0) text.append(buf, n);
    return text;
  }
  std::string Log() {
    // A log that was never written fails to open and gives an empty string, so a missing entry
    // shows up as a failed find.
    std::ifstream in(ErrLogName);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_;
  std::FILE* out_ = nullptr;
  std::vector<std::pair<int, int>> beeps_;
  // Must be declared before scoped_, which is built from it and has to be destroyed first. The
  // four-second pause then costs no real time.
  platform::FakeClock clock_;
  platform::ScopedClock scoped_{clock_};
};

TEST_F(FatalTest, ShowsTheErrorLogsItBeepsPausesAndNeverAnswersZero) {
  const int exitCode = FatalExitHandler(216, 0x1234ABCD);
  EXPECT_EQ(exitCode, 216);
  const std::string out = Output();
  EXPECT_NE(out.find("Fatal Error: etFatal + General Protection fault @ 1234ABCD\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Please review the: " + ErrLogName + " error log file\n"), std::string::npos);
  EXPECT_NE(Log().find("L1: etFatal + General Protection fault"), std::string::npos);
  EXPECT_NE(Log().find("L2: 1234ABCD"), std::string::npos);
  EXPECT_EQ(beeps_, (std::vector<std::pair<int, int>>{{880, 100}}));
  EXPECT_EQ(clock_.SleptMs(), 4000);
}

TEST_F(FatalTest, WithASupportContactTheUserIsToldWhomToSendTheLogTo) {
  SupportContact = "support@example.org";
  FatalExitHandler(203, 0);
  const std::string out = Output();
  EXPECT_NE(
      out.find("Please send the " + ErrLogName + " file to:\nsupport@example.org for review\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("Please review"), std::string::npos);
}

TEST_F(FatalTest, CodeTwoFiftyFiveEndsSilentlyButNotWithSuccess) {
  // The silent code skips the message, log, beep and pause alike, yet still gives a non-zero exit
  // code.
  EXPECT_EQ(FatalExitHandler(fatal::kSilent, 0), 255);
  EXPECT_EQ(Output(), "");
  EXPECT_FALSE(std::filesystem::exists(ErrLogName));
  EXPECT_TRUE(beeps_.empty());
  EXPECT_EQ(clock_.SleptMs(), 0);
}

TEST_F(FatalTest, RunGuardedTurnsEscapedExceptionsIntoRunTimeErrors) {
  struct Case {
    std::function<int()> body;
    int exitCode;
    std::string text;
  };
  const Case cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, 203, "Heap overflow error"},
      {[]() -> int { throw RunTimeError{101}; }, 101, "Disk write error"},
      {[]() -> int { throw 42; }, 217, "Unhandled Exception"},
  };
  for (const Case& c : cases) {
    // Output() left the stream at its end after reading. Going back to the start allows writing
    // again and puts the next report over the previous one; a longer old text may leave a tail,
    // which the substring search tolerates.
    std::rewind(out_);
    EXPECT_EQ(RunGuarded(c.body), c.exitCode);
    EXPECT_NE(Output().find(c.text), std::string::npos) << c.text;
  }
  // Values the body returns normally pass through unchanged, zero included.
  EXPECT_EQ(RunGuarded([] { return 0; }), 0);
  EXPECT_EQ(RunGuarded([] { return 1; }), 1);
}

TEST_F(FatalTest, ExitCodesStayNonZero) {
  EXPECT_EQ(FatalExitCode(200), 200);
  EXPECT_EQ(FatalExitCode(0), 255);
  // An exit status keeps just the low eight bits, so 18221 would arrive as 45 (18221 - 71 * 256).
  // Codes that don't fit a byte become 255, as does 0, which would read as success.
  EXPECT_EQ(FatalExitCode(18221), 255);
  EXPECT_EQ(FatalExitCode(-3), 255);
}

// The fatal handlers in a forked child, which then runs `body`; answers its wait status.
// The child shares the fixture's log, output file and fake clock.
int StatusOfChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    InstallFatalHandlers();
    body();
    // Reached when the body returns without ending the process; 99 differs from the codes the
    // tests expect. _exit also keeps the child from going on into the parent's remaining tests and
    // teardown.
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// A real fault: the undefined-behaviour checker must let the store through to the MMU.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNullForTest(
    volatile int* where) {
  *where = 7;
  asm volatile("" ::: "memory");
}

// Depth starts at 0 and grows, so it doesn't meet -1 before the stack runs out. Being volatile,
// the value has to be read on every call and the compiler can't treat the recursion as endless.
volatile int neverReachedDepth = -1;

__attribute__((noinline)) int RecurseForeverForTest(int depth) {
  if (depth == neverReachedDepth) return 0;
  // Each call takes at least these 512 bytes, so a 256 KiB stack is gone after at most 512 calls.
  // Using frame[0] after the recursive call keeps it from becoming a tail call that reuses the
  // frame.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return RecurseForeverForTest(depth + 1) + frame[0];
}

// Picks the lines starting with "STACK: " in log order, so the first one is the innermost
// function.
std::vector<std::string> StackLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("STACK: ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST_F(FatalTest, AFaultIsLoggedWithTheStackFromTheFaultingFunctionOn) {
  const int status = StatusOfChild([] { WriteThroughNullForTest(nullptr); });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 216);
  const std::string log = Log();
  EXPECT_NE(log.find("L1: etFatal + General Protection fault\n"), std::string::npos) << log;
  const std::vector<std::string> stack = StackLines(log);
  ASSERT_GE(stack.size(), 2u) << log;
  // The first line must name the function that faulted, not the signal handler that collected the
  // stack.
  EXPECT_NE(stack[0].find("WriteThroughNullForTest"), std::string::npos) << log;
  EXPECT_NE(log.find("FatalTest_AFaultIsLoggedWithTheStackFromTheFaultingFunctionOn"),
            std::string::npos)
      << "the test body calling it is named further down\n"
      << log;
  // The stack closes the entry, before its empty line.
  EXPECT_NE(log.find(stack.back() + "\n\n"), std::string::npos) << log;
  EXPECT_NE(Output().find("Fatal Error: etFatal + General Protection fault @ "), std::string::npos);
}

TEST_F(FatalTest, AStackOverflowIsReportedLikeAnyFault) {
  const int status = StatusOfChild([] {
    // Lowers the limit in the child alone; the test process keeps its own stack size.
    rlimit small{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_STACK, &small);
    RecurseForeverForTest(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 216);
  const std::vector<std::string> stack = StackLines(Log());
  ASSERT_FALSE(stack.empty()) << Log();
  // With the normal stack used up a handler can't be entered on it, so this passes only when the
  // SIGSEGV handler runs on a stack of its own.
  EXPECT_NE(stack[0].find("RecurseForeverForTest"), std::string::npos) << Log();
}

TEST_F(FatalTest, AFaultInsideTheFatalPathEndsOnlyThatStep) {
  // The beep comes after the log entry and the screen; a beep that faults changes neither.
  platform::SetBeepHandler([](int, int) { WriteThroughNullForTest(nullptr); });
  // The child inherits the faulting beep handler through fork. The exit code must stay 200 for
  // SIGFPE and not turn into the 216 of the second fault.
  const int status = StatusOfChild([] { std::raise(SIGFPE); });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 200);
  EXPECT_NE(Log().find("L1: etFatal + Division by zero"), std::string::npos);
  EXPECT_NE(Output().find("Fatal Error: etFatal + Division by zero"), std::string::npos);
}

TEST_F(FatalTest, WithACoreLimitTheProcessEndsByTheSignalAfterReporting) {
  const std::string dir = dir_.string();
  for (int signo : {SIGSEGV, SIGABRT}) {
    const int status = StatusOfChild([&] {
      // A core, if the system writes one, lands in the test's own folder and stays tiny.
      if (chdir(dir.c_str()) != 0) _exit(98);
      // A non-zero core limit is what makes this case differ: the process reports first, then dies
      // by the signal itself, so the parent sees WIFSIGNALED instead of an exit code.
      rlimit core{4096, 4096};
      setrlimit(RLIMIT_CORE, &core);
      if (signo == SIGSEGV) WriteThroughNullForTest(nullptr);
      std::abort();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << signo << " " << status;
    EXPECT_EQ(WTERMSIG(status), signo);
  }
  const std::string log = Log();
  EXPECT_FALSE(StackLines(log).empty()) << "reported before ending";
  // One log entry holds ten asterisks, so two crashes give 20. A crash logged twice, for instance
  // once more when the signal is raised again, would push the count up.
  EXPECT_EQ(std::count(log.begin(), log.end(), '*'), 2 * 10) << "one entry per crash\n" << log;
}

// In a child process: the signal handlers end the process through the fatal path.
void RaiseUnderFakeClock(int signo) {
  // Static, because the clock stays installed after this function's frame and is still needed
  // while the process ends.
  static platform::FakeClock clock;
  platform::SetClock(&clock);
  // Death tests match their pattern against the child's stderr, so the report has to go there
  // instead of the fixture's file.
  SetFatalOutput(stderr);
  InstallFatalHandlers();
  std::raise(signo);
}

TEST_F(FatalTest, FatalSignalsEndWithTheirRunTimeCode) {
  // This style starts the test binary afresh for the child instead of continuing from a bare fork,
  // which matters once threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signo;
    int exitCode;
    const char* text;
  };
  const Case cases[] = {{SIGFPE, 200, "Division by zero"},
                        {SIGSEGV, 216, "General Protection fault"},
                        {SIGBUS, 216, "General Protection fault"},
                        {SIGABRT, 217, "Unhandled Exception"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(RaiseUnderFakeClock(c.signo), ::testing::ExitedWithCode(c.exitCode),
                std::string("Fatal Error: etFatal \\+ ") + c.text)
        << c.signo;
  }
}

TEST_F(FatalTest, AnExceptionReachingTerminateTakesTheFatalPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto escape = [] {
    static platform::FakeClock clock;
    platform::SetClock(&clock);
    SetFatalOutput(stderr);
    InstallFatalHandlers();
    // An exception leaving a thread's function calls std::terminate without passing any caller's
    // catch. The expected 203, not 217, shows that the handler still looks at which exception was
    // in flight.
    std::thread([] { throw std::bad_alloc(); }).join();
  };
  EXPECT_EXIT(escape(), ::testing::ExitedWithCode(203), "Heap overflow error");
}

}  // namespace
}  // namespace ui
