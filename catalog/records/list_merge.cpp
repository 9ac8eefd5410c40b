// Merging a scan into a loaded catalogue: records fitted by path through an index, then joined.
#include <algorithm>
#include <functional>

#include "catalog/records/fsort_list.h"
#include "catalog/records/record_order.h"
#include "platform/paths.h"

namespace {

// Whether a catalogued record still describes a file the scan found with these values.
// A file rewritten with its old time kept (cp -a, touch -r) shows as a changed size: its
// stored signature no longer describes it. A member's listing gives everything at no
// cost, and only a listed record knows its archive: the scanned one is always taken.
bool StillDescribes(const FNodeT& catalogued, bool scannedMember, const TimeStamp& stamp,
                    int64_t packedSize, int64_t diskSize) {
  if (catalogued.Member || scannedMember) return false;
  return catalogued.Stamp == stamp && catalogued.PackedSize == packedSize &&
         catalogued.DiskSize == diskSize;
}

}  // namespace

bool FSortListT::Fits(const FNodeT& catalogued, const FNodeT& scanned) const {
  return StillDescribes(catalogued, scanned.Member, scanned.Stamp, scanned.PackedSize,
                        scanned.DiskSize);
}

void FSortListT::InsertionSort(std::unique_ptr<FNodeT> node, bool merge) {
  if (!node) return;
  if (!merge) {
    Append(std::move(node));
    return;
  }
  if (FNodeT* catalogued = CataloguedWithPath(node->FullName)) {
    if (Fits(*catalogued, *node)) {
      catalogued->OnDisk = true;
      return;  // the scanned record goes: the catalogued one stays, with its signatures
    }
  }
  // Collected now, joined with the catalogue in one pass when the list is next read.
  pending_.push_back(std::move(node));
}

bool FSortListT::MarkFoundUnchanged(std::string_view path, int64_t size, const TimeStamp& stamp) {
  FNodeT* catalogued = CataloguedWithPath(path);
  // A plain file's scanned record: no packed size, not a member.
  if (catalogued == nullptr || !StillDescribes(*catalogued, false, stamp, 0, size)) return false;
  catalogued->OnDisk = true;
  return true;
}

namespace {

size_t PathHash(std::string_view path) { return std::hash<std::string_view>()(path); }

// An entry of the path index: the slot + 1 in its low half (0: a free entry), the high
// half of its path's hash above, so that a probe passing other paths reads no record.
constexpr uint64_t IndexEntry(size_t hash, size_t slot) {
  return (static_cast<uint64_t>(hash) & 0xFFFFFFFF00000000u) | static_cast<uint32_t>(slot + 1);
}
constexpr bool SameHashHigh(uint64_t entry, size_t hash) {
  return ((entry ^ static_cast<uint64_t>(hash)) & 0xFFFFFFFF00000000u) == 0;
}
constexpr size_t IndexedSlot(uint64_t entry) { return static_cast<uint32_t>(entry) - size_t{1}; }

}  // namespace

FNodeT* FSortListT::CataloguedWithPath(std::string_view path) {
  if (items_.empty() || items_.size() >= UINT32_MAX / 2) return nullptr;
  if (pathIndex_.empty()) {
    size_t capacity = 16;
    while (capacity < 2 * items_.size()) capacity *= 2;
    pathIndex_.assign(capacity, 0);
    for (size_t slot = 0; slot < items_.size(); ++slot) {
      constexpr size_t kAhead = 8;  // the records and their paths lie elsewhere in memory
      if (slot + kAhead < items_.size() && items_[slot + kAhead]) {
        __builtin_prefetch(items_[slot + kAhead]->FullName.data());
      }
      const FNodeT* node = items_[slot].get();
      if (node == nullptr) continue;
      // The first slot of a path keeps it, as in the join.
      const size_t hash = PathHash(node->FullName);
      for (size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
        if (pathIndex_[at] == 0) {
          pathIndex_[at] = IndexEntry(hash, slot);
          break;
        }
        if (SameHashHigh(pathIndex_[at], hash) &&
            items_[IndexedSlot(pathIndex_[at])]->FullName == node->FullName) {
          break;
        }
      }
    }
  }
  const size_t mask = pathIndex_.size() - 1;
  const size_t hash = PathHash(path);
  for (size_t at = hash & mask; pathIndex_[at] != 0; at = (at + 1) & mask) {
    if (!SameHashHigh(pathIndex_[at], hash)) continue;
    const size_t slot = IndexedSlot(pathIndex_[at]);
    FNodeT* node = slot < items_.size() ? items_[slot].get() : nullptr;
    if (node != nullptr && node->FullName == path) return node;
  }
  return nullptr;
}

void FSortListT::FetchForLookUp(std::string_view path, bool near) const {
  if (pathIndex_.empty()) return;
  const size_t mask = pathIndex_.size() - 1;
  const size_t hash = PathHash(path);
  size_t at = hash & mask;
  if (!near) {
    __builtin_prefetch(&pathIndex_[at]);
    return;
  }
  for (; pathIndex_[at] != 0; at = (at + 1) & mask) {
    if (!SameHashHigh(pathIndex_[at], hash)) continue;
    const size_t slot = IndexedSlot(pathIndex_[at]);
    if (slot < items_.size()) __builtin_prefetch(items_[slot].get());
    return;
  }
}

void FSortListT::ForgetPathIndex() const { std::vector<uint64_t>().swap(pathIndex_); }

bool FSortListT::ItemsInPathOrder() const {
  const FNodeT* previous = nullptr;
  for (const auto& slot : items_) {
    if (!slot) continue;
    if (previous != nullptr && platform::CompareForSort(previous->FullName, slot->FullName) > 0) {
      return false;
    }
    previous = slot.get();
  }
  return true;
}

void FSortListT::Settle() const {
  if (pending_.empty()) return;
  SortRecords(pending_, PathOrder());
  std::vector<std::unique_ptr<FNodeT>> scanned;
  scanned.reserve(pending_.size());
  for (auto& node : pending_) {
    // A path reached twice in one scan: the second copy meets the first as a scanned
    // file meets a catalogued one. A plain file and a member may share a path (a file
    // named "w.zip>>m" beside member m of w.zip): those are two files.
    auto first = scanned.rbegin();
    while (first != scanned.rend() && (*first)->FullName == node->FullName &&
           (*first)->Member != node->Member)
      ++first;
    if (first != scanned.rend() && (*first)->FullName == node->FullName) {
      if (!Fits(**first, *node)) *first = std::move(node);
      continue;
    }
    scanned.push_back(std::move(node));
  }
  pending_.clear();
  pending_.shrink_to_fit();
  ForgetPathIndex();
  // The join needs the catalogue in path order too; one loaded from elsewhere may not be.
  if (!pathOrder_ && !ItemsInPathOrder()) {
    auto firstEmpty =
        std::stable_partition(items_.begin(), items_.end(),
                              [](const std::unique_ptr<FNodeT>& n) { return n != nullptr; });
    items_.erase(firstEmpty, items_.end());
    SortRecords(items_, PathOrder());
  }

  // One pass over both, in path order: a catalogued file the scan found again (its path,
  // and a member for a member) is marked OnDisk and kept or replaced; every other scanned
  // record joins in its place.
  std::vector<std::unique_ptr<FNodeT>> merged;
  merged.reserve(items_.size() + scanned.size());
  size_t next = 0;
  for (auto& slot : items_) {
    if (slot) {
      int order = -1;
      while (next < scanned.size() &&
             ((order = platform::CompareForSort(scanned[next]->FullName, slot->FullName)) < 0 ||
              (order == 0 && scanned[next]->Member != slot->Member))) {
        merged.push_back(std::move(scanned[next++]));
      }
      if (next < scanned.size() && order == 0) {
        slot->OnDisk = true;
        if (!Fits(*slot, *scanned[next])) slot = std::move(scanned[next]);
        scanned[next++].reset();
      }
    }
    merged.push_back(std::move(slot));
  }
  while (next < scanned.size()) merged.push_back(std::move(scanned[next++]));
  items_ = std::move(merged);
  pathOrder_ = true;
}
