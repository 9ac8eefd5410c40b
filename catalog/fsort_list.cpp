// The catalogue list: slots, positions, bisection, merging a scan into a loaded catalogue.
#include "catalog/fsort_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

#include "catalog/progress.h"
#include "msg/busy.h"
#include "platform/paths.h"

namespace {

constexpr int kClearBarStep = 200;  // ClearList redraws its bar every this many records

// Sorting records by a text ignoring case, a word at a time: the records are sorted by
// eight case-folded bytes of their text as one number, and each run of equal words is
// sorted again by the next eight bytes. Comparisons then stay in a compact array instead
// of chasing every text through memory, and a long prefix shared by a run (the folders of
// a tree) is read once per record rather than once per comparison. Texts equal ignoring
// case are ordered by a second text the same way (when given), and texts equal ignoring
// case after that by `tieBreak`.
class TextSorter {
 public:
  TextSorter(TextKeyFn text, TextKeyFn thenText, NodeCompare tieBreak)
      : texts_{text, thenText}, tieBreak_(tieBreak) {
    for (int c = 0; c < 256; ++c) fold_[c] = platform::UpperCaseByte(static_cast<uint8_t>(c));
  }

  void Sort(std::vector<std::unique_ptr<FNodeT>>& records) {
    entries_.clear();
    entries_.reserve(records.size());
    for (auto& record : records) {
      const std::string_view text = texts_[0](*record);
      entries_.push_back({0, text.data(), static_cast<uint32_t>(text.size()), record.release()});
    }
    SortRun(0, entries_.size(), 0, 0);
    for (size_t i = 0; i < records.size(); ++i) records[i].reset(entries_[i].node);
  }

 private:
  // A record with the word at hand and where its current text lies, so a pass over a run
  // reads the texts without going through the records.
  struct Entry {
    uint64_t word;
    const char* text;
    uint32_t length;
    FNodeT* node;
  };

  // Eight case-folded bytes of the text from `depth`, the first one highest; zeros past
  // the end (paths and names hold no zero byte, so a shorter text sorts first).
  uint64_t Word(const Entry& entry, size_t depth) const {
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) {
      const size_t at = depth + i;
      const uint8_t byte = at < entry.length ? fold_[static_cast<uint8_t>(entry.text[at])] : 0;
      word = (word << 8) | byte;
    }
    return word;
  }

  void SortRun(size_t begin, size_t end, size_t depth, int stage) {
    if (end - begin < 2) return;
    constexpr size_t kAhead = 16;  // texts fetched ahead of the pass
    bool allEqual = true;
    for (size_t i = begin; i < end; ++i) {
      if (i + kAhead < end) __builtin_prefetch(entries_[i + kAhead].text + depth);
      entries_[i].word = Word(entries_[i], depth);
      allEqual = allEqual && entries_[i].word == entries_[begin].word;
    }
    if (allEqual && entries_[begin].length > depth + 8) {
      SortRun(begin, end, depth + 8, stage);  // a prefix every text of the run shares
      return;
    }
    std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
              entries_.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Entry& a, const Entry& b) { return a.word < b.word; });
    for (size_t run = begin; run < end;) {
      size_t next = run + 1;
      while (next < end && entries_[next].word == entries_[run].word) ++next;
      if (next - run > 1) {
        if (entries_[run].length > depth + 8) {
          SortRun(run, next, depth + 8, stage);
        } else if (stage == 0 && texts_[1] != nullptr) {
          // Equal ignoring case to the end: the second text decides.
          for (size_t i = run; i < next; ++i) {
            const std::string_view text = texts_[1](*entries_[i].node);
            entries_[i].text = text.data();
            entries_[i].length = static_cast<uint32_t>(text.size());
          }
          SortRun(run, next, 0, 1);
        } else {
          std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(run),
                    entries_.begin() + static_cast<std::ptrdiff_t>(next),
                    [this](const Entry& a, const Entry& b) { return tieBreak_(*a.node, *b.node) < 0; });
        }
      }
      run = next;
    }
  }

  std::array<TextKeyFn, 2> texts_;
  NodeCompare tieBreak_;
  std::array<uint8_t, 256> fold_{};
  std::vector<Entry> entries_;
};

std::string_view PathText(const FNodeT& node) { return node.FullName; }

int PlainByteOrder(const FNodeT& a, const FNodeT& b) { return a.FullName.compare(b.FullName); }

TextSorter PathSorter() { return TextSorter(PathText, nullptr, PlainByteOrder); }

// Sorts the records of the slots, the empty slots going to the end.
void SortSlots(std::vector<std::unique_ptr<FNodeT>>& slots, TextSorter sorter) {
  auto firstEmpty = std::stable_partition(slots.begin(), slots.end(),
                                          [](const std::unique_ptr<FNodeT>& n) { return n != nullptr; });
  std::vector<std::unique_ptr<FNodeT>> records(std::make_move_iterator(slots.begin()),
                                               std::make_move_iterator(firstEmpty));
  sorter.Sort(records);
  std::move(records.begin(), records.end(), slots.begin());
}

}  // namespace

FSortListT::FSortListT() { StartTimer(); }

FSortListT::~FSortListT() { ClearList(); }

int FSortListT::Count() const {
  Settle();
  return static_cast<int>(items_.size());
}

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

std::unique_ptr<FNodeT> FSortListT::Take(int i) {
  Settle();
  if (i < 0 || i >= static_cast<int>(items_.size())) return nullptr;
  return std::move(items_[static_cast<size_t>(i)]);
}

std::vector<std::unique_ptr<FNodeT>> FSortListT::TakeAll() {
  Settle();
  pathOrder_ = true;  // nothing left
  return std::exchange(items_, {});
}

void FSortListT::PutAll(std::vector<std::unique_ptr<FNodeT>> slots, bool inPathOrder) {
  Settle();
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
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
  }
  items_.resize(kept);
}

void FSortListT::ClearList() {
  pending_.clear();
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
  // Collected now, joined with the catalogue in one pass when the list is next read.
  pending_.push_back(std::move(node));
}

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
  TextSorter sorter = PathSorter();
  sorter.Sort(pending_);
  std::vector<std::unique_ptr<FNodeT>> scanned;
  scanned.reserve(pending_.size());
  for (auto& node : pending_) {
    // A path reached twice in one scan: the second copy meets the first as a scanned
    // file meets a catalogued one.
    if (!scanned.empty() && scanned.back()->FullName == node->FullName) {
      if (!Fits(*scanned.back(), *node)) scanned.back() = std::move(node);
      continue;
    }
    scanned.push_back(std::move(node));
  }
  pending_.clear();
  pending_.shrink_to_fit();
  // The join needs the catalogue in path order too; one loaded from elsewhere may not be.
  if (!pathOrder_ && !ItemsInPathOrder()) {
    auto firstEmpty = std::stable_partition(
        items_.begin(), items_.end(), [](const std::unique_ptr<FNodeT>& n) { return n != nullptr; });
    items_.erase(firstEmpty, items_.end());
    sorter.Sort(items_);
  }

  // One pass over both, in path order: a catalogued path the scan found again is marked
  // OnDisk and kept or replaced; every other scanned record joins in its place.
  std::vector<std::unique_ptr<FNodeT>> merged;
  merged.reserve(items_.size() + scanned.size());
  size_t next = 0;
  for (auto& slot : items_) {
    if (slot) {
      int order = -1;
      while (next < scanned.size() &&
             (order = platform::CompareForSort(scanned[next]->FullName, slot->FullName)) < 0) {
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

void FSortListT::Sort(NodeCompare compare) {
  Settle();
  pathOrder_ = false;
  std::sort(items_.begin(), items_.end(),
            [compare](const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
              if (!a) return false;
              if (!b) return true;
              return compare(*a, *b) < 0;
            });
}

void FSortListT::SortByPath() {
  Settle();
  SortSlots(items_, PathSorter());
  pathOrder_ = true;
}

void FSortListT::SortByText(TextKeyFn text) {
  Settle();
  SortSlots(items_, TextSorter(text, PathText, PlainByteOrder));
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
