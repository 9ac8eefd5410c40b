// Sorting records without moving them: a radix sort by key, text and path, a word at a time.
#include "catalog/records/record_order.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>

#include "catalog/records/fnode.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

// Sorting records without chasing them through memory. Every record is compared by a
// series of stages (key, text ignoring case, path ignoring case, path byte by byte, list
// order), each stage a word at a time: an array of compact entries holds each record's
// current word and is sorted run by run, and a run of equal words moves on to the next
// word or the next stage. A catalogue is made in list order, so its records lie in memory
// roughly in that order: when many entries need their next word, the words are read in
// list order instead of the sorted order, which would visit the records at random.
class RecordSorter {
 public:
  RecordSorter(const std::vector<std::unique_ptr<FNodeT>>& records, const RecordOrder& order)
      : records_(records), order_(order) {
    for (int c = 0; c < 256; ++c) fold_[c] = platform::UpperCaseByte(static_cast<uint8_t>(c));
  }

  SortedRecords Sort() {
    ReadRecords();
    SortedRecords sorted;
    const size_t count = entries_.size();
    if (count != 0) {
      differsAt_.assign(count, kNoDifference);
      // ReadRecords gave every entry its first word and the one after it.
      std::vector<Run> runs{{0, static_cast<uint32_t>(count), 0, StartDepth(0), false}};
      for (bool firstRun = true; !runs.empty(); firstRun = false) {
        std::vector<Run> next;
        for (const Run& run : runs) Split(run, next, firstRun);
        runs.swap(next);
        if (!runs.empty()) ReadWords(runs);
      }
    }
    // What only the sorting needed goes before the result is built, and the entries go
    // before the records are looked up: the answer is built beside as little as it can be.
    ReleaseScratch();
    sorted.sameAsPrevious.assign(count, false);
    for (size_t i = 1; i < count; ++i) sorted.sameAsPrevious[i] = differsAt_[i] >= firstTieStage_;
    std::vector<uint8_t>().swap(differsAt_);
    sorted.positions.reserve(count);
    for (const Entry& entry : entries_) sorted.positions.push_back(entry.position);
    std::vector<Entry>().swap(entries_);
    sorted.records.reserve(count);
    for (const uint32_t position : sorted.positions)
      sorted.records.push_back(records_[position].get());
    return sorted;
  }

 private:
  enum Stage : uint8_t { kKeyHigh, kKeyLow, kText, kPathFolded, kPathBytes, kListOrder };
  static constexpr uint8_t kNoDifference = 0xFF;
  // Below this many entries a run is sorted by comparison, above it by radix.
  static constexpr uint32_t kRadixFrom = 2048;
  static constexpr size_t kSortByComparisonBelow = 64;  // within the radix sort
  // Runs above this many entries are spread into their buckets in place, so the buffer
  // never needs to be larger.
  static constexpr size_t kBufferedUpTo = size_t{1} << 16;

  // Kept small: a catalogue's worth of them (and a buffer of at most kBufferedUpTo) is
  // the larger part of what a sort costs beyond the records.
  // Packed to 4 bytes, so that the position takes no padding beside the two words.
  struct __attribute__((packed, aligned(4))) Entry {
    uint64_t word;
    uint64_t prepared;  // the word after `word`, read with it while the record was at hand
    uint32_t position;
  };
  static_assert(sizeof(Entry) == 20);
  // Entries [begin, end) are equal in every stage before `stage` and in the text of
  // `stage` before `depth`.
  struct Run {
    uint32_t begin;
    uint32_t end;
    uint32_t stage;  // index into stages_
    uint32_t depth;
    bool prepared;  // the entries' next words are those prepared
  };
  struct TextRef {
    const char* data;
    uint32_t length;
  };

  // One pass over the records in list order: what every later pass needs of a record,
  // and each entry's first two words. The words are read from where all texts read so
  // far agree; where that shortens, or a key turns out to need its low word, the
  // entries before are read again.
  void ReadRecords() {
    const size_t count = records_.size();
    if (order_.text != nullptr) texts_.resize(count);
    entries_.reserve(count);
    bool anyLow = false;
    PlanStages(anyLow);
    size_t readAgainBefore = 0;
    for (size_t i = 0; i < count; ++i) {
      const FNodeT& node = *records_[i];
      if (order_.skip != nullptr && order_.skip(node)) continue;
      SortKeyValue key;
      if (order_.key != nullptr) {
        key = order_.key(node);
        if (key.low != 0 && !anyLow) {
          PlanStages(anyLow = true);
          readAgainBefore = entries_.size();
        }
      }
      const size_t firstPosition = entries_.empty() ? i : entries_[0].position;
      if (order_.text != nullptr) {
        const std::string_view text = order_.text(node);
        texts_[i] = {text.data(), static_cast<uint32_t>(text.size())};
        const uint32_t shared = Shared(texts_[i], texts_[firstPosition], textShared_);
        if (shared != textShared_ && !entries_.empty()) readAgainBefore = entries_.size();
        textShared_ = shared;
      }
      if (!order_.tiesInListOrder) {
        const uint32_t shared = Shared(PathOf(static_cast<uint32_t>(i)),
                                       PathOf(static_cast<uint32_t>(firstPosition)), pathShared_);
        if (shared != pathShared_ && !entries_.empty()) readAgainBefore = entries_.size();
        pathShared_ = shared;
      }
      entries_.push_back(FirstWords(static_cast<uint32_t>(i), key));
    }
    for (size_t e = 0; e < readAgainBefore; ++e) {
      const uint32_t position = entries_[e].position;
      const SortKeyValue key =
          order_.key != nullptr ? order_.key(*records_[position]) : SortKeyValue{};
      entries_[e] = FirstWords(position, key);
    }
  }

  void PlanStages(bool keyHasLow) {
    stages_.clear();
    if (order_.key != nullptr) {
      stages_.push_back(kKeyHigh);
      if (keyHasLow) stages_.push_back(kKeyLow);
    }
    if (order_.text != nullptr) stages_.push_back(kText);
    firstTieStage_ = static_cast<uint8_t>(stages_.size());
    if (order_.tiesInListOrder) {
      stages_.push_back(kListOrder);
    } else {
      stages_.push_back(kPathFolded);
      stages_.push_back(kPathBytes);
    }
  }

  // The entry of a record with its word for the first stage and the word that a run of
  // equal first words goes on with: the text's next word, or the next stage's first.
  Entry FirstWords(uint32_t position, const SortKeyValue& key) const {
    Entry entry{0, 0, position};
    const Stage first = stages_[0];
    if (first == kKeyHigh) {
      entry.word = key.high;
      entry.prepared = StartWord(1, position, key);
    } else {
      const uint32_t depth = StartDepth(0);
      entry.word = WordOf(position, first, depth);
      entry.prepared =
          (entry.word & 1) != 0 ? WordOf(position, first, depth + 7) : StartWord(1, position, key);
    }
    return entry;
  }

  uint64_t StartWord(uint32_t stage, uint32_t position, const SortKeyValue& key) const {
    if (stage >= stages_.size()) return 0;
    if (stages_[stage] == kKeyLow) return key.low;
    return WordOf(position, stages_[stage], StartDepth(stage));
  }

  // How many leading bytes every text read so far shares: `shared` cut to what `text`
  // has in common with `first`. Every run of a text stage starts comparing there.
  static uint32_t Shared(const TextRef& text, const TextRef& first, uint32_t shared) {
    const uint32_t n = std::min({shared, text.length, first.length});
    uint32_t i = 0;
    for (uint64_t a, b; i + 8 <= n; i += 8) {
      std::memcpy(&a, text.data + i, 8);
      std::memcpy(&b, first.data + i, 8);
      if (a != b) break;
    }
    while (i < n && text.data[i] == first.data[i]) ++i;
    return i;
  }

  uint32_t StartDepth(uint32_t stage) const {
    switch (stages_[stage]) {
      case kText: return textShared_;
      case kPathFolded:
      case kPathBytes: return pathShared_;
      default: return 0;
    }
  }

  // A record's path, read from the record itself: an array of them would cost 16 bytes a
  // record at the moment a catalogue's memory peaks.
  TextRef PathOf(uint32_t position) const {
    const std::string& path = records_[position]->FullName;
    return {path.data(), static_cast<uint32_t>(path.size())};
  }

  static bool IsText(Stage stage) {
    return stage == kText || stage == kPathFolded || stage == kPathBytes;
  }

  // Seven bytes of the text from `depth` (the first one highest, zeros past the end: no
  // name or path holds a zero byte, so a shorter text sorts first), then a last byte
  // that is 1 when the text goes on beyond them. Equal words thus also agree on whether
  // their texts go on.
  uint64_t TextWord(const TextRef& text, uint32_t depth, bool folded) const {
    uint64_t word = 0;
    for (uint32_t i = 0; i < 7; ++i) {
      const uint32_t at = depth + i;
      uint8_t byte = 0;
      if (at < text.length) {
        byte = static_cast<uint8_t>(text.data[at]);
        if (folded) byte = fold_[byte];
      }
      word = (word << 8) | byte;
    }
    return (word << 8) | (text.length > depth + 7 ? 1 : 0);
  }

  uint64_t WordOf(uint32_t position, Stage stage, uint32_t depth) const {
    switch (stage) {
      case kKeyLow: return order_.key(*records_[position]).low;  // prepared as a rule
      case kText: return TextWord(texts_[position], depth, true);
      case kPathFolded: return TextWord(PathOf(position), depth, true);
      case kPathBytes: return TextWord(PathOf(position), depth, false);
      case kListOrder: return position;
      case kKeyHigh: break;
    }
    return 0;
  }

  // Gives every entry of the runs its word for the run's stage and depth. Where many
  // entries need a text, the texts are read in list order, the order of the records in
  // memory, and the words handed out afterwards from an array by position; a few are
  // read directly.
  void ReadWords(const std::vector<Run>& runs) {
    size_t textEntries = 0;
    for (const Run& run : runs) {
      if (IsText(stages_[run.stage]) && !run.prepared) textEntries += run.end - run.begin;
    }
    const bool inListOrder = textEntries >= records_.size() / 16 && textEntries > 64;
    // By list position: first what to read there (0 for nothing), then the word read.
    if (inListOrder) words_.assign(records_.size(), 0);
    constexpr size_t kAhead = 16;  // array slots fetched ahead of their turn
    for (const Run& run : runs) {
      const Stage stage = stages_[run.stage];
      if (run.prepared) {
        for (uint32_t i = run.begin; i < run.end; ++i) entries_[i].word = entries_[i].prepared;
      } else if (inListOrder && IsText(stage)) {
        // What to read at a position: the depth, and which of the three texts.
        const uint32_t request = ((run.depth + 1) << 2) | (stage - kText);
        for (uint32_t i = run.begin; i < run.end; ++i) words_[entries_[i].position] = request;
      } else {
        for (uint32_t i = run.begin; i < run.end; ++i) {
          entries_[i].word = WordOf(entries_[i].position, stage, run.depth);
        }
      }
    }
    if (!inListOrder) return;
    for (size_t position = 0; position < words_.size(); ++position) {
      const uint64_t request = words_[position];
      if (request == 0) continue;
      words_[position] =
          WordOf(static_cast<uint32_t>(position), static_cast<Stage>(kText + (request & 3)),
                 static_cast<uint32_t>((request >> 2) - 1));
    }
    for (const Run& run : runs) {
      if (!IsText(stages_[run.stage]) || run.prepared) continue;
      for (uint32_t i = run.begin; i < run.end; ++i) {
        if (i + kAhead < run.end) __builtin_prefetch(&words_[entries_[i + kAhead].position]);
        entries_[i].word = words_[entries_[i].position];
      }
    }
  }

  void SortByWord(uint32_t begin, uint32_t end) {
    Entry* first = entries_.data() + begin;
    Entry* last = entries_.data() + end;
    auto byWord = [](const Entry& a, const Entry& b) { return a.word < b.word; };
    if (end - begin < kRadixFrom) {
      std::sort(first, last, byWord);
    } else {
      RadixSortRange(first, end - begin);
    }
  }

  // Sorts `count` entries at `data` by word, in place as far as the caller sees.
  void RadixSortRange(Entry* data, size_t count) {
    if (count > kBufferedUpTo) {
      InPlaceRadixSort(data, count);
      return;
    }
    if (buffer_.size() < count) buffer_.resize(count);
    RadixSort(data, buffer_.data(), count, true);
  }

  // The lowest bit of the 8-bit digit that starts at the highest bit in which the words
  // differ; `allEqual` when they do not differ at all.
  static int DigitShift(const Entry* data, size_t count, bool& allEqual) {
    uint64_t differing = 0;
    for (size_t i = 0; i < count; ++i) differing |= data[i].word ^ data[0].word;
    allEqual = differing == 0;
    if (allEqual) return 0;
    const int highest = 63 - __builtin_clzll(differing);
    return highest < 8 ? 0 : highest - 7;
  }

  // The same spreading as RadixSort, by swapping entries into their buckets within the
  // run (each entry moved once to its place), for runs too large for the buffer.
  void InPlaceRadixSort(Entry* data, size_t count) {
    bool allEqual = false;
    const int shift = DigitShift(data, count, allEqual);
    if (allEqual) return;
    auto digit = [shift](const Entry& e) { return static_cast<size_t>((e.word >> shift) & 0xFF); };
    std::array<size_t, 257> start{};
    for (size_t i = 0; i < count; ++i) ++start[digit(data[i]) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::array<size_t, 256> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (size_t b = 0; b < 256; ++b) {
      while (next[b] < start[b + 1]) {
        Entry moving = data[next[b]];
        for (size_t d = digit(moving); d != b; d = digit(moving))
          std::swap(moving, data[next[d]++]);
        data[next[b]++] = moving;
      }
    }
    if (shift == 0) return;  // the buckets hold equal words
    for (size_t b = 0; b < 256; ++b) {
      const size_t size = start[b + 1] - start[b];
      if (size < kSortByComparisonBelow) {
        std::sort(data + start[b], data + start[b + 1],
                  [](const Entry& x, const Entry& y) { return x.word < y.word; });
      } else {
        RadixSortRange(data + start[b], size);
      }
    }
  }

  void ReleaseScratch() {
    std::vector<Entry>().swap(buffer_);
    std::vector<TextRef>().swap(texts_);
    std::vector<uint64_t>().swap(words_);
  }

  // A most-significant-digit radix sort by word over 8-bit digits, starting at the
  // highest bit in which the words differ: one pass spreads the run into buckets, which
  // soon fit in the cache, and each bucket goes on with the bits in which its own words
  // differ. The passes spread the entries back and forth between the run and a buffer
  // of its size; `home` says whether `data` is where the sorted run must end up.
  void RadixSort(Entry* data, Entry* other, size_t count, bool home) {
    auto settle = [&] {
      if (!home) std::copy(data, data + count, other);
    };
    if (count < kSortByComparisonBelow) {
      std::sort(data, data + count, [](const Entry& a, const Entry& b) { return a.word < b.word; });
      settle();
      return;
    }
    bool allEqual = false;
    const int shift = DigitShift(data, count, allEqual);
    if (allEqual) {
      settle();
      return;
    }
    std::array<uint32_t, 257> start{};
    for (size_t i = 0; i < count; ++i) ++start[((data[i].word >> shift) & 0xFF) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    std::array<uint32_t, 256> next;
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (size_t i = 0; i < count; ++i) other[next[(data[i].word >> shift) & 0xFF]++] = data[i];
    if (shift == 0) {  // the buckets hold equal words
      if (home) std::copy(other, other + count, data);
      return;
    }
    for (size_t b = 0; b < 256; ++b) {
      RadixSort(other + start[b], data + start[b], start[b + 1] - start[b], !home);
    }
  }

  // Sorts a run by its words and passes every stretch of equal words on to the next word
  // or stage; where two stretches meet, the records differ in the run's stage. The
  // stretches of the first run go on with the words ReadRecords prepared.
  void Split(const Run& run, std::vector<Run>& next, bool firstRun) {
    bool allEqual = true;
    for (uint32_t i = run.begin + 1; i < run.end && allEqual; ++i) {
      allEqual = entries_[i].word == entries_[run.begin].word;
    }
    if (!allEqual) SortByWord(run.begin, run.end);
    const Stage stage = stages_[run.stage];
    for (uint32_t from = run.begin; from < run.end;) {
      uint32_t to = from + 1;
      while (to < run.end && entries_[to].word == entries_[from].word) ++to;
      if (from != run.begin) differsAt_[from] = static_cast<uint8_t>(run.stage);
      if (to - from > 1) {
        if (IsText(stage) && (entries_[from].word & 1) != 0) {
          next.push_back({from, to, run.stage, run.depth + 7, firstRun});
        } else if (run.stage + 1 < stages_.size()) {
          next.push_back({from, to, run.stage + 1, StartDepth(run.stage + 1), firstRun});
        }  // else equal in everything: the same path twice
      }
      from = to;
    }
  }

  const std::vector<std::unique_ptr<FNodeT>>& records_;
  RecordOrder order_;
  std::array<uint8_t, 256> fold_{};
  std::vector<Stage> stages_;
  uint8_t firstTieStage_ = 0;
  std::vector<Entry> entries_;
  std::vector<Entry> buffer_;
  std::vector<TextRef> texts_;
  uint32_t textShared_ = UINT32_MAX;
  uint32_t pathShared_ = UINT32_MAX;
  std::vector<uint64_t> words_;     // by list position: the text and depth to read, then the word
  std::vector<uint8_t> differsAt_;  // by sorted index: the stage it differs from the one before
};

}  // namespace

void SortRecords(std::vector<std::unique_ptr<FNodeT>>& records, const RecordOrder& order) {
  const SortedRecords sorted = RecordOrderOf(records, order);
  // Every record takes part, so the slots are simply refilled in the new order.
  for (auto& record : records) (void)record.release();
  for (size_t i = 0; i < records.size(); ++i) records[i].reset(sorted.records[i]);
}

void SortSlots(std::vector<std::unique_ptr<FNodeT>>& slots, const RecordOrder& order) {
  if (std::find(slots.begin(), slots.end(), nullptr) == slots.end()) {
    SortRecords(slots, order);  // no copy of a catalogue's worth of slots
    return;
  }
  auto firstEmpty = std::stable_partition(
      slots.begin(), slots.end(), [](const std::unique_ptr<FNodeT>& n) { return n != nullptr; });
  std::vector<std::unique_ptr<FNodeT>> records(std::make_move_iterator(slots.begin()),
                                               std::make_move_iterator(firstEmpty));
  SortRecords(records, order);
  std::move(records.begin(), records.end(), slots.begin());
}

namespace {

// Below this many records a part, sorting on more threads gains less than it costs.
constexpr size_t kRecordsPerPart = size_t{1} << 15;

using Records = std::vector<std::unique_ptr<FNodeT>>;

// The records of the runs back in `records`, run after run: all of them, also where
// memory ran out (a run not sorted or merged still holds its records, and what a merge
// took is in the round's runs made so far).
void PutBack(std::vector<Records>& runs, std::vector<Records>& made, Records& records) {
  size_t at = 0;
  for (std::vector<Records>* round : {&runs, &made}) {
    for (Records& run : *round) {
      for (auto& record : run) records[at++] = std::move(record);
    }
  }
}

}  // namespace

void SortRecordsByPath(Records& records, unsigned threads) {
  const size_t parts = std::min<size_t>(threads, records.size() / kRecordsPerPart);
  std::unique_ptr<platform::WorkerPool> pool;
  if (parts >= 2) {
    try {
      pool = std::make_unique<platform::WorkerPool>(static_cast<unsigned>(parts - 1));
    } catch (const std::system_error&) {
      // No thread to be had: sorted on this one.
    }
  }
  if (!pool) {
    SortRecords(records, PathOrder());
    return;
  }
  // Every run's room is taken before a record moves, so that running out of memory
  // leaves the list as it was.
  auto partBegin = [&records, parts](size_t p) { return records.size() * p / parts; };
  std::vector<Records> runs(parts);
  for (size_t p = 0; p < parts; ++p) runs[p].reserve(partBegin(p + 1) - partBegin(p));
  for (size_t p = 0; p < parts; ++p) {
    for (size_t i = partBegin(p); i < partBegin(p + 1); ++i)
      runs[p].push_back(std::move(records[i]));
  }
  bool enoughMemory =
      platform::RunEach(*pool, parts, [&](size_t p) { SortRecords(runs[p], PathOrder()); });
  auto before = [](const std::unique_ptr<FNodeT>& a, const std::unique_ptr<FNodeT>& b) {
    return platform::CompareForSort(a->FullName, b->FullName) < 0;
  };
  std::vector<Records> merged;
  while (enoughMemory && runs.size() > 1) {
    // Run 2i and run 2i + 1 become run i of the next round.
    try {
      merged.clear();
      merged.resize(runs.size() / 2 + runs.size() % 2);
    } catch (const std::bad_alloc&) {
      enoughMemory = false;
      break;
    }
    enoughMemory = platform::RunEach(*pool, merged.size(), [&](size_t i) {
      if (2 * i + 1 == runs.size()) {
        merged[i] = std::move(runs[2 * i]);
        return;
      }
      Records both;
      both.reserve(runs[2 * i].size() + runs[2 * i + 1].size());
      std::merge(std::make_move_iterator(runs[2 * i].begin()),
                 std::make_move_iterator(runs[2 * i].end()),
                 std::make_move_iterator(runs[2 * i + 1].begin()),
                 std::make_move_iterator(runs[2 * i + 1].end()), std::back_inserter(both), before);
      merged[i] = std::move(both);
      Records().swap(runs[2 * i]);
      Records().swap(runs[2 * i + 1]);
    });
    if (enoughMemory) {
      runs.swap(merged);
      merged.clear();
    }
  }
  PutBack(runs, merged, records);
  if (!enoughMemory) throw std::bad_alloc();
}

SortedRecords RecordOrderOf(const std::vector<std::unique_ptr<FNodeT>>& records,
                            const RecordOrder& order) {
  return RecordSorter(records, order).Sort();
}
