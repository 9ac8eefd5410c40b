// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <ostream>
#include <string>
#include <string_view>

#include "app/search_run.h"

namespace app {

namespace {

// One path as one line: a newline inside it is written as the two characters "\n".
void AppendPathLine(std::string& buffer, const std::string& path) {
  if (path.find('\n') == std::string::npos) {
    buffer += path;
  } else {
    for (char c : path) {
      if (c == '\n') {
        buffer += "\\n";
      } else {
        buffer += c;
      }
    }
  }
  buffer += '\n';
}

}  // namespace

bool PrintGroups(const FSortListT& catalogue, std::ostream& out) {
  // Collected in one buffer and written in large pieces: a list can hold millions of lines.
  constexpr size_t kFlushAt = 1 << 20;
  // After the final sort the records lie scattered over memory: each one, and then its
  // path, is fetched a few lines ahead of the one being written.
  constexpr int kRecordAhead = 16;
  constexpr int kPathAhead = 8;
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  const int count = catalogue.Count();
  bool printedAny = false;
  bool separatorDue = false;
  for (int i = 0; i < count; ++i) {
    if (i + kRecordAhead < count) __builtin_prefetch(catalogue.Nth(i + kRecordAhead));
    if (i + kPathAhead < count) {
      if (const FNodeT* ahead = catalogue.Nth(i + kPathAhead)) __builtin_prefetch(ahead->FullName.data());
    }
    const FNodeT* node = catalogue.Nth(i);
    if (node == nullptr) continue;
    // One empty line between two groups, whatever separators the list holds before the
    // first group, after the last or in a row.
    if (node->IsSeparator()) {
      separatorDue = printedAny;
      continue;
    }
    if (separatorDue) {
      // Written only where a group ends, so that a run ended early (memory exhausted,
      // output closed) leaves nothing but whole groups behind.
      if (buffer.size() >= kFlushAt) {
        if (!out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()))) return false;
        buffer.clear();
      }
      buffer += '\n';
      separatorDue = false;
    }
    printedAny = true;
    AppendPathLine(buffer, node->FullName);
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return static_cast<bool>(out);
}

bool RunPrintMode(std::ostream& out, std::ostream& err) {
  TSearchRun run(/*printing=*/true);
  // Each file or folder left out is named as it is met, so a script can tell the result
  // is incomplete, and why.
  run.Skipped().SetListener([&err](std::string_view path, SkipReason reason) {
    std::string line = SkipReasonText(reason);
    AppendPathLine(line, std::string(path));
    err << line << std::flush;
  });
  if (!run.Build()) return false;
  // Output that could not be written (a reader that went away) ends the run unsuccessfully
  // but quietly: there is no one left to tell.
  const bool written = PrintGroups(run.Catalogue(), out);
  return written && run.Completed() && run.Skipped().Total() == 0;
}

}  // namespace app
