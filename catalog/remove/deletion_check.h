// The last look at the disk before a duplicate is deleted: the file must still be the one
// its record describes, and another copy of its group must survive it.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/records/fsort_list.h"
#include "msg/msg_numbers.h"

// Why a file is kept instead of deleted.
enum class KeepReason : int {
  None = 0,         // the deletion may go ahead
  Changed = 1,      // its size or stamp on disk differs from its record, or it is gone
  NoOtherCopy = 2,  // no other member of its group is still on disk
  NoMatch = 3,      // the other members on disk are no longer equal to it
  SameFile = 4,     // the only other copy left is this very file, reached another way
  OnlyColours = 5,  // a GIF whose surviving copies share its colours but not its bytes
  NoTrash = 6,      // deletions go to the trash, and no trash folder could take it
  Unproven = 7,     // no other copy could be shown to be another file than this one
};

// What a GIF needs of another member of a signature group to count as its surviving copy.
enum class PictureMatch : int {
  SameBytes = 0,    // the same bytes: what a deletion asks for unless the user agreed
  SameColours = 1,  // the same set of colours, as the grouping compared them
};

// The catalogue text that begins the report of a kept file (the file name follows); the
// report's title is kMsgFilesKept.
int32_t KeepReasonMsg(KeepReason reason);

// The copy a check compares the file with: every other member of its group (found by
// walking to the group's separators), or, given as its 0-based position, one member of the
// group that a marked deletion keeps, which spares a batch a walk over a large group for
// each of its files. A check of one copy that finds no survivor says only that this copy
// is none: the caller then checks the whole group.
inline constexpr int kWholeGroup = -1;

// Checks the record at 1-based position n of a grouped list (groups divided by separator
// records) just before its file is deleted. Another member counts as a surviving copy
// when its DelFlag is clear (the caller sets DelFlag on each file it has deleted), its
// file is on disk as a different file, and it is equal to this one by the group's own
// test, computed afresh from the disk: the same name for method 0, the same size for
// method 1, and for method 2 byte-identical contents. Two GIFs of a method-2 group are
// grouped by their colours only: with PictureMatch::SameBytes one needs a byte-identical
// copy, and a GIF whose survivors only share its colours answers OnlyColours (the caller
// may ask the user and check again with PictureMatch::SameColours, which accepts them).
// Archive members, which cannot be read in place, are compared by the recorded CRC
// against a fresh CRC of a plain file, and count as on disk while their archive is.
KeepReason CheckBeforeDeletion(const FSortListT& list, int n, int method,
                               PictureMatch match = PictureMatch::SameBytes,
                               int copy = kWholeGroup);

// The same check once the file has been parked for its deletion: it is now the entry
// `parkedName` of the directory open at `holderFd`. Besides the test above, each other copy
// must show itself to be another file: the parked file's last-write time is moved for a
// moment, and a copy whose time moves with it is this file seen through another mount
// (an overlay layer, a bind mount), which no device-and-inode test can tell. The parked
// file's times are put back before the answer; where that fails, `timesStatus` (when
// given) takes the status of the failure. Where the probe cannot be made (only the owner
// or root may set the time), a copy on another device is no proof while either file
// system may show another's files (platform::FileSystemMayAlias): a file whose every
// other copy is of that kind is kept as Unproven.
KeepReason CheckAfterParking(const FSortListT& list, int n, int method, int holderFd,
                             const std::string& parkedName,
                             PictureMatch match = PictureMatch::SameBytes, int copy = kWholeGroup,
                             int32_t* timesStatus = nullptr);

// How the file of the record at 1-based position n compares byte for byte with the other
// members of its group that are on disk as other files (archive members left out).
struct GroupContents {
  int others = 0;     // the other members compared
  int identical = 0;  // how many of them have the same bytes
};
GroupContents CompareWithGroup(const FSortListT& list, int n);

// The path of entry `name` of the directory open at `dirFd`, for calls that take paths:
// short, whatever the length of the directory's own path.
std::string PathThroughDescriptor(int dirFd, const std::string& name);

// True when the two files have the same size and the same bytes; false when either
// cannot be read.
bool SameContents(const std::string& pathA, const std::string& pathB);
