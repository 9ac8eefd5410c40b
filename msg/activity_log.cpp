// The activity log file: created at start-up, dated lines appended, closed at the end.
#include "msg/activity_log.h"

#include <memory>

#include "msg/run_time_error.h"
#include "msg/time/time_text.h"
#include "platform/file.h"

namespace {

// Lines of the busiest level (every file found) are collected up to this size before
// they are written, so a scan does not pay one write per file.
constexpr size_t kBlockSize = 32 * 1024;
constexpr int kBusiestLevel = 3;

std::unique_ptr<platform::File> logFile;
std::string pending;
uint8_t logLevel = 0;

void WritePending() {
  if (!logFile || pending.empty()) return;
  const bool written = logFile->Write(pending.data(), pending.size());
  pending.clear();
  if (!written) throw RunTimeError{run_time::kDiskWrite};
}

}  // namespace

bool CreateActivityLog(const std::string& path, int32_t& status) {
  CloseActivityLog();
  // Every write goes to the end of the file as it stands then (O_APPEND): two runs at once
  // interleave whole blocks of lines instead of writing over each other's.
  auto file = std::make_unique<platform::File>();
  if (!file->Open(path, platform::OpenMode::OwnAppend) || !file->Truncate(0)) {
    status = file->Status();
    return false;
  }
  logFile = std::move(file);
  return true;
}

void CloseActivityLog() {
  if (!logFile) return;
  // The log counts as closed whatever happens next.
  std::unique_ptr<platform::File> file = std::move(logFile);
  const bool written = pending.empty() || file->Write(pending.data(), pending.size());
  pending.clear();
  const bool closed = file->Close();
  if (!written || !closed) throw RunTimeError{run_time::kDiskWrite};
}

bool ActivityLogOpen() { return logFile != nullptr; }

void SetLogLevel(uint8_t level) { logLevel = level; }
uint8_t CurrentLogLevel() { return logLevel; }

void LogLine(std::string_view text, int level) {
  if (!logFile || logLevel == 0 || level > logLevel) return;
  pending.append(NowText()).append(" ").append(text).append("\n");
  if (level < kBusiestLevel || pending.size() >= kBlockSize) WritePending();
}
