// What reading the files of one size in step learnt about their bytes, for the byte check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class FNodeT;

// A file's place among the files read in step with it: files of one read with one label
// hold the very same bytes, files of one read with different labels differ.
struct ByteTwin {
  uint32_t read = 0;
  uint32_t label = 0;
};

// The twins of the records a signature pass read in step. Records are known by address:
// every record a group holds afterwards was alive while the pass ran, so no other record
// can stand at the address of one noted here.
class ByteTwins {
 public:
  void Add(const FNodeT* node, ByteTwin twin) { entries_.emplace_back(node, twin); }
  // Room for `more` twins beyond those noted, made at once: a catalogue's worth of them
  // grown by doubling would for a while take twice their memory.
  void Reserve(size_t more) { entries_.reserve(entries_.size() + more); }
  // A number for the next read in step, never 0 twice in a run.
  uint32_t NextRead() { return ++reads_; }
  // The twin of a record, or nullptr when it was not read in step.
  const ByteTwin* Find(const FNodeT* node);
  size_t Size() const { return entries_.size(); }
  void Clear();

 private:
  std::vector<std::pair<const FNodeT*, ByteTwin>> entries_;
  size_t sorted_ = 0;  // entries_[0, sorted_) are in address order
  uint32_t reads_ = 0;
};

// The twins the signature pass notes, when someone installed them (the printing mode's
// byte check does); without them the pass reads every file on its own.
ByteTwins* CurrentByteTwins();
void SetByteTwins(ByteTwins* twins);
