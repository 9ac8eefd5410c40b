// Deletion rules: the safety questions and deleting a catalogued file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"
#include "catalog/records/list_pruning.h"
#include "catalog/remove/deletion_check.h"
#include "platform/fat_attributes.h"

// The safety questions before the record at 1-based position n is deleted: one for a
// file whose archive attribute is set (when askArchive), then one for a read-only file
// (when askReadOnly). True when no question was needed or every one was answered Yes.
// The archive attribute is read from the disk just before its question would be asked,
// where the file system keeps one (vfat), and the record takes the value read; elsewhere,
// and for archive members, the recorded attributes decide.
bool FileIsDeletable(FSortListT& list, int n, bool askArchive, bool askReadOnly);
// The same with AskArchiveBit and AskReadOnly of Settings.
bool FileIsDeletable(FSortListT& list, int n);

// A test seam: what reads a file's archive bit for FileIsDeletable (platform::ReadArchiveBit
// unless replaced; nullptr puts that back).
using ArchiveBitReader = platform::ArchiveBit (*)(const std::string& path, int32_t& status);
void SetArchiveBitReader(ArchiveBitReader reader);

// Deletes the file a record names; 0 when it is gone, else the status of the failure. An
// archive member is never handed to the file system: it is deleted from its archive
// (DeleteArchiveMember, or the deletion installed by SetMemberDeletion). A plain file's
// name may hold ">>" like any other character.
int32_t DeleteCatalogued(const FNodeT& node);

// What became of one duplicate the user chose to delete.
struct DeletionOutcome {
  KeepReason kept = KeepReason::None;  // why it was kept, when it was
  int32_t status = 0;                  // the status of a failure, else 0
  int32_t keptStatus = 0;   // what the trash answered when it could not take the file (NoTrash)
  int32_t timesStatus = 0;  // why the times the check moved could not be put back, else 0
  // A file kept, or not unlinked, that could not go back under its own name: why, and
  // where it stays (its folder's path, '/' and ParkedFile::PathInFolder), for the user to
  // find; the next search of its folder puts it back.
  int32_t unparkStatus = 0;
  std::string hiddenPath;
  // A file the trash took: the trash (its folder holding "files" and "info") and the
  // file's name there; both empty for a file deleted for good.
  std::string trashFolder;
  std::string trashedName;
  bool Deleted() const { return kept == KeepReason::None && status == 0; }
};

// Deletes the file of the record at 1-based position n of a grouped list once the
// deletion has proved that another copy survives it: the file is checked
// (CheckBeforeDeletion), parked under a hidden name in its own folder (an atomic rename
// that follows no link), checked again where it now lies (CheckAfterParking), and only
// then unlinked; a failed second check, a failed unlink or a trash that cannot take it
// renames it back (where even that fails, the outcome says where the file stays). A path
// of any length is reached through directory descriptors. An archive member goes to
// DeleteCatalogued after the first check. `match` says what a GIF's surviving copy must share with it (see
// CheckBeforeDeletion): only the user's word lets a picture go for its colours alone.
//
// `copy` (see kWholeGroup) names the member a marked deletion keeps of the group: both
// checks then look at that copy alone, and only where it does not prove the deletion at
// the whole group, so that the proof costs the same in a group of two files as in one of
// thousands.
DeletionOutcome DeleteDuplicate(FSortListT& list, int n, int method,
                                PictureMatch match = PictureMatch::SameBytes,
                                int copy = kWholeGroup);

// A deletion of many files of a grouped list, as the user marked them: which copy of each
// group every check looks at first, and the progress reported on the way.
class DeletionBatch {
 public:
  // `items`: the 1-based positions of the files to delete. Each group's first member that
  // is not among them is the copy its files are checked against; a group marked whole
  // is checked against its last member, which the deletion reaches last. One pass over
  // the list.
  DeletionBatch(const FSortListT& list, const std::vector<int>& items);

  // The copy to give DeleteDuplicate for the file at 1-based position n (kWholeGroup for
  // that copy itself).
  int CopyFor(int n) const;
  // Before each file, at 1-based position n: the busy window is ticked and the progress
  // line (when it is on) shows the count and the file. False when the user asked to stop:
  // the files still to come are left alone. A stop ends the deletion, not the run, so
  // LastStatus is left as it was.
  bool Next(const FSortListT& list, int n);
  int Started() const { return started_; }
  int Total() const { return total_; }

 private:
  std::vector<int> copies_;  // by 0-based position: the copy of its group
  int total_ = 0;
  int started_ = 0;
};

// With this on, a deleted file goes to the trash of its own file system (with its info
// file) instead of being unlinked; a file no trash folder can take is kept (NoTrash).
void SetDeletesToTrash(bool on);
bool DeletesToTrash();

// A test seam: called once the file is parked, before the second check, with the path of
// its hidden name (reached through a descriptor). nullptr removes it.
using ParkedHook = void (*)(const std::string& parkedPath);
void SetParkedHook(ParkedHook hook);

// A test seam: deletes one member from its archive; 0 when done. nullptr puts the
// archiver back.
using MemberDeletion = int32_t (*)(const FNodeT& member);
void SetMemberDeletion(MemberDeletion deletion);
