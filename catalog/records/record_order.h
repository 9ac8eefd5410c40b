// Sorting records without moving them: the orders a list is sorted in, and the sorter's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "catalog/records/fnode.h"

// The text of a record that SortByText orders by.
using TextKeyFn = std::string_view (*)(const FNodeT& node);

// An integer sort key of a record: compared by `high`, then by `low`, as unsigned numbers.
struct SortKeyValue {
  uint64_t high = 0;
  uint64_t low = 0;
};
using SortKeyFn = SortKeyValue (*)(const FNodeT& node);

// What RecordOrderOf sorts records by, from first to last: the integer key (when given),
// the text (when given) ignoring case, and then, for records equal in both, the path
// ignoring case and after that byte by byte, or, with `tiesInListOrder`, the order the
// records come in. Records `skip` names take no part.
struct RecordOrder {
  SortKeyFn key = nullptr;
  TextKeyFn text = nullptr;
  bool tiesInListOrder = false;
  bool (*skip)(const FNodeT& node) = nullptr;
};

// A sorted order of records: the index of each record in turn, the record itself and,
// from the second on, whether it equals the one before it in key and text (whatever
// their paths). The records stay owned where they were.
struct SortedRecords {
  std::vector<uint32_t> positions;
  std::vector<FNodeT*> records;
  std::vector<bool> sameAsPrevious;
};

// Sorts records (no empty slots among them) without moving them. Linear in the number of
// records and in the length of what sets them apart: each record is read once in the
// order given, and again only where a text must be read further (in that order again
// when many must).
SortedRecords RecordOrderOf(const std::vector<std::unique_ptr<FNodeT>>& records,
                            const RecordOrder& order);

// Puts records (no empty slots among them) into the order RecordOrderOf gives.
void SortRecords(std::vector<std::unique_ptr<FNodeT>>& records, const RecordOrder& order);
// Sorts the records of the slots, the empty slots going to the end.
void SortSlots(std::vector<std::unique_ptr<FNodeT>>& slots, const RecordOrder& order);
// Path order as a RecordOrder: FullName ignoring case, ties by byte order.
inline RecordOrder PathOrder() { return RecordOrder{}; }
// Puts records (no empty slots among them) into path order on up to `threads` threads:
// parts of the list sorted side by side, then merged pairwise. The order SortRecords gives
// in path order (where paths are equal, in no set order, as there). Out of memory, every
// record is still in `records` (not in order) and std::bad_alloc is thrown.
void SortRecordsByPath(std::vector<std::unique_ptr<FNodeT>>& records, unsigned threads);
