// The catalogue list: slots, positions, bisection, the sorts and the getters the screens use.
#include "catalog/records/fsort_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>

#include "catalog/seams/progress.h"
#include "msg/busy.h"
#include "platform/paths.h"

namespace {

// ClearList tests the slot index against this step, so 1000 slots tick the busy window and redraw
// the bar five times, at 0, 200, 400, 600 and 800.
constexpr int kClearBarStep = 200;  // ClearList redraws its bar every this many records

}  // namespace

int CompareByPath(const FNodeT& a, const FNodeT& b) {
  return platform::CompareForSort(a.FullName, b.FullName);
}

FSortListT::FSortListT() { StartTimer(); }

// Goes through ClearList, so destroying a list also ticks the busy window and draws on the current
// progress line, if there is one.
FSortListT::~FSortListT() { ClearList(); }

int FSortListT::Count() const {
  // Records a merging scan left waiting may add slots, so they are joined before the size is read.
  // The other readers settle first for the same reason.
  Settle();
  return static_cast<int>(items_.size());
}

// Settling can replace a catalogued record by the scanned one, so a pointer obtained before a
// merging InsertionSort may be dead after the next call that settles.
FNodeT* FSortListT::Nth(int i) const {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(i)].get();
}

void FSortListT::Append(std::unique_ptr<FNodeT> node) {
  Settle();
  if (!items_.empty()) pathOrder_ = false;  // checked when a merge needs it
  items_.push_back(std::move(node));
}

void FSortListT::DelNode(int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  items_[static_cast<size_t>(i)].reset();
}

void FSortListT::RemoveSlots(int first, int last) {
  Settle();
  first = std::clamp(first, 0, static_cast<int>(items_.size()));
  // The upper bound is clamped against the clamped lower one, so a reversed range such as 5, 2
  // becomes the empty range 5, 5 and removes nothing.
  last = std::clamp(last, first, static_cast<int>(items_.size()));
  items_.erase(items_.begin() + first, items_.begin() + last);
}

std::unique_ptr<FNodeT> FSortListT::Take(int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return nullptr;
  return std::move(items_[static_cast<size_t>(i)]);
}

std::vector<std::unique_ptr<FNodeT>> FSortListT::TakeAll() {
  Settle();
  ForgetPathIndex();
  pathOrder_ = true;  // nothing left
  return std::exchange(items_, {});
}

void FSortListT::PutAll(std::vector<std::unique_ptr<FNodeT>> slots, bool inPathOrder) {
  // Joins waiting records now, so that they go with the old slots; left waiting, they would turn
  // up later in the list put in here.
  Settle();
  ForgetPathIndex();
  items_ = std::move(slots);
  pathOrder_ = inPathOrder || items_.empty();
}

bool FSortListT::KnownInPathOrder() const {
  Settle();
  return pathOrder_;
}

void FSortListT::KPack() {
  Settle();
  // One pass that keeps the order of the records; the busy window hears of every slot.
  size_t kept = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    TickBusy();
    if (items_[i]) {
      // With slots A, empty, B, the record B reaches i = 2 while kept is 1, so it moves to slot 1
      // and the resize drops the last slot.
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
  }
  items_.resize(kept);
}

void FSortListT::ClearList() {
  // Dropped without Settle, as joining records that are about to be destroyed would be wasted
  // work.
  pending_.clear();
  ForgetPathIndex();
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
  pathOrder_ = true;
}

void FSortListT::Replace(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return;
  pathOrder_ = false;
  items_[static_cast<size_t>(i)] = std::move(node);
}

void FSortListT::PlaceAfter(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  pathOrder_ = false;
  // With 5 slots, i = 3 inserts at 4, while i = 4 or a negative i appends.
  if (i >= 0 && i < static_cast<int>(items_.size()) - 1) {
    items_.insert(items_.begin() + i + 1, std::move(node));
  } else {
    items_.push_back(std::move(node));
  }
}

void FSortListT::PlaceBefore(std::unique_ptr<FNodeT> node, int i) {
  Settle();
  pathOrder_ = false;
  i = std::clamp(i, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + i, std::move(node));
}

// After a miss the last probe marks where the name belongs: before `position` for kFindSmaller,
// after it for kFindGreater. In five slots, a name beyond them all probes 2, 3 and 4 and ends at 4
// with kFindGreater.
FindResult FSortListT::FindFileInList(std::string_view name) const {
  Settle();
  FindResult result;
  if (items_.empty()) return result;
  int low = 0;
  int high = static_cast<int>(items_.size()) - 1;
  do {
    result.position = (low + high) / 2;
    result.probe = items_[static_cast<size_t>(result.position)].get();
    // This sends the search to the lower half, which suits a list whose empty slots are at the
    // end, as SortByPath leaves them.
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

void FSortListT::Sort(NodeCompare compare) {
  Settle();
  pathOrder_ = false;
  std::sort(items_.begin(), items_.end(),
            [compare](const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
              // Testing `a` first makes two empty slots equivalent, as std::sort requires of its
              // comparison.
              if (!a) return false;
              if (!b) return true;
              return compare(*a, *b) < 0;
            });
}

void FSortListT::SortByPath(unsigned threads) {
  Settle();
  // SortRecordsByPath reads every record without a null check, so a list with empty slots takes
  // the other branch.
  if (threads > 1 && std::find(items_.begin(), items_.end(), nullptr) == items_.end()) {
    SortRecordsByPath(items_, threads);
  } else {
    SortSlots(items_, PathOrder());
  }
  // Set only after the sort has returned, because SortRecordsByPath can throw bad_alloc with the
  // records merely sorted in parts.
  pathOrder_ = true;
}

void FSortListT::SortByText(TextKeyFn text) {
  Settle();
  RecordOrder order;
  order.text = text;
  SortSlots(items_, order);
  pathOrder_ = false;
}

void FSortListT::SortByKey(SortKeyFn key, NodeCompare tieBreak) {
  Settle();
  pathOrder_ = false;
  struct Keyed {
    SortKeyValue key;
    FNodeT* node;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items_.size());
  for (auto& slot : items_) {
    // Braces evaluate left to right, so the key is read before the slot gives up its record. The
    // room reserved above keeps push_back from allocating while the released pointer has no owner.
    if (slot) keyed.push_back({key(*slot), slot.release()});
  }
  std::sort(keyed.begin(), keyed.end(), [tieBreak](const Keyed& a, const Keyed& b) {
    if (a.key.high != b.key.high) return a.key.high < b.key.high;
    if (a.key.low != b.key.low) return a.key.low < b.key.low;
    return tieBreak != nullptr && tieBreak(*a.node, *b.node) < 0;
  });
  size_t i = 0;
  // Every slot is empty by now, so reset destroys nothing and only hands ownership back in the new
  // order.
  for (const Keyed& k : keyed) items_[i++].reset(k.node);
  for (; i < items_.size(); ++i) items_[i].reset();
}

std::string FSortListT::GetNthName(int n) const {
  // Screens count from 1, so n = 0 asks for position -1 and gets the empty answer.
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
