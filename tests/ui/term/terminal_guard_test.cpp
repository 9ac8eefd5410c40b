// The terminal guard: the reset bytes and settings come back at exit and on fatal signals.
#include "ui/term/terminal_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ui/term/pty_support.h"

namespace ui {
namespace {

constexpr char kReset[] = "<reset>";

struct ChildResult {
  int status = 0;
  std::string written;
  bool settingsBack = false;
};

// Runs body(terminal fd) in a child that has armed the guard on a pty in raw mode, and reports how
// the child ended, what reached the terminal and whether the settings came back.
template <typename Body>
ChildResult RunGuarded(Body body) {
  ChildResult result;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
  termios original{};
  tcgetattr(slave, &original);
  pid_t child = fork();
  if (child == 0) {
    // Reports the sanitizers print about the deliberate faults are not wanted in the log.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    termios raw = original;
    cfmakeraw(&raw);
    ArmTerminalGuard(slave, original, kReset);
    tcsetattr(slave, TCSANOW, &raw);
    body(slave);
    _exit(0);
  }
  waitpid(child, &result.status, 0);
  result.written = testing::ReadWaiting(master);
  termios after{};
  tcgetattr(slave, &after);
  result.settingsBack = after.c_lflag == original.c_lflag && after.c_iflag == original.c_iflag &&
                        after.c_oflag == original.c_oflag;
  close(master);
  close(slave);
  return result;
}

TEST(TerminalGuardTest, FatalSignalsRestoreAndStillEndTheProcess) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
    ChildResult result = RunGuarded([signal](int) { raise(signal); });
    EXPECT_EQ(result.written, kReset) << "signal " << signal;
    EXPECT_TRUE(result.settingsBack) << "signal " << signal;
    // The sanitizers may turn a fault into their own report and exit code; either way the
    // process must not look successful.
    bool endedBySignal = WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal;
    bool failedExit = WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0;
    EXPECT_TRUE(endedBySignal || failedExit) << "signal " << signal << " status " << result.status;
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
      EXPECT_TRUE(endedBySignal) << "signal " << signal;
    }
  }
}

TEST(TerminalGuardTest, TerminalThatStoppedReadingDoesNotHoldTheProcess) {
  ChildResult result = RunGuarded([](int slave) {
    alarm(10);  // ends the child by SIGALRM, and fails the test, should the restore block
    int flags = fcntl(slave, F_GETFL);
    fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'x');
    while (write(slave, chunk.data(), chunk.size()) > 0) {
    }
    fcntl(slave, F_SETFL, flags);
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status;
  EXPECT_EQ(WTERMSIG(result.status), SIGTERM);
  // Unread screen output is dropped where the terminal still holds it; the reset bytes
  // come last and whole.
  const std::string reset = kReset;
  ASSERT_GE(result.written.size(), reset.size());
  EXPECT_EQ(result.written.substr(result.written.size() - reset.size()), reset);
  EXPECT_TRUE(result.settingsBack);
}

TEST(TerminalGuardTest, ExitRestoresAndKeepsTheExitCode) {
  ChildResult result = RunGuarded([](int) { std::exit(3); });
  EXPECT_EQ(result.written, kReset);
  EXPECT_TRUE(result.settingsBack);
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 3);
}

TEST(TerminalGuardTest, RestoreHappensOnceAndNotAfterDisarming) {
  ChildResult twice = RunGuarded([](int) {
    RestoreTerminalNow();
    RestoreTerminalNow();
    std::exit(0);
  });
  EXPECT_EQ(twice.written, kReset);
  EXPECT_TRUE(twice.settingsBack);

  ChildResult disarmed = RunGuarded([](int) {
    DisarmTerminalGuard();
    std::exit(0);
  });
  EXPECT_EQ(disarmed.written, "");
  EXPECT_FALSE(disarmed.settingsBack);  // nothing was undone: the owner restores itself
}

void EarlierHandler(int signal) { _exit(40 + signal); }

TEST(TerminalGuardTest, SignalIsHandedToTheHandlerThatWasThere) {
  pid_t probe = fork();
  if (probe == 0) {
    signal(SIGTERM, EarlierHandler);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(1);
    termios original{};
    tcgetattr(slave, &original);
    ArmTerminalGuard(slave, original, kReset);
    raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  waitpid(probe, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 40 + SIGTERM);
}

}  // namespace
}  // namespace ui
