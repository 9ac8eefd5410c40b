// The files an overlay's views stand on: a view and its own backing file are one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/overlay_layers.h"

// A file as the scan tells files apart.
struct FileIdentity {
  uint64_t dev = 0;
  uint64_t ino = 0;
};

// Finds, for files met directory by directory, the existing files below an overlay's
// layers that they are views of. The mount table is read at the first question; a walk
// that meets no overlay pays one look at it.
class OverlayViews {
 public:
  OverlayViews() = default;
  // For tests: the overlays of a given table instead of this process's.
  explicit OverlayViews(platform::OverlayMounts mounts) : mounts_(std::move(mounts)) {}

  // Appends to `ids` the identities of the files that the entry `name` of `directory`
  // stands on when that directory lies on an overlay: the entry under the upper layer and
  // under each lower layer, as many as exist (an upper file may hold only the metadata
  // over a lower one's data, so a lower file below a copied-up one is taken too). Nothing
  // for a directory on no overlay, or one that cannot be examined.
  void BackingFilesOf(const std::string& directory, std::string_view name,
                      std::vector<FileIdentity>& ids);

 private:
  std::optional<platform::OverlayMounts> mounts_;
  std::string lastDirectory_;
  bool lastKnown_ = false;
  uint64_t lastDevice_ = 0;    // the last directory's device
  bool lastExamined_ = false;  // its device could be read
};
