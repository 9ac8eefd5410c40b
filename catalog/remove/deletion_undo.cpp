// Undo of deletions: recording a deletion, restoring its files from the trash, and putting
// their records back into their groups.
#include "catalog/remove/deletion_undo.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "catalog/group/grouping.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/trash.h"

namespace {

bool IsFile(const FNodeT* node) { return node != nullptr && !node->IsSeparator(); }

// Whether a copy a deletion left is still on disk: for an archive member, its archive.
bool StillOnDisk(const FNodeT& copy) {
  std::string path = copy.FullName;
  if (copy.IsArchiveMember()) {
    if (!copy.Archive) return false;
    path = copy.Archive->path;
  }
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathBefore(const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
  return CompareByPath(*a, *b) < 0;
}

// The records back in the list: `restored[g]` holds the records of group g of `record`.
void ReturnToGroups(FSortListT& list, const DeletionRecord& record,
                    std::vector<std::vector<std::unique_ptr<FNodeT>>>& restored) {
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::erase_if(slots, [](const std::unique_ptr<FNodeT>& slot) { return slot == nullptr; });
  std::unordered_map<std::string_view, size_t> listed;
  listed.reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i)
    if (IsFile(slots[i].get())) listed.emplace(slots[i]->FullName, i);

  // Where each group still listed ends: its records join it there.
  std::unordered_map<size_t, std::vector<std::unique_ptr<FNodeT>>> joinAt;
  std::vector<std::vector<std::unique_ptr<FNodeT>>> anew;
  for (size_t g = 0; g < restored.size(); ++g) {
    if (restored[g].empty()) continue;
    std::optional<size_t> anchor;
    for (const FNodeT& copy : record.keptCopies[g]) {
      const auto found = listed.find(copy.FullName);
      if (found != listed.end()) {
        anchor = found->second;
        break;
      }
    }
    if (anchor) {
      size_t end = *anchor;
      while (end < slots.size() && IsFile(slots[end].get())) ++end;
      auto& into = joinAt[end];
      for (auto& node : restored[g]) into.push_back(std::move(node));
      continue;
    }
    // The group had left the list: it comes back with the copies still on disk.
    std::vector<std::unique_ptr<FNodeT>> group = std::move(restored[g]);
    for (const FNodeT& copy : record.keptCopies[g])
      if (StillOnDisk(copy)) group.push_back(std::make_unique<FNodeT>(copy));
    anew.push_back(std::move(group));
  }

  std::vector<std::unique_ptr<FNodeT>> out;
  out.reserve(slots.size() + 2 * record.trashed.size() + 16);
  // A group's members and the records joining it, in path order as grouping left them.
  std::vector<std::unique_ptr<FNodeT>> group;
  const auto flushGroup = [&](size_t at) {
    auto join = joinAt.find(at);
    if (join != joinAt.end()) {
      for (auto& node : join->second) group.push_back(std::move(node));
      std::stable_sort(group.begin(), group.end(), PathBefore);
    }
    for (auto& node : group) out.push_back(std::move(node));
    group.clear();
  };
  for (size_t i = 0; i < slots.size(); ++i) {
    if (IsFile(slots[i].get())) {
      group.push_back(std::move(slots[i]));
      continue;
    }
    flushGroup(i);
    out.push_back(std::move(slots[i]));
  }
  flushGroup(slots.size());
  for (auto& made : anew) {
    std::stable_sort(made.begin(), made.end(), PathBefore);
    if (!out.empty()) out.push_back(FNodeT::MakeSeparator());
    for (auto& node : made) out.push_back(std::move(node));
  }
  list.PutAll(std::move(out));
  TidyGroups(list);
}

}  // namespace

void DeletionRecorder::Note(const FSortListT& list, int n, const DeletionOutcome& outcome) {
  const FNodeT* node = list.Nth(n - 1);
  if (node == nullptr || !outcome.Deleted()) return;
  const bool trashed = !outcome.trashedName.empty();
  noted_.push_back({n - 1, trashed});
  if (trashed) {
    record_.trashed.push_back({*node, outcome.trashFolder, outcome.trashedName, 0});
  } else {
    ++record_.permanent;
  }
}

DeletionRecord DeletionRecorder::Finish(const FSortListT& list) {
  // The positions in list order, each trashed file with its index in record_.trashed.
  std::vector<std::pair<int, size_t>> trashedAt;
  std::vector<int> gone;
  for (size_t i = 0, t = 0; i < noted_.size(); ++i) {
    gone.push_back(noted_[i].position);
    if (noted_[i].trashed) trashedAt.emplace_back(noted_[i].position, t++);
  }
  std::sort(gone.begin(), gone.end());
  std::sort(trashedAt.begin(), trashedAt.end());
  const int count = list.Count();
  int groupEnd = -1;  // the end of the group walked last
  for (const auto& [position, index] : trashedAt) {
    if (position >= groupEnd) {
      int begin = position;
      while (begin > 0 && IsFile(list.Nth(begin - 1))) --begin;
      groupEnd = position + 1;
      while (groupEnd < count && IsFile(list.Nth(groupEnd))) ++groupEnd;
      std::vector<FNodeT> copies;
      for (int i = begin; i < groupEnd && copies.size() < kKeptCopies; ++i) {
        if (!std::binary_search(gone.begin(), gone.end(), i)) copies.push_back(*list.Nth(i));
      }
      record_.keptCopies.push_back(std::move(copies));
    }
    record_.trashed[index].group = record_.keptCopies.size() - 1;
  }
  noted_.clear();
  return std::exchange(record_, DeletionRecord{});
}

void DeletionHistory::Add(DeletionRecord record) {
  if (!record.Empty()) batches_.push_back(std::move(record));
}

UndoReport DeletionHistory::UndoLast(FSortListT& list) {
  UndoReport report;
  if (batches_.empty()) return report;
  DeletionRecord record = std::move(batches_.back());
  batches_.pop_back();
  report.earlier = !batches_.empty();
  report.permanent = record.permanent;
  if (record.trashed.empty()) {
    report.kind = UndoReport::Kind::Permanent;
    return report;
  }
  report.kind = UndoReport::Kind::Restored;
  std::vector<std::vector<std::unique_ptr<FNodeT>>> restored(record.keptCopies.size());
  for (TrashedFile& file : record.trashed) {
    const std::string& path = file.record.FullName;
    bool taken = false;
    int32_t status = 0;
    if (!platform::RestoreFromTrash(file.trashFolder, file.trashedName, path, taken, status)) {
      report.left.push_back({path, file.trashFolder + "/files/" + file.trashedName, taken, status});
      continue;
    }
    LogLine(GetMsg(kMsgRestoredFromTrash) + path, 2);
    ++report.restored;
    // The record as it was: a deletion marks it, a restored file is listed again.
    file.record.DelFlag = false;
    if (file.group < restored.size())
      restored[file.group].push_back(std::make_unique<FNodeT>(std::move(file.record)));
  }
  if (report.restored > 0) ReturnToGroups(list, record, restored);
  return report;
}
