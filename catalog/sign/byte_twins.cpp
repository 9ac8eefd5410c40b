// The byte twins of the records read in step, looked up by address.
#include "catalog/sign/byte_twins.h"

#include <algorithm>

namespace {

ByteTwins* installedTwins = nullptr;

}  // namespace

const ByteTwin* ByteTwins::Find(const FNodeT* node) {
  // Add only appends, so a size other than sorted_ means twins came since the last sort; lookups
  // in a row sort once.
  if (sorted_ != entries_.size()) {
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_ = entries_.size();
  }
  const auto at =
      std::lower_bound(entries_.begin(), entries_.end(), node,
                       [](const auto& entry, const FNodeT* key) { return entry.first < key; });
  // The pointer leads into entries_, so it holds only until the next Add, Reserve or Clear.
  return at != entries_.end() && at->first == node ? &at->second : nullptr;
}

void ByteTwins::Clear() {
  entries_.clear();
  // reads_ runs on, so twins noted later share no read number with earlier ones.
  sorted_ = 0;
}

ByteTwins* CurrentByteTwins() { return installedTwins; }
void SetByteTwins(ByteTwins* twins) { installedTwins = twins; }
