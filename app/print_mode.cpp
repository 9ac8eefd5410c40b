// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <ostream>

#include "app/search_run.h"

namespace app {

void PrintGroups(const FSortListT& catalogue, std::ostream& out) {
  for (int i = 0; i < catalogue.Count(); ++i) {
    const FNodeT* node = catalogue.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      out << '\n';
      continue;
    }
    for (char c : node->FullName) {
      if (c == '\n') {
        out << "\\n";
      } else {
        out << c;
      }
    }
    out << '\n';
  }
  out.flush();
}

bool RunPrintMode(std::ostream& out) {
  TSearchRun run(/*printing=*/true);
  if (!run.Build()) return false;
  PrintGroups(run.Catalogue(), out);
  return run.Completed();
}

}  // namespace app
