// Duplicate grouping: sort orders, the prune walk and the whole reduction to duplicate groups.
#include "catalog/group/grouping.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "catalog/records/catalogue_file.h"
#include "catalog/records/list_pruning.h"
#include "catalog/seams/progress.h"
#include "catalog/sign/sampled_blocks.h"
#include "catalog/sign/signature.h"
#include "catalog/sign/signing_pass.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

void BusyTitle(int32_t message) {
  if (BusyWindow != nullptr) BusyWindow->SetTitle(GetMsg(message));
}

int CompareNumbers(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Signed numbers as unsigned keys that sort the same way.
uint64_t Ascending(int64_t value) { return static_cast<uint64_t>(value) ^ (1ull << 63); }

// The size method compares every file by its size on disk, a GIF too.
SortKeyValue DiskSizeKey(const FNodeT& node) { return {Ascending(node.DiskSize), 0}; }

SortKeyValue FinalKey(const FNodeT& node) {
  return {~Ascending(node.CmpSize), Ascending(node.Signature())};
}

bool NeedsSignature(const FNodeT& node) { return !node.HasCrc && !node.HasImageSig; }

std::string_view NameText(const FNodeT& node) { return node.FileNameView(); }

// How many records have each size: open addressing over a power-of-two table, grown at
// half full. Its room follows the number of different sizes, which is far below the number
// of records in a large catalogue, instead of a sort's two arrays of a whole list.
class SizeCounts {
 public:
  SizeCounts() : slots_(16) {}
  void Add(int64_t size) {
    Slot& slot = Find(size);
    if (slot.count == 0) {
      slot.size = size;
      if (++used_ * 2 > slots_.size()) {
        slot.count = 1;
        Grow();
        return;
      }
    }
    ++slot.count;
  }
  uint32_t Count(int64_t size) { return Find(size).count; }
  // The surplus records: all but one of each size that more than one record has.
  int32_t Surplus() const {
    int32_t surplus = 0;
    for (const Slot& slot : slots_) {
      if (slot.count > 1) surplus += static_cast<int32_t>(slot.count - 1);
    }
    return surplus;
  }

 private:
  struct Slot {
    int64_t size = 0;
    uint32_t count = 0;  // 0: a free slot
  };
  Slot& Find(int64_t size) {
    const size_t mask = slots_.size() - 1;
    size_t at =
        static_cast<size_t>((static_cast<uint64_t>(size) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at].count != 0 && slots_[at].size != size) at = (at + 1) & mask;
    return slots_[at];
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.count != 0) Find(slot.size) = slot;
    }
  }
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// The size prune: every record whose size no other record has is destroyed; the rest
// keep their list order, which the signature pass and the final sort make irrelevant.
// Answers whether a surviving record still needs its signature.
bool DropUniqueSizes(FSortListT& list) {
  const bool inPathOrder = list.KnownInPathOrder();
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::erase(slots, nullptr);
  SizeCounts counts;
  for (const auto& slot : slots) counts.Add(slot->CmpSize);
  std::vector<bool> keep(slots.size(), false);
  const int32_t dupes = counts.Surplus();
  size_t keeping = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    keep[i] = counts.Count(slots[i]->CmpSize) > 1;
    keeping += keep[i];
  }
  // The kept records move up within the slots, in their order; only the dropped ones
  // need an array of their own, so where most sizes are shared little more is needed.
  std::vector<std::unique_ptr<FNodeT>> dropped;
  dropped.reserve(slots.size() - keeping);
  bool missing = false;
  size_t kept = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    TickBusy();
    if (keep[i]) {
      missing = missing || NeedsSignature(*slots[i]);
      if (kept != i) slots[kept] = std::move(slots[i]);
      ++kept;
    } else {
      dropped.push_back(std::move(slots[i]));
    }
  }
  std::vector<bool>().swap(keep);
  DestroyInMemoryOrder(dropped);
  std::vector<std::unique_ptr<FNodeT>>().swap(dropped);
  slots.resize(kept == 1 ? 0 : kept);
  // The list's slots from now on: a copy without the room to spare, where it is much.
  if (slots.capacity() - slots.size() > slots.size() / 4) slots.shrink_to_fit();
  list.PutAll(std::move(slots), inPathOrder);
  list.SetTotalDupes(dupes);
  return missing;
}

// How many places the walk of SortAndPruneInOrder notes: every record of a stretch of
// equal ones, and a separator after each stretch that does not end the order.
size_t WalkedPlaces(const std::vector<bool>& sameAsPrevious, bool withSeparators) {
  size_t places = 0;
  for (size_t run = 0; run < sameAsPrevious.size();) {
    size_t end = run + 1;
    while (end < sameAsPrevious.size() && sameAsPrevious[end]) ++end;
    if (end - run > 1)
      places += end - run + (withSeparators && end < sameAsPrevious.size() ? 1 : 0);
    run = end;
  }
  return places;
}

// Sorts and prunes in one go: the records are ordered by `order` without being moved, and
// every stretch of at least two records equal in its key and text (equal keys stand for
// the predicate Prune would test) is kept, in path order, followed by a separator unless
// it ends the list. Records `order` skips take no part.
void SortAndPruneInOrder(FSortListT& list, RecordOrder order, bool withSeparators) {
  // A list in path order already gives equal keys in path order.
  order.tiesInListOrder = list.KnownInPathOrder();
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::erase(slots, nullptr);
  SortedRecords sorted = RecordOrderOf(slots, order);
  const size_t count = sorted.positions.size();
  // The walk notes the kept records in order (an empty place for each separator) and
  // marks them by list position; the list's slots then give up the kept ones and destroy
  // the rest in memory order, and the new list is put together without reading a slot
  // at random. The separators are made only once the rest is gone, so that the peak of
  // memory holds either.
  std::vector<FNodeT*> walked;
  walked.reserve(WalkedPlaces(sorted.sameAsPrevious, withSeparators));
  std::vector<bool> keep(slots.size(), false);
  int32_t dupes = 0;
  for (size_t run = 0; run < count;) {
    size_t end = run + 1;
    TickBusy();
    while (end < count && sorted.sameAsPrevious[end]) {
      TickBusy();
      ++end;
    }
    if (end - run > 1) {
      dupes += static_cast<int32_t>(end - run - 1);
      for (size_t i = run; i < end; ++i) {
        keep[sorted.positions[i]] = true;
        walked.push_back(sorted.records[i]);
      }
      if (withSeparators && end < count) walked.push_back(nullptr);
    }
    run = end;
  }
  // The order has been walked: it goes before the new list is made.
  sorted = SortedRecords{};
  // Every record stays owned throughout: the kept ones pass from the slots to `kept` in
  // steps that cannot fail (its room is reserved first), so running out of memory at any
  // point loses none.
  std::vector<std::unique_ptr<FNodeT>> kept;
  kept.reserve(walked.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (keep[i]) (void)slots[i].release();
  }
  for (FNodeT* node : walked) kept.emplace_back(node);  // an empty place for each separator
  std::vector<FNodeT*>().swap(walked);
  std::vector<bool>().swap(keep);
  DestroyInMemoryOrder(slots);  // the single and the skipped records
  std::vector<std::unique_ptr<FNodeT>>().swap(slots);
  for (auto& place : kept) {
    if (!place) place = FNodeT::MakeSeparator();
  }
  if (kept.size() == 1) kept.clear();
  list.PutAll(std::move(kept));
  list.SetTotalDupes(dupes);
}

// Files whose signature is still unknown (unreadable, locked, GIFIMAGE.GIF, GIF members)
// would otherwise form a group of their own by the value -1.
bool Unsigned(const FNodeT& node) { return !node.HasSignature(); }

// Without a catalogue file to hold every CRC, a file that a first and a last block tell
// apart from every other file of its size is never read whole: it leaves the list here,
// as it would have left it once its CRC matched no other.
void SetAsideUnmatchable(FSortListT& list) {
  const std::vector<bool> unmatchable = UnmatchableBySampling(list, PlanSigning(list));
  if (std::find(unmatchable.begin(), unmatchable.end(), true) == unmatchable.end()) return;
  const bool inPathOrder = list.KnownInPathOrder();
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::vector<std::unique_ptr<FNodeT>> kept;
  std::vector<std::unique_ptr<FNodeT>> dropped;
  kept.reserve(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    (unmatchable[i] ? dropped : kept).push_back(std::move(slots[i]));
  }
  DestroyInMemoryOrder(dropped);
  list.PutAll(std::move(kept), inPathOrder);
}

void ClearProgressLine() {
  if (ProgressLine* line = CurrentProgressLine()) line->Clear();
}

}  // namespace

void DestroyInMemoryOrder(std::vector<std::unique_ptr<FNodeT>>& records) noexcept {
  std::erase(records, nullptr);
  auto inMemoryOrder = [](const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
    return std::less<const FNodeT*>()(a.get(), b.get());
  };
  if (!std::is_sorted(records.begin(), records.end(), inMemoryOrder)) {
    std::sort(records.begin(), records.end(), inMemoryOrder);
  }
  records.clear();
}

int CompareByFileName(const FNodeT& a, const FNodeT& b) {
  const int order = platform::CompareIgnoringCase(a.FileNameView(), b.FileNameView());
  return order != 0 ? order : CompareByPath(a, b);
}

int CompareBySize(const FNodeT& a, const FNodeT& b) {
  const int order = CompareNumbers(a.CmpSize, b.CmpSize);
  return order != 0 ? order : CompareByPath(a, b);
}

int CompareByDiskSize(const FNodeT& a, const FNodeT& b) {
  const int order = CompareNumbers(a.DiskSize, b.DiskSize);
  return order != 0 ? order : CompareByPath(a, b);
}

int CompareFinalOrder(const FNodeT& a, const FNodeT& b) {
  int order = CompareNumbers(b.CmpSize, a.CmpSize);
  if (order == 0) order = CompareNumbers(a.Signature(), b.Signature());
  return order != 0 ? order : CompareByPath(a, b);
}

bool SameSizeAndSig(const FNodeT& a, const FNodeT& b) { return SameSize(a, b) && SameSig(a, b); }

void Prune(FSortListT& list, SamePredicate same, bool withSeparators) {
  // One walk that builds the pruned list: each run is the records `same` holds for with
  // the run's first record (its anchor). A run of one is destroyed; a longer run is kept,
  // and followed by a separator unless it ends the list, even when only single records
  // follow it. Building a new list keeps the separators from shifting the records behind
  // them, once per group.
  list.SetTotalDupes(0);
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::erase(slots, nullptr);
  std::vector<std::unique_ptr<FNodeT>> kept;
  kept.reserve(slots.size());
  int32_t dupes = 0;
  for (size_t anchor = 0; anchor < slots.size();) {
    size_t end = anchor + 1;
    TickBusy();
    while (end < slots.size() && same(*slots[anchor], *slots[end])) {
      TickBusy();
      ++end;
    }
    if (end - anchor > 1) {
      dupes += static_cast<int32_t>(end - anchor - 1);
      for (size_t i = anchor; i < end; ++i) kept.push_back(std::move(slots[i]));
      if (withSeparators && end < slots.size()) kept.push_back(FNodeT::MakeSeparator());
    }
    anchor = end;  // a single record stays in `slots`, to be destroyed
  }
  DestroyInMemoryOrder(slots);
  list.PutAll(std::move(kept));
  if (list.Count() == 1) list.ClearList();
  list.SetTotalDupes(dupes);
}

std::unique_ptr<FNodeT> SpareSeparators::Take() {
  if (spare_.empty()) return FNodeT::MakeSeparator();
  std::unique_ptr<FNodeT> separator = std::move(spare_.back());
  spare_.pop_back();
  return separator;
}

std::vector<int> TidyGroups(FSortListT& list) {
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  std::vector<int> newPosition(slots.size(), -1);
  std::vector<std::unique_ptr<FNodeT>> kept;
  kept.reserve(slots.size());
  int32_t dupes = 0;
  SpareSeparators spare;
  // Each group is the run of records between two separators (or an end of the list).
  for (size_t start = 0; start < slots.size();) {
    size_t end = start;
    size_t records = 0;
    while (end < slots.size() && !(slots[end] && slots[end]->IsSeparator())) {
      records += slots[end] != nullptr;
      ++end;
    }
    if (end < slots.size()) spare.Keep(std::move(slots[end]));
    if (records > 1) {
      if (!kept.empty()) kept.push_back(spare.Take());
      for (size_t i = start; i < end; ++i) {
        if (!slots[i]) continue;
        newPosition[i] = static_cast<int>(kept.size());
        kept.push_back(std::move(slots[i]));
      }
      dupes += static_cast<int32_t>(records - 1);
    }
    start = end + 1;  // past the separator
  }
  list.PutAll(std::move(kept));
  list.SetTotalDupes(dupes);
  return newPosition;
}

void SortAndPruneUnique(FSortListT& list, int catalogueMode, int method,
                        CataloguedFolders* folders) {
  // One memory of the read errors' answers for both passes: a file is asked about once.
  ReadErrorMemory readErrors(SearchedFolders(Settings));
  if (catalogueMode != 0) {
    PurgeNotFoundOnDisk(list);
    if (catalogueMode == 2) GetCRCsForAllMembers(list, readErrors);
    StoreStream(list, catalogueMode, Settings.CatalogueFile.Str());
  }
  // The list holds every file of this search now, and still in the scan's path order.
  if (folders != nullptr) folders->Count(list);
  if (BusyWindow != nullptr) BusyWindow->Hide();

  switch (method) {
    case kMethodFileName:
      BusyTitle(kMsgSorting);
      BusyTitle(kMsgGrouping);
      SortAndPruneInOrder(list, {.key = nullptr, .text = NameText}, true);
      break;
    case kMethodFileSize:
      BusyTitle(kMsgSorting);
      BusyTitle(kMsgGrouping);
      SortAndPruneInOrder(list, {.key = DiskSizeKey}, true);
      break;
    case kMethodSignature: {
      BusyTitle(kMsgSorting);
      BusyTitle(kMsgGrouping);
      const bool missing = DropUniqueSizes(list);
      BusyTitle(kMsgSorting);
      // Sorting by path makes the signature pass read directory by directory; when no
      // record needs reading (a catalogue written in mode 2 holds them all) the final
      // sort decides the order alone.
      if (missing) list.SortByPath(platform::DefaultWorkerThreads());
      BusyTitle(kMsgComputingSignatures);
      if (missing && catalogueMode != 2) SetAsideUnmatchable(list);
      GetCRCsForAllMembers(list, readErrors);
      ClearProgressLine();
      BusyTitle(kMsgSorting);
      BusyTitle(kMsgGrouping);
      // Equal size and equal signature: equal signatures of different sizes are no
      // duplicates, even where two size groups meet in the final order.
      SortAndPruneInOrder(list, {.key = FinalKey, .skip = Unsigned}, true);
      break;
    }
    default: break;
  }
}

void SortAndPruneUnique(FSortListT& list, CataloguedFolders* folders) {
  SortAndPruneUnique(list, Settings.CatalogueMode, Settings.CompareMethod, folders);
}
