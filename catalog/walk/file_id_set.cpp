// The set of (device, inode) pairs a scan has catalogued or walked, kept by runs of inodes.
#include <algorithm>
#include <vector>

#include "catalog/walk/scan.h"

namespace {

// Scatters a number over all 64 bits (a multiply-xorshift mix).
uint64_t Spread(uint64_t value) {
  uint64_t h = value * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  // Find keeps only the low bits of the result, so the high half is folded into them.
  return h ^ (h >> 32);
}

}  // namespace

// True when the pair is new. `last_` remembers the device matched last, so a run of files on one
// device skips the search.
bool TScanRun::FileIdSet::Insert(uint64_t dev, uint64_t ino) {
  if (last_ >= devices_.size() || devices_[last_].dev != dev) {
    last_ = 0;
    while (last_ < devices_.size() && devices_[last_].dev != dev) ++last_;
    if (last_ == devices_.size()) devices_.push_back(DeviceSet{dev, {}, 0});
  }
  return InsertInode(devices_[last_], ino);
}

std::vector<uint64_t> TScanRun::FileIdSet::Devices() const {
  std::vector<uint64_t> devices;
  for (const DeviceSet& set : devices_) devices.push_back(set.dev);
  return devices;
}

bool TScanRun::FileIdSet::Contains(uint64_t dev, uint64_t ino) const {
  for (const DeviceSet& set : devices_) {
    if (set.dev != dev) continue;
    // Without slots, Find's mask would wrap to all ones and it would read past the end.
    if (set.slots.empty()) return false;
    const Run& run = Find(set.slots, (ino >> 6) + 1);
    return run.number != 0 && (run.bits & (uint64_t{1} << (ino & 63))) != 0;
  }
  return false;
}

// Probes linearly to the run or the first empty slot. This needs a power-of-two size and at least
// one empty slot, or the loop would not end.
const TScanRun::FileIdSet::Run& TScanRun::FileIdSet::Find(const std::vector<Run>& slots,
                                                          uint64_t number) {
  const size_t mask = slots.size() - 1;
  for (size_t i = Spread(number) & mask;; i = (i + 1) & mask) {
    if (slots[i].number == number || slots[i].number == 0) return slots[i];
  }
}

TScanRun::FileIdSet::Run& TScanRun::FileIdSet::Find(std::vector<Run>& slots, uint64_t number) {
  return const_cast<Run&>(Find(static_cast<const std::vector<Run>&>(slots), number));
}

bool TScanRun::FileIdSet::InsertInode(DeviceSet& set, uint64_t ino) {
  // One run covers 64 inodes; the added 1 keeps number 0 free to mark an empty slot. Inode 130
  // gives number 3, bit 2.
  const uint64_t number = (ino >> 6) + 1;
  const uint64_t bit = uint64_t{1} << (ino & 63);
  // Must come before Find, since growing would invalidate `run`. With 8 of 16 slots used, 18 > 16
  // doubles them.
  if ((set.used + 1) * 2 > set.slots.size()) Grow(set);  // at most half the slots in use
  Run& run = Find(set.slots, number);
  if (run.number == 0) {
    run.number = number;
    ++set.used;
  } else if (run.bits & bit) {
    return false;
  }
  run.bits |= bit;
  return true;
}

void TScanRun::FileIdSet::Grow(DeviceSet& set) {
  std::vector<Run> old = std::move(set.slots);
  set.slots.assign(std::max<size_t>(old.size() * 2, 16), Run{});
  for (const Run& run : old) {
    // A run's place depends on the mask, so each is probed anew; `used` stays the same.
    if (run.number != 0) Find(set.slots, run.number) = run;
  }
}
