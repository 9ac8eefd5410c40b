// Directory listings for the file selection dialog: entries by kind, the mask, the order.
#include "ui/screens/directory_listing.h"

#include <algorithm>

#include "catalog/walk/mask_list.h"
#include "platform/directory.h"
#include "platform/paths.h"

namespace ui {
namespace {

// Octal: the execute bits of owner, group and others, any one of which is enough. Mode 0744
// passes, 0644 does not.
constexpr uint32_t kAnyExecuteBit = 0111;

// A mask ending in ".EXE" (any case): the part before it, else none.
bool ProgramMask(std::string_view mask, std::string_view& namePart) {
  constexpr std::string_view kExe = ".EXE";
  // ".EXE" alone has no name part, so it is matched as an ordinary mask.
  if (mask.size() <= kExe.size()) return false;
  const std::string_view tail = mask.substr(mask.size() - kExe.size());
  if (platform::CompareIgnoringCase(tail, kExe) != 0) return false;
  // "*.EXE" leaves "*". The result is a view into the caller's mask and lives no longer than that
  // text.
  namePart = mask.substr(0, mask.size() - kExe.size());
  return true;
}

bool MatchesOne(std::string_view name, std::string_view mask) {
  TMaskList masks = TMaskList::ForScan();
  // A mask the list refuses matches nothing.
  return masks.AddMask(mask) && masks.MatchesMasks(name);
}

void SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return platform::CompareForSort(a, b) < 0;
  });
}

}  // namespace

bool FileMatchesMask(std::string_view name, bool executable, std::string_view mask) {
  std::string_view namePart;
  // With "*.EXE" an executable "backup" is picked, while "setup.exe" without an execute bit is
  // not.
  if (ProgramMask(mask, namePart)) return executable && MatchesOne(name, namePart);
  return MatchesOne(name, mask);
}

bool ReadDirectoryListing(const std::string& directory, std::string_view mask,
                          DirectoryListing& listing, int32_t& status) {
  listing = DirectoryListing{};
  platform::DirReader reader;
  if (!reader.Open(directory)) {
    status = reader.Status();
    return false;
  }
  const std::string prefix = platform::AddTrailingSeparator(directory);
  platform::DirEntry entry;
  while (reader.Next(entry)) {
    platform::EntryType type = entry.type;
    uint32_t mode = entry.mode;
    // A link is judged by its target's type and mode but listed under its own name.
    if (type == platform::EntryType::Symlink) {
      platform::DirEntry target;
      int32_t ignored = 0;
      if (!platform::StatTarget(prefix + entry.name, target, ignored)) continue;  // dangling
      type = target.type;
      mode = target.mode;
    }
    if (type == platform::EntryType::Directory) {
      // The limit applies in reading order, before sorting, so the entries dropped are the last
      // ones read and not the last by name. The mask is not applied to directories.
      if (listing.directories.size() < DirectoryListing::kMaxDirectories)
        listing.directories.push_back(entry.name);
    } else if (type == platform::EntryType::Regular &&
               listing.files.size() < DirectoryListing::kMaxFiles &&
               FileMatchesMask(entry.name, (mode & kAnyExecuteBit) != 0, mask)) {
      listing.files.push_back(entry.name);
    }
  }
  // Next() ends the loop on an error too, so the status is checked here. On failure the listing
  // may hold part of the entries, unsorted.
  if (reader.Status() != 0) {
    status = reader.Status();
    return false;
  }
  SortNames(listing.directories);
  SortNames(listing.files);
  // Added after sorting so that it stays first, and on top of the directory limit.
  if (platform::FullPath(directory) != "/")
    listing.directories.insert(listing.directories.begin(), "..");
  status = 0;
  return true;
}

}  // namespace ui
