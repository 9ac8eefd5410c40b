// Folder copies: one pass over the grouped list into per-folder tallies, then copy groups at their tops and contained folders.
#include "catalog/group/folder_copies.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "msg/busy.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

std::string_view ParentOf(std::string_view path) {
  if (path == "/") return {};
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Every folder that holds a file, with all its ancestors, in an order where the folders
// below one follow it without a gap: sorted by path with a '/' after it, since texts that
// share a beginning lie together in byte order.
struct FolderTable {
  std::vector<std::string> paths;
  std::vector<size_t> parent;  // kNone for the top
  std::vector<size_t> end;     // one past the last folder below
  std::unordered_map<std::string_view, size_t> index;

  size_t Find(std::string_view path) const {
    const auto found = index.find(path);
    return found == index.end() ? kNone : found->second;
  }
  bool Below(size_t folder, size_t top) const { return top <= folder && folder < end[top]; }
};

FolderTable BuildTable(const std::vector<std::string_view>& holders) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> all;
  for (std::string_view folder : holders) {
    for (std::string_view at = folder; !at.empty() && seen.insert(at).second; at = ParentOf(at)) {
      all.push_back(at);
    }
  }
  auto key = [](std::string_view path) {
    return path == "/" ? std::string(path) : std::string(path) + "/";
  };
  std::vector<std::pair<std::string, std::string_view>> keyed;
  keyed.reserve(all.size());
  for (std::string_view path : all) keyed.emplace_back(key(path), path);
  std::sort(keyed.begin(), keyed.end());
  FolderTable table;
  table.paths.reserve(keyed.size());
  for (const auto& entry : keyed) table.paths.emplace_back(entry.second);
  table.index.reserve(table.paths.size());
  for (size_t i = 0; i < table.paths.size(); ++i) table.index.emplace(table.paths[i], i);
  table.parent.assign(table.paths.size(), kNone);
  table.end.assign(table.paths.size(), table.paths.size());
  std::vector<size_t> open;
  for (size_t i = 0; i < table.paths.size(); ++i) {
    table.parent[i] = table.Find(ParentOf(table.paths[i]));
    while (!open.empty() && !InFolder(table.paths[i], table.paths[open.back()])) {
      table.end[open.back()] = i;
      open.pop_back();
    }
    open.push_back(i);
  }
  return table;
}

struct Tally {
  int64_t catalogued = 0;
  int32_t files = 0;
  int64_t bytes = 0;
  uint64_t hashLow = 0;
  uint64_t hashHigh = 0;
};

// One file of the list: its folder and its group.
struct Listed {
  size_t folder;
  uint32_t group;
};

// The work of one call: the table, the tallies and the list's files by group and folder.
class FolderPass {
 public:
  FolderPass(const FSortListT& grouped, const CataloguedFolders& catalogued,
             const std::vector<std::string>& roots);
  FolderCopies Run();

 private:
  void TallyList(const FSortListT& grouped);
  void RollUp();
  std::vector<std::vector<size_t>> CopyGroups();
  bool Implied(const std::vector<size_t>& members, const std::vector<int>& groupOf) const;
  void FindContained(const std::vector<bool>& inCopy, FolderCopies& out);
  bool InsideContainment(const std::vector<size_t>& members) const;
  size_t HolderOf(size_t folder);
  FolderEntry Entry(size_t folder) const {
    return {table_.paths[folder], tally_[folder].files, tally_[folder].bytes};
  }

  std::vector<std::string> roots_;
  FolderTable table_;
  std::vector<Tally> tally_;
  std::vector<bool> belowRoot_;
  std::vector<Listed> listed_;
  std::vector<size_t> groupBegin_;   // into listed_, one per group and one past the last
  std::vector<size_t> byFolder_;     // positions in listed_, by folder in table order
  std::vector<size_t> folderBegin_;  // into byFolder_, one per folder and one past the last
  // Scratch of the search for holders, sized to the table and cleared after each use.
  std::vector<uint32_t> held_;
  std::vector<bool> candidate_;
  size_t budget_ = 0;
  std::vector<std::pair<size_t, size_t>> containedAt_;  // each contained folder and its holder
};

FolderPass::FolderPass(const FSortListT& grouped, const CataloguedFolders& catalogued,
                       const std::vector<std::string>& roots) {
  for (const std::string& root : roots) roots_.emplace_back(WithoutTrailingSlash(root));
  std::vector<std::string_view> holders;
  holders.reserve(catalogued.FolderCount());
  for (const auto& entry : catalogued.Direct()) holders.push_back(entry.first);
  std::string_view last;
  bool any = false;
  for (int i = 0; i < grouped.Count(); ++i) {
    const FNodeT* node = grouped.Nth(i);
    if (node == nullptr || node->IsSeparator()) continue;
    const std::string_view folder = FolderOf(*node);
    if (any && folder == last) continue;
    holders.push_back(folder);
    last = folder;
    any = true;
  }
  table_ = BuildTable(holders);
  tally_.assign(table_.paths.size(), {});
  belowRoot_.assign(table_.paths.size(), false);
  for (size_t i = 0; i < table_.paths.size(); ++i) {
    const std::string& path = table_.paths[i];
    if (roots_.empty()) {
      belowRoot_[i] = path != "/";
    } else {
      belowRoot_[i] = std::any_of(roots_.begin(), roots_.end(), [&](const std::string& root) {
        return path != root && InFolder(path, root);
      });
    }
  }
  for (const auto& entry : catalogued.Direct()) {
    const size_t folder = table_.Find(entry.first);
    if (folder != kNone) tally_[folder].catalogued += entry.second;
  }
  TallyList(grouped);
  RollUp();
}

void FolderPass::TallyList(const FSortListT& grouped) {
  listed_.reserve(static_cast<size_t>(grouped.Count()));
  uint32_t group = 0;
  bool groupOpen = false;
  std::string_view lastName;
  size_t lastFolder = kNone;
  for (int i = 0; i < grouped.Count(); ++i) {
    TickBusy();
    const FNodeT* node = grouped.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      if (groupOpen) ++group;
      groupOpen = false;
      continue;
    }
    if (!groupOpen) groupBegin_.push_back(listed_.size());
    groupOpen = true;
    const std::string_view name = FolderOf(*node);
    if (lastFolder == kNone || name != lastName) {
      lastFolder = table_.Find(name);
      lastName = name;
    }
    Tally& tally = tally_[lastFolder];
    ++tally.files;
    tally.bytes += node->DiskSize;
    tally.hashLow += Mix(group);
    tally.hashHigh += Mix(static_cast<uint64_t>(group) ^ 0x5851F42D4C957F2Dull);
    listed_.push_back({lastFolder, group});
  }
  groupBegin_.push_back(listed_.size());
  // The list's files by folder: a counting sort, so that the files below a folder are one
  // stretch (the folders below it follow it in the table).
  folderBegin_.assign(table_.paths.size() + 1, 0);
  for (const Listed& file : listed_) ++folderBegin_[file.folder + 1];
  for (size_t i = 1; i < folderBegin_.size(); ++i) folderBegin_[i] += folderBegin_[i - 1];
  byFolder_.resize(listed_.size());
  std::vector<size_t> next(folderBegin_.begin(), folderBegin_.end() - 1);
  for (size_t i = 0; i < listed_.size(); ++i) byFolder_[next[listed_[i].folder]++] = i;
}

void FolderPass::RollUp() {
  for (size_t i = table_.paths.size(); i-- > 0;) {
    const size_t parent = table_.parent[i];
    if (parent == kNone) continue;
    Tally& up = tally_[parent];
    const Tally& down = tally_[i];
    up.catalogued += down.catalogued;
    up.files += down.files;
    up.bytes += down.bytes;
    up.hashLow += down.hashLow;
    up.hashHigh += down.hashHigh;
  }
}

// Folders with equal tallies, each stretch of them rid of the folders below another of
// it (a folder holding nothing but that one sub-folder stands for it).
std::vector<std::vector<size_t>> FolderPass::CopyGroups() {
  std::vector<size_t> eligible;
  for (size_t i = 0; i < table_.paths.size(); ++i) {
    const Tally& tally = tally_[i];
    if (belowRoot_[i] && tally.files > 0 && tally.files == tally.catalogued) eligible.push_back(i);
  }
  auto key = [this](size_t i) {
    const Tally& t = tally_[i];
    return std::make_tuple(t.files, t.hashLow, t.hashHigh, i);
  };
  std::sort(eligible.begin(), eligible.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  std::vector<std::vector<size_t>> groups;
  for (size_t run = 0; run < eligible.size();) {
    size_t end = run + 1;
    auto same = [&](size_t a, size_t b) {
      return std::get<0>(key(a)) == std::get<0>(key(b)) &&
             std::get<1>(key(a)) == std::get<1>(key(b)) &&
             std::get<2>(key(a)) == std::get<2>(key(b));
    };
    while (end < eligible.size() && same(eligible[run], eligible[end])) ++end;
    std::vector<size_t> tops;
    for (size_t j = run; j < end; ++j) {
      if (!tops.empty() && table_.Below(eligible[j], tops.back())) continue;
      tops.push_back(eligible[j]);
    }
    if (tops.size() > 1) groups.push_back(std::move(tops));
    run = end;
  }
  return groups;
}

// A group all of whose folders lie inside the folders of one other group says nothing
// that group does not: their files are among its copies already.
bool FolderPass::Implied(const std::vector<size_t>& members,
                         const std::vector<int>& groupOf) const {
  int outer = -1;
  for (size_t folder : members) {
    size_t at = table_.parent[folder];
    while (at != kNone && groupOf[at] < 0) at = table_.parent[at];
    if (at == kNone) return false;
    if (outer >= 0 && groupOf[at] != outer) return false;
    outer = groupOf[at];
  }
  return true;
}

// The smallest folder (fewest catalogued files), named at its top, that holds, outside `folder` and not
// above it, at least as many files of each of its groups as it does; kNone when none
// does. The groups are taken smallest first, each narrowing the folders still in the
// running to those holding enough of it.
size_t FolderPass::HolderOf(size_t folder) {
  std::vector<uint32_t> groups;
  for (size_t i = folderBegin_[folder]; i < folderBegin_[table_.end[folder]]; ++i) {
    groups.push_back(listed_[byFolder_[i]].group);
  }
  std::sort(groups.begin(), groups.end());
  std::vector<std::pair<uint32_t, uint32_t>> counts;  // group, files of it in `folder`
  for (uint32_t group : groups) {
    if (!counts.empty() && counts.back().first == group) {
      ++counts.back().second;
    } else {
      counts.emplace_back(group, 1);
    }
  }
  auto size = [this](uint32_t group) { return groupBegin_[group + 1] - groupBegin_[group]; };
  std::sort(counts.begin(), counts.end(),
            [&](const auto& a, const auto& b) { return size(a.first) < size(b.first); });
  std::vector<size_t> running;
  bool first = true;
  for (const auto& [group, needed] : counts) {
    std::vector<size_t> touched;
    for (size_t i = groupBegin_[group]; i < groupBegin_[group + 1]; ++i) {
      size_t at = listed_[i].folder;
      if (table_.Below(at, folder)) continue;
      for (; at != kNone && belowRoot_[at] && !table_.Below(folder, at); at = table_.parent[at]) {
        ++budget_;
        if (!first && !candidate_[at]) continue;
        if (held_[at]++ == 0) touched.push_back(at);
      }
    }
    std::vector<size_t> kept;
    for (size_t at : touched) {
      if (held_[at] >= needed) kept.push_back(at);
      held_[at] = 0;
    }
    for (size_t at : running) candidate_[at] = false;
    for (size_t at : kept) candidate_[at] = true;
    running = std::move(kept);
    first = false;
    if (running.empty()) break;
  }
  size_t best = kNone;
  for (size_t at : running) {
    candidate_[at] = false;
    if (tally_[at].catalogued <= tally_[folder].files) continue;  // holds nothing more
    if (best == kNone || tally_[at].catalogued < tally_[best].catalogued ||
        (tally_[at].catalogued == tally_[best].catalogued && at > best)) {
      best = at;
    }
  }
  // A holder is named at its top too: a folder that holds nothing but it stands for it.
  while (best != kNone) {
    const size_t up = table_.parent[best];
    if (up == kNone || !belowRoot_[up] || table_.Below(folder, up) ||
        tally_[up].catalogued != tally_[best].catalogued) {
      break;
    }
    best = up;
  }
  return best;
}

// Folders that are no copy and lie in no copy, taken from the top down: a folder found
// contained stands for the folders below it.
void FolderPass::FindContained(const std::vector<bool>& inCopy, FolderCopies& out) {
  held_.assign(table_.paths.size(), 0);
  candidate_.assign(table_.paths.size(), false);
  // The search for holders stops once it has walked some times the list: a list where
  // nearly every folder is a copy of something is still worked out in bounded time.
  const size_t limit = 16 * listed_.size() + 1'000'000;
  std::vector<bool> passedOver(table_.paths.size(),
                               false);  // in or below a copy or a contained folder
  for (size_t i = 0; i < table_.paths.size(); ++i) {
    const size_t parent = table_.parent[i];
    passedOver[i] = inCopy[i] || (parent != kNone && passedOver[parent]);
    const Tally& tally = tally_[i];
    if (passedOver[i] || !belowRoot_[i] || tally.files == 0 || tally.files != tally.catalogued)
      continue;
    if (budget_ > limit) break;
    const size_t holder = HolderOf(i);
    if (holder == kNone) continue;
    passedOver[i] = true;
    containedAt_.emplace_back(i, holder);
    out.contained.push_back(
        {Entry(i), Entry(holder), static_cast<int32_t>(tally_[holder].catalogued)});
  }
  std::sort(out.contained.begin(), out.contained.end(),
            [](const ContainedFolder& a, const ContainedFolder& b) {
              if (a.folder.bytes != b.folder.bytes) return a.folder.bytes > b.folder.bytes;
              if (a.folder.files != b.folder.files) return a.folder.files > b.folder.files;
              return a.folder.path < b.folder.path;
            });
}

// A copy group lying wholly inside a contained folder and its holder repeats what the
// containment says already: a folder inside one of them with its copy inside the other.
bool FolderPass::InsideContainment(const std::vector<size_t>& members) const {
  return std::any_of(containedAt_.begin(), containedAt_.end(), [&](const auto& pair) {
    bool inFolder = false;
    bool inHolder = false;
    for (size_t member : members) {
      if (table_.Below(member, pair.first)) {
        inFolder = true;
      } else if (table_.Below(member, pair.second)) {
        inHolder = true;
      } else {
        return false;
      }
    }
    return inFolder && inHolder;
  });
}

FolderCopies FolderPass::Run() {
  FolderCopies out;
  const std::vector<std::vector<size_t>> groups = CopyGroups();
  std::vector<int> groupOf(table_.paths.size(), -1);
  std::vector<bool> inCopy(table_.paths.size(), false);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t folder : groups[g]) {
      groupOf[folder] = static_cast<int>(g);
      inCopy[folder] = true;
    }
  }
  FindContained(inCopy, out);
  for (const auto& members : groups) {
    if (Implied(members, groupOf) || InsideContainment(members)) continue;
    FolderCopyGroup group;
    for (size_t folder : members) group.folders.push_back(Entry(folder));
    out.groups.push_back(std::move(group));
  }
  std::sort(out.groups.begin(), out.groups.end(),
            [](const FolderCopyGroup& a, const FolderCopyGroup& b) {
              if (a.folders[0].bytes != b.folders[0].bytes)
                return a.folders[0].bytes > b.folders[0].bytes;
              return a.folders[0].path < b.folders[0].path;
            });
  return out;
}

}  // namespace

std::string_view FolderOf(const FNodeT& node) {
  std::string_view path(node.FullName);
  if (node.Member) {
    const size_t archive = node.Archive ? node.Archive->path.size() : path.find(kMemberMark);
    if (archive < path.size()) path = path.substr(0, archive);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

bool InFolder(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

void CataloguedFolders::Count(const FSortListT& list) {
  std::string_view last;
  uint32_t* count = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr || node->IsSeparator()) continue;
    const std::string_view folder = FolderOf(*node);
    if (count == nullptr || folder != last) {
      auto found = direct_.find(folder);
      if (found == direct_.end()) found = direct_.emplace(std::string(folder), 0).first;
      count = &found->second;
      last = folder;
    }
    ++*count;
  }
}

void CataloguedFolders::Forget(std::string_view folder) {
  const auto found = direct_.find(folder);
  if (found == direct_.end()) return;
  if (--found->second == 0) direct_.erase(found);
}

uint32_t CataloguedFolders::FilesIn(std::string_view folder) const {
  const auto found = direct_.find(folder);
  return found == direct_.end() ? 0 : found->second;
}

FolderCopies FindFolderCopies(const FSortListT& grouped, const CataloguedFolders& catalogued,
                              const std::vector<std::string>& roots) {
  FolderPass pass(grouped, catalogued, roots);
  return pass.Run();
}
