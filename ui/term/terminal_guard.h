// Puts the terminal back as it was found at every way out: normal end, exit, fatal signal.
#pragma once

#include <termios.h>

#include <string_view>

namespace ui {

// Remembers the terminal's settings and the bytes that undo the screen's modes, and
// installs the exit hook and the handlers of the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGABRT, SIGTERM, SIGINT, SIGHUP). A signal restores the terminal and is then handed
// on to the handler that was there before, or to the default action, so the process
// still ends as the signal says (never with a success code).
void ArmTerminalGuard(int fd, const termios& saved, std::string_view resetSequence);
// The terminal was restored the ordinary way; nothing is left to undo.
void DisarmTerminalGuard();
bool TerminalGuardArmed();

// Restores the terminal at once, if a screen had taken it: writes the reset bytes and
// the saved settings with async-signal-safe calls only. Safe to call more than once and
// from a signal handler; the fatal path calls it before writing anything.
void RestoreTerminalNow();

}  // namespace ui
