// The catalogue list: owned file records in slots, sorting, searching and merging a scan.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/record_order.h"
#include "msg/time/time_text.h"

// A three-way compare of two records for Sort: negative, zero or positive.
using NodeCompare = int (*)(const FNodeT& a, const FNodeT& b);

// Path order: FullName ignoring case, ties by byte order (the order of the catalogue file).
int CompareByPath(const FNodeT& a, const FNodeT& b);

// How FindFileInList's last probe compared: the name searched for was smaller than the
// probed record's, equal to it, or greater.
enum FindComparison : int { kFindSmaller = 0, kFindEqual = 1, kFindGreater = 2 };

struct FindResult {
  FNodeT* found = nullptr;  // the record with exactly that FullName, or nullptr
  FNodeT* probe = nullptr;  // the last record probed (nullptr: empty list or empty slot)
  int position = -1;        // 0-based position of the last probe; -1 for an empty list
  int comparison = kFindSmaller;
};

// The catalogue: a list of slots, each holding a record or nothing. Positions are 0-based
// for Nth, DelNode, Replace, PlaceAfter and PlaceBefore, 1-based for the getters that
// screens use. An emptied slot keeps its place until KPack. The list owns its records.
class FSortListT {
 public:
  // An empty list; the lap timer starts now.
  FSortListT();
  ~FSortListT();
  FSortListT(const FSortListT&) = delete;
  FSortListT& operator=(const FSortListT&) = delete;

  // Number of slots, empty ones included.
  int Count() const;
  // The record at position i, or nullptr (empty slot or outside 0 .. Count()-1).
  FNodeT* Nth(int i) const;
  // Appends a record (nullptr appends an empty slot).
  void Append(std::unique_ptr<FNodeT> node);
  // Destroys the record at i and empties the slot; the count does not change.
  void DelNode(int i);
  // Removes every empty slot, ticking the busy window once per slot visited.
  void KPack();
  // Destroys every record (with the shrinking bar on the progress line) and empties the list.
  void ClearList();
  // DelNode(i), then slot i holds `node`.
  void Replace(std::unique_ptr<FNodeT> node, int i);
  // Inserts at i + 1 when i < Count() - 1, else appends.
  void PlaceAfter(std::unique_ptr<FNodeT> node, int i);
  // Inserts at i, before the record that was there.
  void PlaceBefore(std::unique_ptr<FNodeT> node, int i);
  // Destroys the records of slots [first, last) and removes the slots: the slots after
  // them move up. Only records go, so a list in path order stays in it.
  void RemoveSlots(int first, int last);
  // Takes the record out of slot i, leaving the slot empty.
  std::unique_ptr<FNodeT> Take(int i);
  // Takes every slot out, leaving the list empty, and puts a whole list of slots back:
  // for passes that rebuild the list in one go instead of inserting slot by slot.
  // `inPathOrder` says the slots put back are in path order (as after SortByPath).
  std::vector<std::unique_ptr<FNodeT>> TakeAll();
  void PutAll(std::vector<std::unique_ptr<FNodeT>> slots, bool inPathOrder = false);
  // True when the records are known to be in path order: after SortByPath, loading the
  // catalogue file or merging a scan, and as long as only records were removed since.
  bool KnownInPathOrder() const;

  // Bisection by FullName in path order (case ignored, ties by byte order): `found` only
  // for the exact path. Meaningful while the list is in path order.
  FindResult FindFileInList(std::string_view name) const;
  // Adds a record a scan has just built. Without `merge` it is appended. With `merge`
  // (a catalogue was loaded this run) a catalogued record with exactly the same path is
  // marked OnDisk and kept, with its signatures, when its stamp, DiskSize and PackedSize
  // all match the new record (which is then destroyed); otherwise the new record takes
  // its slot. A path not catalogued yet joins the list in path order. Merged records are
  // collected and joined with the catalogue in one pass when the list is next used, so
  // merging N scanned records into M costs O(N log N + M); using the list between the
  // records of a merging scan costs a pass each time. A scanned record that the catalogued
  // one with its path fits is destroyed at once (the catalogued one marked OnDisk), so a
  // scan of an unchanged tree holds no second record per file.
  void InsertionSort(std::unique_ptr<FNodeT> node, bool merge);
  // For a merging scan, before it makes a record: when the catalogued record with exactly
  // `path` fits a plain file of that size and stamp, as InsertionSort would judge it, that
  // record is marked OnDisk and the answer is true (the scan needs no record of its own).
  bool MarkFoundUnchanged(std::string_view path, int64_t size, const TimeStamp& stamp);
  // A hint from a merging scan that it will soon look `path` up: the memory the look-up
  // reads is fetched meanwhile, the index's entry or, once that is at hand (`near`), the
  // record it names. Changes nothing.
  void FetchForLookUp(std::string_view path, bool near) const;

  // Sorts in place by a three-way compare; empty slots go to the end. Not stable.
  void Sort(NodeCompare compare);
  // Sorts into path order: FullName ignoring case, ties by byte order (the order of the
  // catalogue file and of bisection); empty slots go to the end. A long list is sorted on
  // up to `threads` threads.
  void SortByPath(unsigned threads = 1);
  // Sorts by a text of each record ignoring case, records of equal texts in path order;
  // empty slots go to the end.
  void SortByText(TextKeyFn text);
  // Sorts by an integer key computed once per record, records of equal keys by
  // `tieBreak` (when given); empty slots go to the end. Faster than Sort where the
  // order is mostly numeric, as every comparison of keys stays in one compact array.
  void SortByKey(SortKeyFn key, NodeCompare tieBreak);

  // 1-based getters for the screens: empty text and 0 where there is no record.
  std::string GetNthName(int n) const;
  int64_t GetNthSize(int n) const;
  int32_t GetNthCRC(int n) const;  // the record's Signature()
  std::pair<std::string, int64_t> ItemString(int n) const;

  int32_t GetTotalDupes() const { return totalDupes_; }
  void SetTotalDupes(int32_t dupes) { totalDupes_ = dupes; }
  void SetSort(int32_t key, uint8_t mode) {
    sortKey_ = key;
    sortMode_ = mode;
  }
  int32_t SortKey() const { return sortKey_; }
  uint8_t SortMode() const { return sortMode_; }
  void UpDateTicker() {}

  // One line per slot: the record's Crc in decimal, a blank, its FullName (an empty slot
  // gives "0 ").
  void PrintAll(std::ostream& out) const;
  void PrintAll() const;

  // Timing of the run's phases.
  void StartTimer();
  void StartMasterTimer();
  // Time since the lap start (or the master start) as "hh:mm:ss", days in front.
  std::string GetElapsedTime() const;
  // The same, leaving out `leftOutMs` milliseconds (spent waiting for the user), to the
  // nearest second and never below zero.
  std::string GetElapsedTime(int64_t leftOutMs) const;
  std::string GetTotalElapsedTime() const;
  // `amount` per second since the master start, a whole number with the country's
  // thousands separator, followed by the unit text.
  std::string CalcThroughPut(double amount) const;
  const TimeStamp& LapStart() const { return lapStart_; }
  const TimeStamp& MasterStart() const { return masterStart_; }

 private:
  // Puts records a merge has collected into their places in path order.
  void Settle() const;
  bool ItemsInPathOrder() const;
  bool Fits(const FNodeT& catalogued, const FNodeT& scanned) const;

  TimeStamp lapStart_;
  TimeStamp masterStart_;
  int32_t totalDupes_ = 0;
  int32_t sortKey_ = 0;
  uint8_t sortMode_ = 0;

  mutable std::vector<std::unique_ptr<FNodeT>> items_;
  // The catalogued record with exactly that path, found through pathIndex_ (built on
  // first use); nullptr when there is none or the index no longer knows it.
  FNodeT* CataloguedWithPath(std::string_view path);
  void ForgetPathIndex() const;

  // Records a merging scan has delivered, waiting to be joined with the catalogue.
  mutable std::vector<std::unique_ptr<FNodeT>> pending_;
  // For a merging scan: the slots of the catalogue by the hash of their paths (slot + 1,
  // 0 for none, under the hash's high half), so that a file found unchanged is settled at once instead of waiting, a
  // second record, for the join. Every find is checked against the slot's path, so an
  // index the slots have moved under can only miss; it is dropped where they change.
  mutable std::vector<uint64_t> pathIndex_;
  // True while the slots are known to be in path order (FindFileInList's and the
  // merge's order); false means "not known", checked when a merge needs it.
  mutable bool pathOrder_ = true;
};
