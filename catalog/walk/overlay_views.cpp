// The files an overlay's views stand on: a view and its own backing file are one file.
#include "catalog/walk/overlay_views.h"

#include "platform/directory.h"

void OverlayViews::BackingFilesOf(const std::string& directory, std::string_view name,
                                  std::vector<FileIdentity>& ids) {
  if (!mounts_) mounts_ = platform::OverlayMounts::OfThisProcess();
  if (mounts_->Empty()) return;
  if (!lastKnown_ || directory != lastDirectory_) {
    // The directory's own device says which overlay it is on: the files of an overlay
    // whose layers lie on several file systems show devices of their own.
    lastDirectory_ = directory;
    lastKnown_ = true;
    platform::DirEntry entry;
    int32_t status = 0;
    lastExamined_ = platform::StatPath(directory, entry, status) &&
                    entry.type == platform::EntryType::Directory;
    lastDevice_ = entry.dev;
  }
  if (!lastExamined_) return;
  for (const std::string& path : mounts_->BackingPaths(directory, lastDevice_, name)) {
    platform::DirEntry entry;
    int32_t status = 0;
    if (platform::StatPath(path, entry, status) && entry.type == platform::EntryType::Regular)
      ids.push_back(FileIdentity{entry.dev, entry.ino});
  }
}
