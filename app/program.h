// Process entry and exit: start-up in its fixed order, the run choice, the exit handler.
#pragma once

namespace app {

// Runs the whole program and answers the process exit code.
int RunProgram(int argc, char** argv);

}  // namespace app
