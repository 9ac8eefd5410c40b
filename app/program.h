// Process entry and exit: start-up in its fixed order, the run choice, the exit handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/term/backend.h"

// The program's own folder (ENGLISH.MSG, GEMELLIX.HLP, the logs), ending in '/'.
extern std::string ProgramDir;

namespace app {

// Runs the whole program and answers the process exit code.
int RunProgram(int argc, char** argv);

// The screen start-up takes over: a backend, or none with the number of the message that
// says why (the terminal is missing, too small, or of a type that cannot be driven)
// and a detail written after it (the terminal type).
struct ScreenOpening {
  std::unique_ptr<ui::Backend> backend;
  int32_t failureMsg = 0;
  std::string failureDetail;
};
using ScreenOpener = std::function<ScreenOpening()>;

// The terminal on standard input and output, at least 80 x 25.
ScreenOpening OpenTerminalScreen();

// What start-up works with; tests replace the program folder and the screen.
struct StartOptions {
  std::string programDir;  // empty: the folder of the program file
  ScreenOpener openScreen = OpenTerminalScreen;
};

// Start-up, one run and the exit handler for a command line (the words after the
// program's name). Answers the exit code: 0 for every orderly end, 1 when the language
// file cannot be opened, the screen is missing or too small, or the printing mode did
// not complete its search.
int RunStartup(const std::vector<std::string>& words, const StartOptions& options);

}  // namespace app
