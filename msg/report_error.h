// Reporting a failure: the error-log entry and the short-lived ERROR box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes the log entry (when writeLog) and shows the two lines in the ERROR box of the
// installed ScreenPort; without one, writes them to standard error. Never ends the
// program. The log's code location is the caller's file name and line.
// Where a call was written. std::source_location needs a compiler builtin that not every
// compiler the program builds with has; the file and line builtins serve both g++ and clang.
struct CodeLocation {
  static constexpr CodeLocation Current(const char* file = __builtin_FILE(),
                                        unsigned line = __builtin_LINE()) {
    return CodeLocation{file, line};
  }
  const char* file;
  unsigned line;
};

void ReportError(std::string_view line1, std::string_view line2, bool writeLog = true,
                 CodeLocation where = CodeLocation::Current());

// How many reports this process has made: a run for scripts answers by it.
int64_t ReportsMade();

// "file.cpp:123" for a source location (the file name without its folders).
std::string LocationText(const CodeLocation& where);
