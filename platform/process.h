// Running other programs: in the foreground of this terminal, or with their output captured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Runs /bin/sh -c '<viewerCommand> "$1"' sh <file> and waits for it. The viewer command
// is the user's own command line; the file reaches it as one argument, never as shell
// text. Answers the exit code, 128 + signal when it was killed, -1 when it could not start
// or when the viewer command is empty (the file itself is never run).
int RunViewerInForeground(const std::string& viewerCommand, const std::string& file);

// A program started with its standard output and standard error joined into one pipe
// that this process reads without blocking. Its standard input is /dev/null; no shell
// stands between: each argument reaches it whole.
class CapturedProgram {
 public:
  CapturedProgram() = default;
  // Closes the pipe; a program still running is stopped (SIGTERM, SIGKILL if it has not
  // ended half a second later) and waited for, so no child is left behind.
  ~CapturedProgram();
  CapturedProgram(const CapturedProgram&) = delete;
  CapturedProgram& operator=(const CapturedProgram&) = delete;

  // Starts the program file `path` with `args` after its name (argv[0] is `path`). False,
  // with `status`, when the pipe cannot be made or the program cannot be started. An open
  // descriptor `passFd` reaches the program as its descriptor kPassedFd, so a file can be
  // named to it as "/proc/self/fd/3" whatever its path holds.
  bool Start(const std::string& path, const std::vector<std::string>& args, int32_t& status,
             int passFd = -1);
  static constexpr int kPassedFd = 3;
  bool Running() const { return pid_ > 0; }
  // Waits at most `timeoutMs` for output, then reads what is there: the byte count, 0
  // when the program has closed its end of the pipe, -1 when nothing came.
  int64_t ReadSome(char* buffer, size_t size, int timeoutMs);
  // Closes the pipe and waits for the program to end: its exit code, 128 + signal when it
  // was killed, -1 when none was running.
  int Finish();

 private:
  void Stop();

  int pid_ = -1;
  int readFd_ = -1;
};

}  // namespace platform
