// Crash stacks: frames through a signal handler, modules and function names from symbols.
#include "platform/stack_trace.h"

#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Produces stacks in three ways, by an ordinary call, from addresses put in by hand and from a
// signal handler in a forked child, and checks the text AddStackLines makes of them. StackText
// collects that text through a SafeText over a fixed buffer, and Lines splits it so that a test
// can look at single frames. The stack tests call PrepareStackTrace before they capture or
// describe anything. The last test checks the number formats and the cut-off of SafeText itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string StackText(const StackTrace& trace) {
  // Being static, the buffer is shared by all calls and keeps 64 KiB off the stack; the text is
  // copied into a string before the next call can overwrite it.
  static char buffer[64 * 1024];
  SafeText text(buffer, sizeof buffer);
  AddStackLines(trace, text);
  return std::string(text.data(), text.size());
}

// Has to stay a frame of its own: inlined into the test, it would leave no function of this name
// in the stack to search for.
__attribute__((noinline)) std::string CaptureHereForTest() {
  StackTrace trace;
  CaptureStack(trace);
  std::string text = StackText(trace);
  asm volatile("" ::: "memory");  // keeps the call above from becoming a tail call
  return text;
}

TEST(StackTrace, NamesTheCallersOwnFunctionsOneLinePerFrame) {
  PrepareStackTrace();
  const std::vector<std::string> lines = Lines(CaptureHereForTest());
  ASSERT_GE(lines.size(), 3u);
  std::string named;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("STACK: ", 0), 0u) << line;
    if (named.empty() && line.find("CaptureHereForTest") != std::string::npos) named = line;
  }
  ASSERT_FALSE(named.empty()) << lines[0];
  // The test program's own frames carry its path and an offset. (Frames above it may lie
  // in a sanitizer's runtime, which takes over backtrace in such builds.)
  EXPECT_NE(named.find("platform_tests+0x"), std::string::npos) << named;
}

TEST(StackTrace, DescribesAddressesByWhereTheyLie) {
  PrepareStackTrace();
  struct Case {
    const char* what;
    uintptr_t address;
    std::vector<std::string> expected;  // pieces of the line, in order
  };
  const Case cases[] = {
      {"a function of the program",
       reinterpret_cast<uintptr_t>(&CaptureHereForTest) + 4,
       {"STACK: /", "platform_tests+0x", " ", "CaptureHereForTest", "+0x4"}},
      {"a function of a shared library",
       reinterpret_cast<uintptr_t>(&::getppid) + 1,
       {"STACK: /", "libc.so", "+0x", "getppid", "+0x1"}},
      {"an address in no file (a wild jump)", 0x10, {"STACK: ? 0x10"}},
  };
  for (const Case& c : cases) {
    StackTrace trace;
    trace.frames[0] = c.address;
    trace.count = 1;
    // Frame 0 lies below firstReturn, and its offset is expected exactly as stored: the function's
    // start plus 4 has to read +0x4.
    trace.firstReturn = 1;
    const std::string line = StackText(trace);
    size_t at = 0;
    for (const std::string& piece : c.expected) {
      // Each search begins where the previous piece was found, which enforces the order of the
      // pieces.
      at = line.find(piece, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": no \"" << piece << "\" in " << line;
    }
  }
}

// A child that dies in CrashInChildForTest writes the stack its SIGSEGV handler saw.
int reportFd = -1;

void OnSegv(int, siginfo_t*, void* context) {
  StackTrace trace;
  // The saved instruction pointer is that of the faulting store, so the trace can begin there and
  // not in the handler. REG_RIP ties this to x86-64.
  CaptureStack(
      trace, static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]));
  static char buffer[64 * 1024];
  SafeText text(buffer, sizeof buffer);
  AddStackLines(trace, text);
  (void)!write(reportFd, text.data(), text.size());
  // Returning would run the faulting store again. _exit also skips the exit handlers and the stdio
  // buffers the child inherited from the test program; status 0 tells the parent that the handler
  // got this far.
  _exit(0);
}

// A real fault: the undefined-behaviour checker must let the store through to the MMU.
__attribute__((noinline, no_sanitize("undefined"))) void CrashInChildForTest(volatile int* where) {
  *where = 1;
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void CallerOfTheCrashForTest() {
  CrashInChildForTest(nullptr);
  // Without this the call could become a jump, and this function would be missing from the second
  // line of the report.
  asm volatile("" ::: "memory");
}

TEST(StackTrace, InASignalHandlerStartsAtTheFaultAndWalksPastIt) {
  PrepareStackTrace();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    reportFd = fds[1];
    struct sigaction action {};
    action.sa_sigaction = &OnSegv;
    // Without this flag the handler would not be given the context it reads the fault address
    // from.
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    CallerOfTheCrashForTest();
    // Reached only if the store did not fault; the parent then fails on status 3.
    _exit(3);
  }
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // data.
  close(fds[1]);
  std::string text;
  char chunk[4096];
  // Reads to the end before waiting for the child: a report larger than the pipe holds would block
  // the child in write, and a parent already waiting would never empty it.
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<std::string> lines = Lines(text);
  ASSERT_GE(lines.size(), 2u) << text;
  EXPECT_NE(lines[0].find("CrashInChildForTest"), std::string::npos) << text;
  EXPECT_NE(lines[1].find("CallerOfTheCrashForTest"), std::string::npos) << text;
  EXPECT_EQ(text.find("OnSegv"), std::string::npos) << "the handler's own frames are dropped\n"
                                                    << text;
}

TEST(SafeText, FormatsNumbersAndDropsWhatDoesNotFit) {
  char buffer[64];
  SafeText text(buffer, sizeof buffer);
  // The second argument is a least width filled with zeros: 0xAB at width 8 gives 000000AB, and
  // 1234567 at width 9 gives 001234567.
  text.Add("a").AddHex(0x1F2E).Add(" ").AddHex(0xAB, 8).Add(" ").AddDecimal(0).Add(" ").AddDecimal(
      1234567, 9);
  EXPECT_EQ(std::string(text.data(), text.size()), "a1F2E 000000AB 0 001234567");
  // Fills the buffer to its last byte: 26 characters so far, then 1 + 20 + 1 + 16 make 64.
  text.Add(" ").AddDecimal(UINT64_MAX).Add(" ").AddHex(UINT64_MAX);
  EXPECT_EQ(std::string(text.data(), text.size()),
            "a1F2E 000000AB 0 001234567 18446744073709551615 FFFFFFFFFFFFFFFF");

  char small[5];
  SafeText cut(small, sizeof small);
  // abc leaves room for two characters, so 12345 is cut to 12 and z is dropped.
  cut.Add("abc").AddDecimal(12345).Add("z");
  EXPECT_EQ(std::string(cut.data(), cut.size()), "abc12");
}

}  // namespace
}  // namespace platform
