// The printing mode (/P): a search run without a screen that writes the duplicate groups
// on standard output, for scripts.
#pragma once

#include <iosfwd>

#include "catalog/fsort_list.h"

namespace app {

// The groups of a grouped catalogue: each full path on its own line, one empty line
// between groups, in the list's order. A newline inside a path is written as the two
// characters "\n", so that one line always names one file. Output is written in large
// pieces that end where a group ends; answers false as soon as writing fails.
bool PrintGroups(const FSortListT& catalogue, std::ostream& out);

// Runs the search without a screen and prints its groups on `out`. Reports go to standard
// error, questions take their default answer; each file or folder the run could not take
// in is named on `err`. Answers whether the search completed with nothing skipped and its
// groups were all written.
bool RunPrintMode(std::ostream& out, std::ostream& err);

}  // namespace app
