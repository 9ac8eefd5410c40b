// Records of files a test wrote, as a scan would make them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

// Appends records of files a test wrote below `folder`, given by name below it and their
// bytes, in that order: fresh, nothing signed.
inline void AppendFileRecords(FSortListT& list, const std::string& folder,
                              const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) {
    std::string path = folder;
    path.append("/").append(name);
    const size_t slash = path.rfind('/');
    list.Append(FNodeT::Make(path.substr(0, slash), path.substr(slash + 1),
                             static_cast<int64_t>(bytes.size()), TimeStamp{}, false, false, -1, 0));
  }
}
