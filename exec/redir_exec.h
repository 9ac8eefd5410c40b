// The redirected program runner: another program's output, handed back one line at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

// Runs one program at a time with its standard output and standard error joined, and
// assembles lines from what it writes. Nothing happens behind the caller's back: the
// pipe is only read when the caller asks MessageReady, Message or NextLine.
class tRedirExec {
 public:
  using Handler = std::function<void(tRedirExec& sender)>;

  // A runner with no program running; nullptr when it cannot be made (LastStatus says why).
  static std::unique_ptr<tRedirExec> Create();
  ~tRedirExec() = default;
  tRedirExec(const tRedirExec&) = delete;
  tRedirExec& operator=(const tRedirExec&) = delete;

  // Starts `progName` (found as platform::FindProgram finds it) with `args`, each one
  // argument of its own. False, changing nothing, while a program still runs; false, with
  // Terminated still true, when the program is not found or cannot be started.
  // An open descriptor `passFd` reaches the program as /proc/self/fd/3 (kPassedFdPath).
  bool Execute(const std::string& progName, const std::vector<std::string>& args, int passFd = -1);
  static constexpr const char* kPassedFdPath = "/proc/self/fd/3";

  // Reads on: true when a complete line waits. A line feed ends a non-empty line;
  // carriage returns and other control characters are dropped, and at most 512
  // characters are taken per call. A line is kept whole up to kLineChars characters; a
  // longer one is dropped and counted (DroppedLines). When the program has closed its
  // output, it is waited for (ReturnCode) and OnTerminate is called.
  bool MessageReady();
  // The waiting line, which it consumes; empty when none is complete.
  std::string Message();

  // No program is running: true after Create and once the program has ended.
  bool Terminated() const { return terminated_; }
  // The result code of the program that ended last (128 + signal when it was killed).
  int32_t ReturnCode() const { return returnCode_; }
  // The character taken last (for OnCharReady).
  char CurrentChar() const { return current_; }
  // How many lines of the running (or last) program were too long to keep.
  int64_t DroppedLines() const { return droppedLines_; }

  // Waits at most `timeoutMs` for the program to write something or close its output;
  // at once when characters read before are still waiting to be taken.
  void WaitForOutput(int timeoutMs);

  // Starts a viewer for a file in the terminal's one session, which it lends: see
  // platform::RunViewerInForeground. True when the viewer ran.
  bool ExecutePM(const std::string& viewerCommand, const std::string& file);

  Handler OnTerminate;
  Handler OnCharReady;
  Handler OnLineReady;

  static constexpr size_t kLineChars = size_t{64} << 10;
  static constexpr size_t kBufferBytes = 512;

 private:
  tRedirExec() = default;
  enum class Take { Nothing, Char, Closed };
  Take TakeChar();
  void Ended();

  platform::CapturedProgram program_;
  size_t readPos_ = 0;
  size_t readCount_ = 0;
  bool lineReady_ = false;
  bool closed_ = false;    // the program's end of the pipe was seen closed
  bool overlong_ = false;  // the line being assembled has outgrown kLineChars
  int64_t droppedLines_ = 0;
  char buffer_[kBufferBytes] = {};
  char current_ = 0;
  std::string line_;
  bool terminated_ = true;
  int32_t returnCode_ = 0;
};

// The next line of a running program's output: empty once it has ended without another
// line. Ticks the run's busy window, and between looks waits on the pipe for at most
// 100 ms, going on as soon as the program writes or ends.
std::string NextLine(tRedirExec& runner);
// NextLine for a worker thread: the busy window is never ticked, and once `stop` is set
// it answers empty at its next look (within 100 ms) with the program still running.
std::string NextLineUnless(tRedirExec& runner, const std::atomic<bool>& stop);
// Reads and drops the rest of the output until the program has ended.
void DrainOutput(tRedirExec& runner);

// A settings text of options split at blanks into arguments (runs of blanks give none).
std::vector<std::string> SplitAtBlanks(std::string_view text);
