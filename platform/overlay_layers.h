// The layers of overlay mounts, and the files a view of an overlay may stand on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace platform {

// The folders an overlay is made of, as its options name them (escapes undone).
struct OverlayLayers {
  std::string upper;                // empty for an overlay without one (read-only)
  std::vector<std::string> lowers;  // topmost first, data-only layers last
};

// The layers named by an overlay's own options (the mountinfo super options): upperdir=,
// and lowerdir= split at its unescaped ':' (also lowerdir+= and datadir+=, one folder
// each). Both forms the kernel shows a ':' of a folder's name in are read: "\:" (a
// backslash escape, the backslash itself shown as \134) and \072.
OverlayLayers ParseOverlayLayers(std::string_view superOptions);

// The overlay mounts of a mount table.
class OverlayMounts {
 public:
  OverlayMounts() = default;
  explicit OverlayMounts(const std::vector<MountInfoEntry>& table);
  // The overlays of this process's mount table.
  static OverlayMounts OfThisProcess();

  bool Empty() const { return mounts_.empty(); }

  // The paths of the files that the entry `name` of `directory` may stand on, when that
  // directory (whose own device is `directoryDevice`: an overlay's folders show the
  // overlay's device, its files may not) lies on one of these overlays: the entry's path
  // below the overlay's root, under the upper layer first, then under each lower layer in
  // order. Empty when the directory is on none of them. A layer named by a relative path
  // (the mounter's own folder, unknown here) is left out.
  std::vector<std::string> BackingPaths(const std::string& directory, uint64_t directoryDevice,
                                        std::string_view name) const;

 private:
  struct Mount {
    uint64_t device;
    std::string root;
    std::string mountPoint;
    std::vector<std::string> layers;  // upper first, then the lowers
  };
  std::vector<Mount> mounts_;
};

}  // namespace platform
