// Archive members on disk: whether an archive still holds a member as listed, a member's
// contents compared with a file, and deleting a member from its archive.
#pragma once

#include <cstdint>
#include <string>

#include "catalog/fnode.h"

// The member's archive is the file it was when listed (same size and last-write time) and
// its listing still shows the member under its name with its recorded size and CRC.
bool MemberStillListed(const FNodeT& member);

// True when the member's contents, as the unarchiver streams them, are byte for byte the
// contents of the file at `path`; false when either cannot be read.
bool MemberContentsEqual(const FNodeT& member, const std::string& path);

// Deletes a member from its archive with the archiver and delete options of Settings, the
// member named literally (never as a pattern); every line the archiver writes goes to the
// activity log. 0 when done; a non-zero status when no runner can be made (reported with
// text 186), when the archiver fails, or when the archive still lists the member after it.
int32_t DeleteArchiveMember(const FNodeT& member);
