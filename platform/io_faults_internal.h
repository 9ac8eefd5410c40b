// The installed test faults, as the file and directory services consult them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/directory.h"

namespace platform::internal {

// Each answers the errno to fail with, or 0.
int OpenFault(const std::string& path);
// Whether a file opened under this path is one the installed faults name.
bool NamedForFaults(const std::string& path);
// For a file that NamedForFaults answered `named` for when it was opened.
int ReadFault(bool named);
// Tells the installed faults' onOpenToRead of a file opened to read its data.
void NoteOpenToRead(const std::string& path);
// Counts bytes read where the installed faults ask for it.
void CountRead(int64_t bytes);
// Counts the rename it answers for (see IoFaults::renamesBeforeFault).
int RenameFault();
int RemoveFault();
int DirOpenFault(const std::string& path);
int EntryStatFault(const std::string& path);
// The user ReplaceOwnFile is to judge as, or -1.
int64_t PretendedUid();
bool CreateOwnFileFault();
int RestoreTimesFault();
// How many of `count` bytes a write may still put out before the injected failure
// (count when no write fault is installed); books them as written.
size_t WriteAllowance(size_t count, int& failErrno);

void FillFromStat(const struct stat& st, DirEntry& entry);

}  // namespace platform::internal
