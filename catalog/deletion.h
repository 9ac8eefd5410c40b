// Deletion rules: the safety questions, deleting a catalogued file, and removing records.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/fsort_list.h"

// The safety questions before the record at 1-based position n is deleted: one for a
// file whose archive attribute is set (when askArchive), then one for a read-only file
// (when askReadOnly). True when no question was needed or every one was answered Yes.
// The attributes are those recorded at scan time.
bool FileIsDeletable(FSortListT& list, int n, bool askArchive, bool askReadOnly);
// The same with AskArchiveBit and AskReadOnly of Settings.
bool FileIsDeletable(FSortListT& list, int n);

// Deletes the file a record names; 0 when it is gone, else the status of the failure. An
// archive member (a name holding ">>") is never handed to the file system: it goes to the
// installed member deletion, and fails with status 5 while there is none.
int32_t DeleteCatalogued(const std::string& path);

// Deletes one member from its archive; 0 when done.
using MemberDeletion = int32_t (*)(const std::string& fullName);
void SetMemberDeletion(MemberDeletion deletion);

// Removes every record whose DelFlag is set.
void PruneByDelFlg(FSortListT& list);
// Removes every record that this run's scan did not see (OnDisk false): the catalogue
// then describes exactly the roots searched this time.
void PurgeNotFoundOnDisk(FSortListT& list);
