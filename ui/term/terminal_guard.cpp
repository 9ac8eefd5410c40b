// The terminal guard: saved settings and reset bytes, written back from any exit path.
#include "ui/term/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// Plain static storage: the signal handler may read nothing that allocates or locks.
constexpr size_t kMaxReset = 1024;
char resetBytes[kMaxReset];
size_t resetLength = 0;
termios savedSettings;
int terminalFd = -1;
volatile sig_atomic_t armed = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalSlots = 65;
struct sigaction previousActions[kSignalSlots];
bool handlerInstalled[kSignalSlots];
bool exitHookInstalled = false;

// Never blocks: a terminal that stopped reading (a hung emulator, or output held by
// Ctrl+S) must not keep a dying process from ending.
void WriteAll(int fd, const char* data, size_t length) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  if (flags >= 0) fcntl(fd, F_SETFL, flags);
}

void OnFatalSignal(int signal) {
  int savedErrno = errno;
  RestoreTerminalNow();
  // Hand the signal on: put back what was there before and raise it again. It is
  // blocked while this handler runs, so it arrives as soon as the handler returns (a
  // fault re-runs the faulting instruction and arrives the same way).
  if (signal > 0 && signal < kSignalSlots && handlerInstalled[signal]) {
    sigaction(signal, &previousActions[signal], nullptr);
    handlerInstalled[signal] = false;
  } else {
    ::signal(signal, SIG_DFL);
  }
  raise(signal);
  errno = savedErrno;
}

// Each arming puts our handler in front of whatever handles the signal now (a handler
// installed since the last arming included), so that one is still reached afterwards.
void InstallHooks() {
  if (!exitHookInstalled) {
    exitHookInstalled = true;
    std::atexit(RestoreTerminalNow);
  }
  for (int signal : kFatalSignals) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == OnFatalSignal) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
      continue;  // chosen to be ignored
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnFatalSignal;
    // On the fatal path's own signal stack when there is one, so that a stack overflow
    // still restores the terminal.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal, &action, &previousActions[signal]) == 0) handlerInstalled[signal] = true;
  }
}

}  // namespace

void ArmTerminalGuard(int fd, const termios& saved, std::string_view resetSequence) {
  armed = 0;
  terminalFd = fd;
  savedSettings = saved;
  resetLength = std::min(resetSequence.size(), kMaxReset);
  std::memcpy(resetBytes, resetSequence.data(), resetLength);
  InstallHooks();
  armed = 1;
}

void DisarmTerminalGuard() { armed = 0; }

bool TerminalGuardArmed() { return armed != 0; }

void RestoreTerminalNow() {
  if (!armed) return;
  armed = 0;
  // Screen output the terminal has not taken yet is dropped; it would only be drawn on
  // the screen being left, and it could leave no room for the reset bytes.
  tcflush(terminalFd, TCOFLUSH);
  WriteAll(terminalFd, resetBytes, resetLength);
  tcsetattr(terminalFd, TCSANOW, &savedSettings);
}

}  // namespace ui
