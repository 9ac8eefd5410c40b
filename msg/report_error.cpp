// Reporting a failure: the error-log entry, then the ERROR box or, without a screen, standard error.
#include "msg/report_error.h"

#include <iostream>

#include "msg/error_log.h"
#include "msg/screen_port.h"

std::string LocationText(const CodeLocation& where) {
  std::string_view file = where.file;
  if (const size_t slash = file.rfind('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return std::string(file) + ":" + std::to_string(where.line);
}

namespace {
int64_t reportsMade = 0;
}  // namespace

int64_t ReportsMade() { return reportsMade; }

void ReportError(std::string_view line1, std::string_view line2, bool writeLog,
                 CodeLocation where) {
  // Counted before anything else, so reports made with writeLog false count too.
  ++reportsMade;
  // The location goes only to the log; neither the box nor standard error shows it.
  if (writeLog) WriteErrorLog(line1, line2, LocationText(where));
  if (ScreenPort* port = Screen()) {
    port->ShowErrorBox(line1, line2);
    return;
  }
  std::cerr << line1 << '\n';
  if (!line2.empty()) std::cerr << line2 << '\n';
  std::cerr.flush();
}
