// The fatal path for uncaught exceptions and fatal signals.
#include "ui/widgets/fatal.h"

#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "msg/error_log.h"
#include "msg/run_time_error.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "ui/term/terminal_guard.h"

namespace ui {
namespace {

std::FILE* fatalOutput = nullptr;
uintptr_t programBase = 0;
volatile sig_atomic_t inFatalPath = 0;

constexpr int kFatalBeepHz = 880;
constexpr int kFatalBeepMs = 100;
constexpr int kFatalPauseMs = 4000;
// A fatal path that hangs (a lock held by the code that crashed) must not keep the
// process alive: the alarm's default action ends it.
constexpr unsigned kFatalPathLimitSeconds = 15;

std::FILE* Out() { return fatalOutput != nullptr ? fatalOutput : stdout; }

// Addresses are shown relative to where the program was loaded, so they can be looked up
// in the program file; 8 hexadecimal digits as the log expects.
std::string AddressText(uint64_t address) {
  uint64_t shown = address;
  if (programBase != 0 && address >= programBase) shown = address - programBase;
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIX32, static_cast<uint32_t>(shown));
  return text;
}

int FindProgramBase(dl_phdr_info* info, size_t, void* data) {
  // The first object listed is the program itself.
  *static_cast<uintptr_t*>(data) = info->dlpi_addr;
  return 1;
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

[[noreturn]] void EndProcess(int32_t code, uint64_t address) {
  std::_Exit(FatalExitHandler(code, address));
}

void OnFatalSignal(int signo, siginfo_t* info, void* context) {
  if (inFatalPath) _exit(FatalExitCode(CodeOfSignal(signo)));  // a fault inside the fatal path
  EndProcess(CodeOfSignal(signo), FaultAddress(info, context));
}

void OnTerminate() {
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
  EndProcess(code, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

}  // namespace

void SetFatalOutput(std::FILE* out) { fatalOutput = out; }

int FatalExitCode(int32_t code) { return (code >= 1 && code <= 255) ? code : 255; }

int FatalExitHandler(int32_t code, uint64_t address) {
  inFatalPath = 1;
  alarm(kFatalPathLimitSeconds);
  RestoreTerminalNow();
  if (code != fatal::kSilent) {
    const std::string text = FatalErrorText(code);
    const std::string where = AddressText(address);
    std::FILE* out = Out();
    // The screen cleared in white on black, as the terminal shows it after restoring.
    if (isatty(fileno(out))) std::fputs("\x1b[0;97;40m\x1b[2J\x1b[H", out);
    EnsureErrLogName();
    std::fprintf(out, "Fatal Error: %s @ %s\n", text.c_str(), where.c_str());
    if (!SupportContact) {
      std::fprintf(out, "Please review the: %s error log file\n", ErrLogName.c_str());
    } else {
      std::fprintf(out, "Please send the %s file to:\n", ErrLogName.c_str());
      std::fprintf(out, "%s for review\n", SupportContact->c_str());
    }
    if (isatty(fileno(out))) std::fputs("\x1b[0m", out);
    std::fflush(out);
    WriteErrorLog(text, where, std::nullopt);
    platform::Beep(kFatalBeepHz, kFatalBeepMs);
    platform::SleepMs(kFatalPauseMs);
  }
  alarm(0);
  inFatalPath = 0;
  // A crash is never reported as success.
  return FatalExitCode(code);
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
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) sigaction(signo, &action, nullptr);
  std::set_terminate(&OnTerminate);
}

}  // namespace ui
