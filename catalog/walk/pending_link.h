// The hidden names a link is made under before it replaces a copy, and their clearing.
//
// A copy is replaced by a link in two steps: a link to the kept copy is made under a fresh
// hidden name in the copy's folder, then renamed over the copy's own name. A run that ends
// in between leaves the hidden name behind, a second name of the kept copy; the next scan
// of that folder hands every such entry to RemovePendingLink, which removes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kPendingLinkPrefix = ".gemellix-lnk.";

// True for a name of that form.
bool IsPendingLinkName(std::string_view entryName);
// A name of that form not yet used in the directory open at `dirFd` (the prefix and 16 hex
// digits: short enough for any folder, whatever the file's own name).
std::string FreshPendingLinkName(int dirFd);

// What RemovePendingLink did with one entry.
enum class LinkLeftover {
  NotPending,  // the name is not of the form: nothing done
  Removed,     // a second name of a file that keeps another: unlinked
  Kept,        // not a regular file, or the file's only name: left alone, nothing lost
  Failed,      // the unlink failed: status says why
};

// Removes the leftover `entryName` of the directory open at `dirFd`. Only a regular file
// with another name (a link count above one) is unlinked: that is what such a name is
// until its rename, and removing it loses no data. Links are never followed.
LinkLeftover RemovePendingLink(int dirFd, const std::string& entryName, int32_t& status);
