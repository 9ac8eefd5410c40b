// Marking rules: which files of each duplicate group to mark so that one chosen copy stays.
#pragma once

#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"

namespace ui {

enum class MarkRule {
  KeepFirst,     // the first of the group in the list
  KeepNewest,    // the latest last-write time (the first of equal ones)
  KeepOldest,    // the earliest last-write time (the first of equal ones)
  KeepShortest,  // the shortest full path (the first of equal ones)
  KeepInFolder,  // every copy inside the reference folder; nothing for a group without one
};

// The 1-based item numbers of the records a rule marks in a grouped list (groups divided
// by separator records), in list order. `folder` is the reference folder of KeepInFolder.
std::vector<int> ItemsMarkedByRule(const FSortListT& list, MarkRule rule,
                                   const std::string& folder = {});

// True when `path` lies inside `folder` (at any depth); an archive member lies where its
// archive does. The folder is taken as typed, with or without a closing '/'.
bool InsideFolder(const std::string& path, const std::string& folder);

}  // namespace ui
