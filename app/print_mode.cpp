// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <ostream>
#include <string>

#include "app/search_run.h"

namespace app {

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
  for (int i = 0; i < count; ++i) {
    if (i + kRecordAhead < count) __builtin_prefetch(catalogue.Nth(i + kRecordAhead));
    if (i + kPathAhead < count) {
      if (const FNodeT* ahead = catalogue.Nth(i + kPathAhead)) __builtin_prefetch(ahead->FullName.data());
    }
    const FNodeT* node = catalogue.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      // Written only where a group ends, so that a run ended early (memory exhausted,
      // output closed) leaves nothing but whole groups behind.
      if (buffer.size() >= kFlushAt) {
        if (!out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()))) return false;
        buffer.clear();
      }
      buffer += '\n';
    } else if (node->FullName.find('\n') == std::string::npos) {
      buffer += node->FullName;
      buffer += '\n';
    } else {
      for (char c : node->FullName) {
        if (c == '\n') {
          buffer += "\\n";
        } else {
          buffer += c;
        }
      }
      buffer += '\n';
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return static_cast<bool>(out);
}

bool RunPrintMode(std::ostream& out) {
  TSearchRun run(/*printing=*/true);
  if (!run.Build()) return false;
  // Output that could not be written (a reader that went away) ends the run unsuccessfully
  // but quietly: there is no one left to tell.
  const bool written = PrintGroups(run.Catalogue(), out);
  return written && run.Completed();
}

}  // namespace app
