// The user's trash, laid out as desktop file managers share it (freedesktop.org): the trash
// folder of a file's own file system, its info file, and the move of a file into it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/path_at.h"

namespace platform {

// A trash folder opened for one file system: its "files" and "info" folders.
class TrashFolder {
 public:
  // The trash for a file at `path` (absolute) whose folder is open at `dirFd`: the home
  // trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) when it lies on the
  // file's file system, else $top/.Trash/$uid (where $top/.Trash is a real folder with the
  // sticky bit) or $top/.Trash-$uid, $top being the topmost folder of that file system
  // above the file. Folders are created with mode 0700, as file managers make them; none is
  // ever reached through a symbolic link. False with `status` set when none can be used.
  bool OpenFor(int dirFd, const std::string& path, int32_t& status);

  // Puts the file: writes the info file under a free name taken from the file name first
  // (created exclusively, so no other trashing takes the same name), then calls
  // `move(filesFd, name, status)`, which must rename the file there without replacing
  // anything and answer false with `nameTaken` when that name is taken after all. When the
  // move fails, the info file goes again. False with `status` set: the file is where it was.
  using MoveFn =
      std::function<bool(int filesFd, const std::string& name, int32_t& status, bool& nameTaken)>;
  bool Put(const std::string& path, const MoveFn& move, int32_t& status);

  // The folder holding "files" and "info", for reports and tests.
  const std::string& Location() const { return location_; }
  // The name the last Put gave the file in "files" (its info file adds ".trashinfo").
  const std::string& PlacedName() const { return placed_; }

 private:
  UniqueFd files_;
  UniqueFd info_;
  std::string location_;
  std::string top_;  // the file system's top folder for a top-folder trash; empty for home
  std::string placed_;
};

// Brings a file back from the trash at `location` (as Location gave it), where it lies
// as `name`, to `path` (absolute): renamed there without ever replacing what stands at
// the path now (then false with `nameTaken`, the file left in the trash), then its info
// file removed. A failure to remove the info file changes nothing for the file restored.
// False with `status` set when the file stays in the trash.
bool RestoreFromTrash(const std::string& location, const std::string& name, const std::string& path,
                      bool& nameTaken, int32_t& status);

// The path as the info file's Path key writes it: every byte but the unreserved ones
// (letters, digits, "-_.~") and '/' as %XX.
std::string EscapeTrashPath(const std::string& path);
// The info file's text for a path (as the Path key holds it) deleted at local time `when`.
std::string TrashInfoText(const std::string& escapedPath, const std::tm& when);

}  // namespace platform
