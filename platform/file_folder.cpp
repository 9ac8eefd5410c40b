// Opening the folder of a file of any path length.
#include "platform/file_folder.h"

#include <limits.h>

namespace platform {

bool OpenFolderOf(const std::string& path, UniqueFd& folder, std::string& leaf, int32_t& status) {
  size_t followed = path.size();
  if (followed >= PATH_MAX) {
    const size_t slash = path.rfind('/', PATH_MAX - 2);
    followed = slash == std::string::npos ? 0 : slash + 1;
  }
  return OpenParentDirectory(path, folder, leaf, status, followed);
}

}  // namespace platform
