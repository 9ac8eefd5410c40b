// The redirected program runner: another program's output, handed back one line at a time.
#include "exec/redir_exec.h"

#include <new>
#include <optional>

#include "msg/busy.h"
#include "msg/status.h"
#include "platform/program_file.h"

namespace {

constexpr int kDataWaitMs = 1;
constexpr int kOutputWaitMs = 100;
constexpr char kLineFeed = 10;
constexpr int32_t kStatusOutOfMemory = 8;

}  // namespace

std::unique_ptr<tRedirExec> tRedirExec::Create() {
  tRedirExec* runner = new (std::nothrow) tRedirExec();
  if (runner == nullptr) LastStatus = kStatusOutOfMemory;
  return std::unique_ptr<tRedirExec>(runner);
}

bool tRedirExec::Execute(const std::string& progName, const std::vector<std::string>& args,
                         int passFd) {
  if (!terminated_) return false;
  const std::optional<std::string> path = platform::FindProgram(progName);
  if (!path) return false;
  int32_t status = 0;
  if (!program_.Start(*path, args, status, passFd)) return false;
  readPos_ = 0;
  readCount_ = 0;
  lineReady_ = false;
  closed_ = false;
  overlong_ = false;
  droppedLines_ = 0;
  line_.clear();
  terminated_ = false;
  return true;
}

void tRedirExec::WaitForOutput(int timeoutMs) {
  if (terminated_ || closed_ || readPos_ < readCount_) return;
  readPos_ = 0;
  readCount_ = 0;
  const int64_t got = program_.ReadSome(buffer_, sizeof buffer_, timeoutMs);
  if (got == 0) closed_ = true;
  if (got > 0) readCount_ = static_cast<size_t>(got);
}

tRedirExec::Take tRedirExec::TakeChar() {
  if (readPos_ == readCount_) {
    if (closed_) return Take::Closed;
    WaitForOutput(kDataWaitMs);
    if (closed_) return Take::Closed;
    if (readPos_ == readCount_) return Take::Nothing;
  }
  current_ = buffer_[readPos_++];
  return Take::Char;
}

void tRedirExec::Ended() {
  // The result code is stored first, so the OnTerminate handler already sees it and Terminated as
  // true.
  returnCode_ = program_.Finish();
  terminated_ = true;
  if (OnTerminate) OnTerminate(*this);
}

bool tRedirExec::MessageReady() {
  if (lineReady_) return true;
  if (terminated_) return false;
  for (size_t taken = 0; taken < kBufferBytes; ++taken) {
    switch (TakeChar()) {
      case Take::Closed: Ended(); return false;
      case Take::Nothing: return false;
      case Take::Char: break;
    }
    if (OnCharReady) OnCharReady(*this);
    if (current_ == kLineFeed && overlong_) {
      // A line too long to keep is never handed on cut: it is dropped whole.
      overlong_ = false;
      line_.clear();
      ++droppedLines_;
      continue;
    }
    if (current_ == kLineFeed && !line_.empty()) {
      lineReady_ = true;
      if (OnLineReady) OnLineReady(*this);
      return true;
    }
    if (static_cast<unsigned char>(current_) < 32 || overlong_) continue;
    if (line_.size() < kLineChars) {
      line_.push_back(current_);
    } else {
      overlong_ = true;
      line_.clear();
      line_.shrink_to_fit();
    }
  }
  return false;
}

std::string tRedirExec::Message() {
  if (!MessageReady()) return {};
  std::string line = std::move(line_);
  line_.clear();
  lineReady_ = false;
  return line;
}

bool tRedirExec::ExecutePM(const std::string& viewerCommand, const std::string& file) {
  return platform::RunViewerInForeground(viewerCommand, file) != -1;
}

std::string NextLine(tRedirExec& runner) {
  TickBusy();
  for (;;) {
    if (runner.Terminated()) return {};
    if (runner.MessageReady()) return runner.Message();
    TickBusy();
    runner.WaitForOutput(kOutputWaitMs);
  }
}

std::string NextLineUnless(tRedirExec& runner, const std::atomic<bool>& stop) {
  for (;;) {
    if (runner.Terminated() || stop.load()) return {};
    if (runner.MessageReady()) return runner.Message();
    runner.WaitForOutput(kOutputWaitMs);
  }
}

void DrainOutput(tRedirExec& runner) {
  while (!runner.Terminated()) NextLine(runner);
}

// Only the space separates; tabs and quotes stay in the word. "  -a  b " gives "-a" (2 to 4) and
// "b" (6 to 7), then the trailing blank ends the loop.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}
