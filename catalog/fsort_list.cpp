// The catalogue list: slots, positions, bisection, merging a scan into a loaded catalogue.
#include "catalog/fsort_list.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "catalog/progress.h"
#include "msg/busy.h"
#include "platform/paths.h"

namespace {

constexpr int kClearBarStep = 200;  // ClearList redraws its bar every this many records

uint64_t PathHash(std::string_view path) { return std::hash<std::string_view>{}(path); }

bool InPathOrder(const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
  return platform::CompareForSort(a->FullName, b->FullName) < 0;
}

}  // namespace

FSortListT::FSortListT() { StartTimer(); }

FSortListT::~FSortListT() { ClearList(); }

int FSortListT::Count() const { return static_cast<int>(items_.size() + pending_.size()); }

FNodeT* FSortListT::Nth(int i) const {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(i)].get();
}

void FSortListT::Append(std::unique_ptr<FNodeT> node) {
  Settle();
  DropIndex();
  items_.push_back(std::move(node));
}

void FSortListT::DelNode(int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  DropIndex();
  items_[static_cast<size_t>(i)].reset();
}

std::unique_ptr<FNodeT> FSortListT::Take(int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return nullptr;
  DropIndex();
  return std::move(items_[static_cast<size_t>(i)]);
}

void FSortListT::KPack() {
  Settle();
  DropIndex();
  // One pass that keeps the order of the records; the busy window hears of every slot.
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    TickBusy();
    if (items_[i]) {
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
  }
  items_.resize(kept);
}

void FSortListT::ClearList() {
  pending_.clear();
  DropIndex();
  const size_t count = items_.size();
  ProgressLine* line = CurrentProgressLine();
  for (size_t i = 0; i < count; ++i) {
    if (i % kClearBarStep == 0) {
      TickBusy();
      if (line != nullptr) {
        const double left = static_cast<double>(count - i) / static_cast<double>(count);
        line->Bar(static_cast<int>(std::lround(left * line->Width())));
      }
    }
    items_[i].reset();
  }
  items_.clear();
  items_.shrink_to_fit();
}

void FSortListT::Replace(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  DropIndex();
  items_[static_cast<size_t>(i)] = std::move(node);
}

void FSortListT::PlaceAfter(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  DropIndex();
  if (i >= 0 && i < static_cast<int>(items_.size()) - 1) {
    items_.insert(items_.begin() + i + 1, std::move(node));
  } else {
    items_.push_back(std::move(node));
  }
}

void FSortListT::PlaceBefore(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  DropIndex();
  i = std::clamp(i, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + i, std::move(node));
}

FindResult FSortListT::FindFileInList(std::string_view name) const {
  Settle();
  FindResult result;
  if (items_.empty()) return result;
  int low = 0;
  int high = static_cast<int>(items_.size()) - 1;
  do {
    result.position = (low + high) / 2;
    result.probe = items_[static_cast<size_t>(result.position)].get();
    result.comparison = kFindSmaller;  // an empty slot counts as smaller
    if (result.probe != nullptr) {
      const int order = platform::CompareForSort(name, result.probe->FullName);
      result.comparison = order < 0 ? kFindSmaller : order == 0 ? kFindEqual : kFindGreater;
    }
    if (result.comparison == kFindSmaller) {
      high = result.position - 1;
    } else {
      low = result.position + 1;
    }
  } while (result.comparison != kFindEqual && low <= high);
  if (result.comparison == kFindEqual) result.found = result.probe;
  return result;
}

bool FSortListT::Fits(const FNodeT& catalogued, const FNodeT& scanned) const {
  // A file rewritten with its old time kept (cp -a, touch -r) shows as a changed size:
  // its stored signature no longer describes it.
  return catalogued.Stamp == scanned.Stamp && catalogued.PackedSize == scanned.PackedSize &&
         catalogued.DiskSize == scanned.DiskSize;
}

void FSortListT::InsertionSort(std::unique_ptr<FNodeT> node, bool merge) {
  if (!node) return;
  if (!merge) {
    Append(std::move(node));
    return;
  }
  if (index_.empty() && !items_.empty()) BuildIndex();
  const uint64_t hash = PathHash(node->FullName);
  const int64_t position = IndexLookup(node->FullName, hash);
  if (position < 0) {
    // Not catalogued: it joins the list in path order once the scan's records settle.
    pending_.push_back(std::move(node));
    return;
  }
  std::unique_ptr<FNodeT>& slot = items_[static_cast<size_t>(position)];
  slot->OnDisk = true;
  if (!Fits(*slot, *node)) slot = std::move(node);  // same path: the index stays right
}

void FSortListT::Settle() const {
  if (pending_.empty()) return;
  DropIndex();
  // Paths reached twice in one scan arrive in order; the later copy follows the same
  // rule as a scanned file against a catalogued one.
  std::stable_sort(pending_.begin(), pending_.end(), InPathOrder);
  std::vector<std::unique_ptr<FNodeT>> fresh;
  fresh.reserve(pending_.size());
  for (auto& node : pending_) {
    if (!fresh.empty() && fresh.back()->FullName == node->FullName) {
      if (!Fits(*fresh.back(), *node)) fresh.back() = std::move(node);
      continue;
    }
    fresh.push_back(std::move(node));
  }
  pending_.clear();

  std::vector<std::unique_ptr<FNodeT>> merged;
  merged.reserve(items_.size() + fresh.size());
  size_t next = 0;
  for (auto& slot : items_) {
    if (slot) {
      while (next < fresh.size() && InPathOrder(fresh[next], slot)) {
        merged.push_back(std::move(fresh[next++]));
      }
    }
    merged.push_back(std::move(slot));
  }
  while (next < fresh.size()) merged.push_back(std::move(fresh[next++]));
  items_ = std::move(merged);
}

void FSortListT::DropIndex() const {
  if (!index_.empty()) std::vector<uint64_t>().swap(index_);
}

void FSortListT::BuildIndex() const {
  size_t size = 16;
  while (size < items_.size() * 2) size *= 2;
  index_.assign(size, 0);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]) IndexInsert(PathHash(items_[i]->FullName), static_cast<uint32_t>(i));
  }
}

void FSortListT::IndexInsert(uint64_t hash, uint32_t position) const {
  const size_t mask = index_.size() - 1;
  size_t at = static_cast<size_t>(hash) & mask;
  while (index_[at] != 0) at = (at + 1) & mask;
  index_[at] = (hash & 0xFFFFFFFF00000000ull) | (static_cast<uint64_t>(position) + 1);
}

int64_t FSortListT::IndexLookup(std::string_view path, uint64_t hash) const {
  if (index_.empty()) return -1;
  const size_t mask = index_.size() - 1;
  const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  for (size_t at = static_cast<size_t>(hash) & mask; index_[at] != 0; at = (at + 1) & mask) {
    const uint64_t entry = index_[at];
    if ((entry & 0xFFFFFFFF00000000ull) != tag) continue;
    const size_t position = static_cast<size_t>(entry & 0xFFFFFFFFull) - 1;
    const FNodeT* node = items_[position].get();
    if (node != nullptr && node->FullName == path) return static_cast<int64_t>(position);
  }
  return -1;
}

void FSortListT::Sort(NodeCompare compare) {
  Settle();
  DropIndex();
  std::sort(items_.begin(), items_.end(),
            [compare](const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
              if (!a) return false;
              if (!b) return true;
              return compare(*a, *b) < 0;
            });
}

void FSortListT::SortByKey(SortKeyFn key, NodeCompare tieBreak) {
  Settle();
  DropIndex();
  struct Keyed {
    SortKeyValue key;
    FNodeT* node;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items_.size());
  for (auto& slot : items_) {
    if (slot) keyed.push_back({key(*slot), slot.release()});
  }
  std::sort(keyed.begin(), keyed.end(), [tieBreak](const Keyed& a, const Keyed& b) {
    if (a.key.high != b.key.high) return a.key.high < b.key.high;
    if (a.key.low != b.key.low) return a.key.low < b.key.low;
    return tieBreak != nullptr && tieBreak(*a.node, *b.node) < 0;
  });
  size_t i = 0;
  for (const Keyed& k : keyed) items_[i++].reset(k.node);
  for (; i < items_.size(); ++i) items_[i].reset();
}

std::string FSortListT::GetNthName(int n) const {
  const FNodeT* node = Nth(n - 1);
  return node != nullptr ? node->FullName : std::string();
}

int64_t FSortListT::GetNthSize(int n) const {
  const FNodeT* node = Nth(n - 1);
  return node != nullptr ? node->CmpSize : 0;
}

int32_t FSortListT::GetNthCRC(int n) const {
  const FNodeT* node = Nth(n - 1);
  return node != nullptr ? node->Signature() : 0;
}

std::pair<std::string, int64_t> FSortListT::ItemString(int n) const {
  return {GetNthName(n), GetNthSize(n)};
}

void FSortListT::PrintAll(std::ostream& out) const {
  Settle();
  for (const auto& slot : items_) {
    if (slot) {
      out << slot->Crc << ' ' << slot->FullName << '\n';
    } else {
      out << "0 \n";
    }
  }
}

void FSortListT::PrintAll() const { PrintAll(std::cout); }
