// Archive members on disk: whether an archive still holds a member as listed, a member's
// contents compared with a file, and deleting a member from its archive.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "catalog/archive/archive_listing.h"
#include "catalog/records/fnode.h"

// The listings of archives, each read the first time it is asked for and then kept while
// the object lives: one check before a deletion asks about many members of one archive.
class ArchiveListings {
 public:
  const ArchiveEntries& Of(const std::string& archivePath);
  // How many archives were listed.
  size_t Listed() const { return read_.size(); }

 private:
  std::map<std::string, ArchiveEntries> read_;
};

// The member's archive is the file it was when listed (same size and last-write time) and
// its listing (taken from `listings`) still shows the member under its name with its
// recorded size and CRC.
bool MemberStillListed(const FNodeT& member, ArchiveListings& listings);

// True when the member's contents, as the unarchiver streams them, are byte for byte the
// contents of the file at `path`; false when either cannot be read.
bool MemberContentsEqual(const FNodeT& member, const std::string& path);

// Deletes a member from its archive with the archiver and delete options of Settings, the
// member named literally (never as a pattern); every line the archiver writes goes to the
// activity log. The archive is kept under a hidden name beside it meanwhile (see
// ArchiveKeeper), and the archiver's work must prove itself: the new listing holds every
// other member with its size and CRC and only the named one is gone. Otherwise the old
// archive is put back (logged with text 467). 0 when done; a non-zero status when no
// runner can be made (reported with text 186), the archive cannot be kept or listed, the
// archiver fails, or its work did not prove itself.
int32_t DeleteArchiveMember(const FNodeT& member);
