// The folder that holds a file, opened through directory descriptors whatever the path's length.
#pragma once

#include <cstdint>
#include <string>

#include "platform/path_at.h"

namespace platform {

// Opens the folder holding `path` and gives the file's name in it, ready for the *at calls.
// Within the first PATH_MAX bytes the path is resolved as the system resolves any path
// (links followed, as for a root the user chose); beyond them every component is taken
// through its parent's descriptor and no link is followed. False with `status` set.
bool OpenFolderOf(const std::string& path, UniqueFd& folder, std::string& leaf, int32_t& status);

}  // namespace platform
