// Replacing a duplicate by a hard link to a copy that stays, or by that copy's shared
// blocks, once the same proof as a deletion's shows the two are still byte-identical.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"

// What replaces the duplicate.
enum class LinkKind : int {
  HardLink = 0,      // its name becomes another name of the kept copy
  SharedBlocks = 1,  // it keeps its name, inode and metadata; its blocks become the kept copy's
};

// Why a duplicate was left as it was (or, for NotLinked, what its name shows now).
enum class LinkRefusal : int {
  None = 0,         // replaced
  NotCopies = 1,    // the list was grouped by names or sizes: its files are not copies
  Member = 2,       // an archive member, or a kept copy that is one: no file of its own
  NoKeptCopy = 3,   // no copy of its group stays on its file system
  Changed = 4,      // its size or stamp differs from its record, or it is no regular file
  KeptChanged = 5,  // the kept copy changed, is gone, or is no longer a regular file
  SameFile = 6,     // the kept copy is this very file, reached under another name
  NoMatch = 7,      // the bytes differ now
  Unsupported = 8,  // its file system cannot share blocks
  Failed = 9,       // a system call failed: the outcome's status says why
  NotLinked = 10,   // renamed, but its name then showed another file than the kept copy
};

// What became of one duplicate.
struct LinkOutcome {
  LinkRefusal refused = LinkRefusal::None;
  int32_t status = 0;    // the status of a failure, else 0
  std::string keptPath;  // the kept copy it was measured against, when one was found
  bool Done() const { return refused == LinkRefusal::None; }
};

// The catalogue text that begins the report of a file left as it was (its name follows).
int32_t LinkRefusalMsg(LinkRefusal refusal);

// The copy that stays for the record at 1-based position n of a grouped list: the first
// other member of its group that is not `chosen` (by 0-based position; an empty vector
// chooses only n), not deleted (DelFlag), no archive member, and a regular file on the same
// file system as n's file now. -1 when there is none.
int KeptCopyFor(const FSortListT& list, int n, const std::vector<bool>& chosen);

// True when the file of the record at 1-based position n and the kept copy at 0-based
// position `kept` have a different owner, group or permission mode on disk now: a hard
// link would show the kept copy's.
bool MetadataDiffers(const FSortListT& list, int n, int kept);

// Replaces the file of the record at 1-based position n by the kept copy at 0-based
// position `kept` (see KeptCopyFor), in a list grouped by `method`. First the proof: the
// method compares contents, the file is unchanged since the search, the kept copy is
// unchanged, another inode, and byte-identical to it now.
// HardLink: a link to the kept copy is made under a fresh hidden name in the file's folder
// (linkat through the kept copy's folder descriptor, no link followed), shown to be the
// kept copy's inode, then renamed over the file's name, which is checked to be the kept
// copy's inode afterwards. A crash leaves the old file or the link, never neither; a
// hidden name left behind is removed by the next scan of its folder.
// SharedBlocks: the kernel's deduplication, which compares the bytes itself, makes the
// file's blocks the kept copy's; the file keeps its name, inode, owner, mode and times.
// Any refusal before the replacement leaves the file exactly as it was.
LinkOutcome ReplaceByKeptCopy(const FSortListT& list, int n, int kept, int method, LinkKind kind);

// The kernel's step of SharedBlocks, with no proof before it: the open file `fileFd` takes
// the blocks of the open file `keptFd` over their first `size` bytes wherever the kernel
// finds the two ranges equal. NoMatch where it finds them different, Unsupported where the
// file system cannot share blocks.
LinkRefusal ShareBlocks(int fileFd, int keptFd, uint64_t size, int32_t& status);

// A test seam: called once the link stands under its hidden name, before the rename, with
// the hidden name's path (reached through a descriptor). False stops there as a crash
// would: the hidden name stays and the outcome is Failed. nullptr removes it.
using LinkedHook = bool (*)(const std::string& hiddenPath);
void SetLinkedHook(LinkedHook hook);
