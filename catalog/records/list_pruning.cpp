// Pruning the catalogue list: the records marked for deletion, the records no scan saw.
#include "catalog/records/list_pruning.h"

#include <memory>
#include <vector>

#include "catalog/records/fnode.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"

namespace {}  // namespace

void PruneByDelFlg(FSortListT& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node != nullptr && node->DelFlag) list.DelNode(i);
    TickBusy();
  }
  list.KPack();
}

void PurgeNotFoundOnDisk(FSortListT& list) {
  LogLine(GetMsg(kMsgPurging), 1);
  // One pass that keeps the survivors in their order (a list in path order stays so); the
  // records are fetched a little ahead, as a catalogue holds hundreds of thousands.
  constexpr size_t kAhead = 16;
  const bool inPathOrder = list.KnownInPathOrder();
  std::vector<std::unique_ptr<FNodeT>> slots = list.TakeAll();
  size_t kept = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i + kAhead < slots.size()) __builtin_prefetch(slots[i + kAhead].get());
    TickBusy();
    if (slots[i] && slots[i]->OnDisk) {
      if (kept != i) slots[kept] = std::move(slots[i]);
      ++kept;
    } else {
      slots[i].reset();
    }
  }
  slots.resize(kept);
  list.PutAll(std::move(slots), inPathOrder);
}
