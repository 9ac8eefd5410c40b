// Reading one directory for the file selection dialog: its subdirectories and the files a mask picks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What one directory holds for the dialog: its subdirectories (".." first, except at the
// root) and the files that match a mask, each sorted ignoring case. Links count as what
// they name. A mask whose extension is EXE ("*.EXE", any case) picks the executable
// files whose names match the rest of it, whatever their names end in: on Linux a
// program is a file that may be run, not a name ending.
struct DirectoryListing {
  std::vector<std::string> directories;
  std::vector<std::string> files;
  static constexpr size_t kMaxDirectories = 20000;
  static constexpr size_t kMaxFiles = 3000;
};
// False with `status` set when the directory cannot be read.
bool ReadDirectoryListing(const std::string& directory, std::string_view mask,
                          DirectoryListing& listing, int32_t& status);
// True when `name` (a file name without directory) matches `mask`; `executable` says
// whether the file may be run.
bool FileMatchesMask(std::string_view name, bool executable, std::string_view mask);

}  // namespace ui
