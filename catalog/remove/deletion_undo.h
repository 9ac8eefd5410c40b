// Undo of deletions that went to the trash: what each deletion moved there, the files
// brought back from it, and their records back in their groups of the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"
#include "catalog/remove/deletion.h"

// One file a deletion moved to the trash, with its record as the list had it.
struct TrashedFile {
  FNodeT record;
  std::string trashFolder;  // the trash that took it (holding "files" and "info")
  std::string trashedName;  // its name in that trash's "files"
  size_t group = 0;         // its group among DeletionRecord::keptCopies
};

// One deletion as Undo brings it back.
struct DeletionRecord {
  std::vector<TrashedFile> trashed;
  // For each group the deletion took files from: copies it left of the group (up to
  // kKeptCopies), as the list had them, to find the group again or to make it anew.
  std::vector<std::vector<FNodeT>> keptCopies;
  int permanent = 0;  // files it deleted for good (archive members, or with the trash off)
  bool Empty() const { return trashed.empty() && permanent == 0; }
};

// The copies of a group a deletion remembers: enough to find the group while it is listed,
// without copying a group of thousands of files for each deletion in it.
inline constexpr size_t kKeptCopies = 16;

// Collects a deletion as it goes.
class DeletionRecorder {
 public:
  // After the file at 1-based position n went with `outcome`, its record still in its slot.
  void Note(const FSortListT& list, int n, const DeletionOutcome& outcome);
  // Once every file of the deletion was tried, before the records leave their slots: the
  // copies each touched group keeps, one walk over each such group.
  DeletionRecord Finish(const FSortListT& list);

 private:
  struct Noted {
    int position;  // 0-based
    bool trashed;
  };
  std::vector<Noted> noted_;
  DeletionRecord record_;
};

// A file Undo could not bring back: it stays in the trash.
struct LeftInTrash {
  std::string path;        // where it came from
  std::string trashPath;   // where it lies in the trash
  bool nameTaken = false;  // another file stands at its path now
  int32_t status = 0;
};

// What one press of Undo did.
struct UndoReport {
  enum class Kind { Nothing, Permanent, Restored };
  Kind kind = Kind::Nothing;
  int restored = 0;
  int permanent = 0;  // files of the batch that had been deleted for good
  std::vector<LeftInTrash> left;
  bool earlier = false;  // another deletion is left to undo
};

// The deletions of one list, last first, for Undo.
class DeletionHistory {
 public:
  // A deletion that deleted nothing is not kept.
  void Add(DeletionRecord record);
  // Undoes the last deletion: one that went for good is only dropped (Permanent, nothing
  // changed); otherwise each of its files is renamed from the trash back to its path
  // (never over a file that stands there now: such a file stays in the trash), its info
  // file removed and the restore logged (level 2), and its record goes back into its group
  // of `list`: beside a copy of the group that is still listed, in path order, or, where
  // none is, with the group made anew at the end of the list from the copies still on
  // disk. Groups are tidied and TotalDupes counted again.
  UndoReport UndoLast(FSortListT& list);
  size_t Count() const { return batches_.size(); }

 private:
  std::vector<DeletionRecord> batches_;
};
