// The DOS archive attribute, which only FAT file systems keep.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class ArchiveBit {
  NotKept,  // the file system keeps no such bit (anything but vfat), or the file is gone
  Clear,
  Set,  // changed since the last backup
};

// The archive bit of the regular file `path` names (of any length; links are not followed),
// read from the disk now: FAT_IOCTL_GET_ATTRIBUTES on vfat, NotKept everywhere else. A FAT
// file whose attributes cannot be read counts as Set, so the user is asked rather than not.
// `status` holds the reason when the file could not be opened (NotKept) or read.
ArchiveBit ReadArchiveBit(const std::string& path, int32_t& status);

}  // namespace platform
