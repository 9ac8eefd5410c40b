// Pruning the catalogue list: the records marked for deletion, the records no scan saw.
#pragma once

#include "catalog/records/fsort_list.h"

// Removes every record whose DelFlag is set.
void PruneByDelFlg(FSortListT& list);
// Removes every record that this run's scan did not see (OnDisk false): the catalogue
// then describes exactly the roots searched this time.
void PurgeNotFoundOnDisk(FSortListT& list);
