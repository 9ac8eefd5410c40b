// Fetching records into the cache ahead of a pass over a list in its order.
#pragma once

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

// After a scan or a sort the records lie scattered over memory, and a pass in list order
// waits for each one, and then for its path. Called for the record at `i` of `count`, this
// asks for the record a few places ahead, and for the path of one a little less far.
inline void FetchRecordsAhead(const FSortListT& list, int i, int count) {
  constexpr int kRecordAhead = 64;
  constexpr int kPathAhead = 32;
  if (i + kRecordAhead < count) __builtin_prefetch(list.Nth(i + kRecordAhead));
  if (i + kPathAhead < count) {
    if (const FNodeT* ahead = list.Nth(i + kPathAhead)) __builtin_prefetch(ahead->FullName.data());
  }
}
