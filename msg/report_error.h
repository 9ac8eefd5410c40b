// Reporting a failure: the error-log entry and the short-lived ERROR box.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

// Writes the log entry (when writeLog) and shows the two lines in the ERROR box of the
// installed ScreenPort; without one, writes them to standard error. Never ends the
// program. The log's code location is the caller's file name and line.
void ReportError(std::string_view line1, std::string_view line2, bool writeLog = true,
                 std::source_location where = std::source_location::current());

// "file.cpp:123" for a source location (the file name without its folders).
std::string LocationText(const std::source_location& where);
