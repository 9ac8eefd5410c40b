// The fatal path for uncaught exceptions and fatal signals.
//
// A fatal signal's handler runs the same path as an escaped exception, so everything it
// calls is async-signal-safe: texts are prepared at installation, lines are built in
// static buffers and written with write(2). Each step that could fault again or hang (a
// broken stack, a lock the crashed code holds, a terminal that stopped reading) runs
// under a guard: a second fault or a timeout ends that step, and the path goes on.
#include "ui/widgets/fatal.h"

#include <link.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "msg/error_log.h"
#include "msg/run_time_error.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "platform/program_file.h"
#include "platform/stack_trace.h"
#include "ui/term/terminal_guard.h"

namespace ui {
namespace {

int fatalFd = STDERR_FILENO;
bool fatalInColour = true;  // false under NO_COLOR, as the screen was
uintptr_t programBase = 0;
volatile sig_atomic_t inFatalPath = 0;
volatile sig_atomic_t pendingExitCode = fatal::kUnhandledException;

constexpr int kFatalBeepHz = 880;
constexpr int kFatalBeepMs = 100;
constexpr int kFatalPauseMs = 4000;
// How long one step of the fatal path may take before it is given up.
constexpr unsigned kStepLimitSeconds = 3;

// The texts of the run-time errors the fatal path knows, made at installation: a handler
// cannot build them (ErrorText allocates).
struct PreparedText {
  int32_t code;
  char text[96];
};
PreparedText preparedTexts[] = {{fatal::kDivisionByZero, {}},  {fatal::kHeapOverflow, {}},
                                {fatal::kProtectionFault, {}}, {fatal::kUnhandledException, {}},
                                {run_time::kDiskRead, {}},     {run_time::kDiskWrite, {}}};

const char* PreparedTextOf(int32_t code) {
  for (const PreparedText& prepared : preparedTexts)
    if (prepared.code == code && prepared.text[0] != '\0') return prepared.text;
  return nullptr;
}

void PrepareTexts() {
  for (PreparedText& prepared : preparedTexts) {
    const std::string text = FatalErrorText(prepared.code);
    const size_t length = std::min(text.size(), sizeof prepared.text - 1);
    std::memcpy(prepared.text, text.data(), length);
    prepared.text[length] = '\0';
  }
}

// A step of the fatal path, ended early by a fault inside it or by its time limit.
sigjmp_buf stepJump;
volatile sig_atomic_t inStep = 0;

void OnStepTimeout(int) {
  if (inStep) siglongjmp(stepJump, 1);
  _exit(pendingExitCode);
}

template <typename Work>
void Step(Work&& work) {
  if (sigsetjmp(stepJump, 1) == 0) {
    inStep = 1;
    alarm(kStepLimitSeconds);
    work();
  }
  alarm(0);
  inStep = 0;
}

// Addresses are shown relative to where the program was loaded, so they can be looked up
// in the program file; 8 hexadecimal digits as the log expects.
void AddAddress(platform::SafeText& out, uint64_t address) {
  uint64_t shown = address;
  if (programBase != 0 && address >= programBase) shown = address - programBase;
  out.AddHex(static_cast<uint32_t>(shown), 8);
}

void ShowFatalScreen(const char* text, const char* where) {
  static char buffer[2048];
  platform::SafeText screen(buffer, sizeof buffer);
  const bool terminal = isatty(fatalFd) == 1;
  // The screen cleared in white on black, as the terminal shows it after restoring.
  if (terminal) screen.Add(fatalInColour ? "\x1b[0;97;40m\x1b[2J\x1b[H" : "\x1b[0m\x1b[2J\x1b[H");
  screen.Add("Fatal Error: ").Add(text).Add(" @ ").Add(where).Add("\n");
  if (!SupportContact) {
    screen.Add("Please review the: ").Add(ErrLogName.c_str()).Add(" error log file\n");
  } else {
    screen.Add("Please send the ").Add(ErrLogName.c_str()).Add(" file to:\n");
    screen.Add(SupportContact->c_str()).Add(" for review\n");
  }
  if (terminal) screen.Add("\x1b[0m");
  platform::WriteSafeText(fatalFd, screen);
}

// What the steps hand on to each other: static, so that a step ended by a jump leaves
// what it had done so far.
char stackBuffer[48 * 1024];
platform::SafeText stackText(stackBuffer, sizeof stackBuffer);
volatile int64_t memUsed = -1;

// The whole fatal path, async-signal-safe: answers the exit code.
int RunFatalPath(int32_t code, const char* text, uint64_t address,
                 const platform::StackTrace* stack) {
  inFatalPath = 1;
  pendingExitCode = FatalExitCode(code);
  struct sigaction timeout {};
  timeout.sa_handler = &OnStepTimeout;
  timeout.sa_flags = SA_NODEFER | SA_ONSTACK;
  sigemptyset(&timeout.sa_mask);
  sigaction(SIGALRM, &timeout, nullptr);

  Step([] { RestoreTerminalNow(); });
  if (code != fatal::kSilent) {
    char whereBuffer[16];
    platform::SafeText where(whereBuffer, sizeof whereBuffer - 1);
    AddAddress(where, address);
    whereBuffer[where.size()] = '\0';
    Step([&] { ShowFatalScreen(text, whereBuffer); });
    memUsed = -1;
    Step([] { memUsed = static_cast<int64_t>(platform::HeapBytesInUse()); });
    stackText = platform::SafeText(stackBuffer, sizeof stackBuffer);
    if (stack != nullptr) Step([stack] { platform::AddStackLines(*stack, stackText); });
    Step([&] {
      WriteFatalErrorLog(text, whereBuffer, memUsed, {stackText.data(), stackText.size()});
    });
    Step([] { platform::Beep(kFatalBeepHz, kFatalBeepMs); });
    platform::SleepMs(kFatalPauseMs);
  }
  signal(SIGALRM, SIG_DFL);
  inFatalPath = 0;
  // A crash is never reported as success.
  return pendingExitCode;
}

int32_t CodeOfSignal(int signo) {
  switch (signo) {
    case SIGFPE: return fatal::kDivisionByZero;
    case SIGSEGV:
    case SIGBUS: return fatal::kProtectionFault;
    default: return fatal::kUnhandledException;
  }
}

uint64_t FaultAddress(siginfo_t* info, void* context) {
#if defined(__x86_64__)
  if (context != nullptr)
    return static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context != nullptr) return static_cast<ucontext_t*>(context)->uc_mcontext.pc;
#endif
  return reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
}

bool CoreDumpsEnabled() {
  rlimit limit{};
  return getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != 0;
}

// With core dumps enabled the process ends by the signal itself, with its default action,
// so the system writes a core; otherwise by the run-time error's exit code.
[[noreturn]] void EndProcess(int signo, int exitCode) {
  if (CoreDumpsEnabled()) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    sigaction(signo, &defaults, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signo);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signo);
  }
  _exit(exitCode);
}

platform::StackTrace crashStack;

void OnFatalSignal(int signo, siginfo_t* info, void* context) {
  if (inFatalPath) {
    // A fault inside the fatal path: the step it happened in is given up.
    if (inStep) siglongjmp(stepJump, 1);
    _exit(pendingExitCode);
  }
  const int32_t code = CodeOfSignal(signo);
  const uint64_t address = FaultAddress(info, context);
  const char* text = PreparedTextOf(code);
  inFatalPath = 1;
  pendingExitCode = FatalExitCode(code);
  crashStack.count = 0;
  Step([address] { platform::CaptureStack(crashStack, address); });
  inFatalPath = 0;
  EndProcess(signo, RunFatalPath(code, text != nullptr ? text : "", address, &crashStack));
}

int32_t CodeOfCurrentException() {
  int32_t code = fatal::kUnhandledException;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      code = fatal::kHeapOverflow;
    } catch (const RunTimeError& e) {
      code = e.code;
    } catch (...) {
    }
  }
  return code;
}

// An exception nobody caught (in another thread, or through a noexcept function): the
// stack of the throw is still there, so it is logged.
void OnTerminate() {
  const int32_t code = CodeOfCurrentException();
  const uint64_t address = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  platform::CaptureStack(crashStack);
  const char* text = PreparedTextOf(code);
  EndProcess(SIGABRT, RunFatalPath(code, text != nullptr ? text : "", address, &crashStack));
}

int FindProgramBase(dl_phdr_info* info, size_t, void* data) {
  // The first object listed is the program itself.
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;
}

// The handlers run on a stack of their own, so that a stack overflow is reported too.
void InstallSignalStack() {
  static char signalStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = signalStack;
  stack.ss_size = sizeof signalStack;
  sigaltstack(&stack, nullptr);
}

}  // namespace

void SetFatalOutput(std::FILE* out) {
  fatalFd = out != nullptr ? fileno(out) : STDERR_FILENO;
  fatalInColour = std::getenv("NO_COLOR") == nullptr;
}

int FatalExitCode(int32_t code) { return (code >= 1 && code <= 255) ? code : 255; }

int FatalExitHandler(int32_t code, uint64_t address) {
  // Outside a signal the entry's head and the text can be made afresh; when memory is
  // what ran out, what was prepared at installation serves.
  const char* shown = PreparedTextOf(code);
  std::string built;
  try {
    PrepareFatalLogEntry();
    if (shown == nullptr) {
      built = FatalErrorText(code);
      shown = built.c_str();
    }
  } catch (const std::bad_alloc&) {
  }
  return RunFatalPath(code, shown != nullptr ? shown : "", address, nullptr);
}

int RunGuarded(const std::function<int()>& body) {
  int32_t code = fatal::kUnhandledException;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    code = fatal::kHeapOverflow;
  } catch (const RunTimeError& e) {
    code = e.code;
  } catch (...) {
    code = fatal::kUnhandledException;
  }
  return FatalExitHandler(code, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

void InstallFatalHandlers() {
  dl_iterate_phdr(&FindProgramBase, &programBase);
  PrepareTexts();
  PrepareFatalLogEntry();
  platform::PrepareStackTrace();
  InstallSignalStack();
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) sigaction(signo, &action, nullptr);
  std::set_terminate(&OnTerminate);
}

}  // namespace ui
