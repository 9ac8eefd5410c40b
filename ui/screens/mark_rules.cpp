// Marking rules: each group's survivor by the rule, every other member marked.
#include "ui/screens/mark_rules.h"

namespace ui {
namespace {

bool Later(const TimeStamp& a, const TimeStamp& b) {
  return a.Days != b.Days ? a.Days > b.Days : a.Secs > b.Secs;
}

// True when `candidate` is a better copy to keep than `kept` under the rule; ties keep
// the one met first.
bool BetterToKeep(MarkRule rule, const FNodeT& candidate, const FNodeT& kept) {
  switch (rule) {
    case MarkRule::KeepNewest: return Later(candidate.Stamp, kept.Stamp);
    case MarkRule::KeepOldest: return Later(kept.Stamp, candidate.Stamp);
    case MarkRule::KeepShortest: return candidate.FullName.size() < kept.FullName.size();
    case MarkRule::KeepFirst:
    case MarkRule::KeepInFolder: break;
  }
  return false;
}

// Marks the members of one group, items first..last (1-based, no separator among them).
void MarkGroup(const FSortListT& list, MarkRule rule, const std::string& folder, int first,
               int last, std::vector<int>& marked) {
  if (rule == MarkRule::KeepInFolder) {
    bool anyInside = false;
    for (int n = first; n <= last && !anyInside; ++n)
      anyInside = InsideFolder(list.Nth(n - 1)->FullName, folder);
    if (!anyInside) return;
    for (int n = first; n <= last; ++n)
      if (!InsideFolder(list.Nth(n - 1)->FullName, folder)) marked.push_back(n);
    return;
  }
  int keep = first;
  for (int n = first + 1; n <= last; ++n)
    if (BetterToKeep(rule, *list.Nth(n - 1), *list.Nth(keep - 1))) keep = n;
  for (int n = first; n <= last; ++n)
    if (n != keep) marked.push_back(n);
}

}  // namespace

bool InsideFolder(const std::string& path, const std::string& folder) {
  std::string prefix = folder;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty()) return false;
  if (prefix != "/") prefix += '/';
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::vector<int> ItemsMarkedByRule(const FSortListT& list, MarkRule rule,
                                   const std::string& folder) {
  std::vector<int> marked;
  const int count = list.Count();
  for (int n = 1; n <= count;) {
    const FNodeT* node = list.Nth(n - 1);
    if (node == nullptr || node->IsSeparator()) {
      ++n;
      continue;
    }
    int last = n;
    while (last < count) {
      const FNodeT* next = list.Nth(last);
      if (next == nullptr || next->IsSeparator()) break;
      ++last;
    }
    if (last > n) MarkGroup(list, rule, folder, n, last, marked);
    n = last + 1;
  }
  return marked;
}

}  // namespace ui
