// The printing mode (/P): a search run without a screen that writes the duplicate groups
// on standard output, for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "app/switches.h"
#include "catalog/group/folder_copies.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/skipped_files.h"

namespace app {

// The groups of a grouped catalogue, in the list's order. Lines: each full path on its own
// line, one empty line between groups; a backslash is written "\\", a newline "\n" and
// every other control character "\xNN", so that one line always names one file and no
// name reaches the terminal raw; an archive member is its archive's path, ">>" and its
// name, and every other '>' that stands next to another (or to that mark) is written
// "\x3e", so that an unescaped ">>" always means a member. Nul: every plain file's path
// ended by NUL, every group by one more; members are left out, and with them a group left
// with fewer than two files. Json: one object a line per group with the method, size,
// signature and paths (bytes that are not UTF-8 as the surrogates U+DC80..U+DCFF), a
// member as an object of its "path", "archive" and "member". Output is written in large
// pieces that end where a group ends; answers false as soon as writing fails. A long list
// is formatted on up to `threads` threads, the output the same.
bool PrintGroups(const FSortListT& catalogue, std::ostream& out,
                 PrintFormat format = PrintFormat::Lines, int method = 2, unsigned threads = 1);

// The folder copies in the printing mode's formats. Lines: the folders of each copy group
// one a line, escaped as names are, one empty line between groups. Nul: the folders of
// each group ended by NUL, every group by one more. Only copy groups are printed in
// either, so that every folder of a group is a copy of every other. Json: one object a
// line, {"method", "folders", "files", "bytes"} for each copy group (files and bytes of
// each folder), then one for each contained folder with "contained_in" naming the folder
// holding copies of all its files. Answers false as soon as writing fails.
bool PrintFolderCopies(const FolderCopies& copies, std::ostream& out, PrintFormat format,
                       int method = 2);

// The threads that read for the byte check, as for the signature pass: GEMELLIX_THREADS,
// else one where any of the devices (those the scan walked) is a rotating disk, else the
// default number.
unsigned ByteCheckThreads(const std::vector<uint64_t>& devices);

// Runs the search without a screen and prints its groups on `out`, content groups split
// into their byte-identical classes first; with --folders, the folder copies of those
// groups instead. Reports go to standard
// error, questions take their default answer; each file or folder the run could not take
// in is named on `err`. Answers whether the search completed with nothing skipped and its
// groups were all written.
bool RunPrintMode(std::ostream& out, std::ostream& err);

}  // namespace app
