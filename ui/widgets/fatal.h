// The fatal path: what happens when a run-time error ends the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace ui {

// Run-time error codes of the fatal path.
namespace fatal {
constexpr int32_t kDivisionByZero = 200;      // SIGFPE
constexpr int32_t kHeapOverflow = 203;        // std::bad_alloc
constexpr int32_t kProtectionFault = 216;     // SIGSEGV, SIGBUS
constexpr int32_t kUnhandledException = 217;  // SIGABRT, any other exception
constexpr int32_t kSilent = 255;              // ends without screen or log entry
}  // namespace fatal

// Runs the program body and answers its exit code. An exception that escapes it is a
// run-time error: std::bad_alloc is 203, RunTimeError its own code, anything else 217;
// the fatal path runs and its exit code is answered.
int RunGuarded(const std::function<int()>& body);

// Installs the fatal path for SIGSEGV and SIGBUS (216), SIGFPE (200), SIGABRT (217) and
// for exceptions that reach std::terminate (217), and prepares what the handlers need
// (texts, the log entry's head, the stack walker, a stack of their own). Their log entry
// holds one "STACK:" line per frame of the crash. The handlers end the process: with
// core dumps enabled (a core limit that is not 0) by the signal's default action, so a
// core is written; otherwise with the run-time error's exit code.
void InstallFatalHandlers();

// The fatal path for a run-time error at a code address: restores the terminal, clears
// it, shows "Fatal Error: ..." and where the error log is, writes the log entry, beeps
// (880 Hz, 100 ms) and waits 4 s. Code 255 skips the screen and the log. Answers the
// exit code the process must end with: never 0.
int FatalExitHandler(int32_t code, uint64_t address);

// The exit code for a run-time error code (the code itself when it fits, else 255).
int FatalExitCode(int32_t code);

// Where the fatal screen goes: standard error until the program shows its screen on
// standard output and sets that (the printing mode's standard output carries only paths).
void SetFatalOutput(std::FILE* out);

}  // namespace ui
