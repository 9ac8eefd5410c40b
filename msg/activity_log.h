// The activity log: dated lines about a run, written when their level is within the log level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Creates (or empties) the log file, which must be a regular file; lines are then always
// appended at its end. False with `status` set when it cannot be created.
bool CreateActivityLog(const std::string& path, int32_t& status);
// Writes what is pending and closes the log; throws RunTimeError when that fails.
void CloseActivityLog();
bool ActivityLogOpen();

// 0 (no log) .. 3 (every file found). Start-up sets it from the settings.
void SetLogLevel(uint8_t level);
uint8_t CurrentLogLevel();

// Appends NowText(), a blank and `text` when a log is open, the log level is not 0 and
// `level` is not above it. A failed write throws RunTimeError (the fatal path).
// Lines of level 3 (one per file found) are written in blocks; others at once.
void LogLine(std::string_view text, int level);
