// Running another program in the foreground of this terminal.
#pragma once

#include <string>

namespace platform {

// Runs /bin/sh -c '<viewerCommand> "$1"' sh <file> and waits for it. The viewer command
// is the user's own command line; the file reaches it as one argument, never as shell
// text. Answers the exit code, 128 + signal when it was killed, -1 when it could not start
// or when the viewer command is empty (the file itself is never run).
int RunViewerInForeground(const std::string& viewerCommand, const std::string& file);

}  // namespace platform
