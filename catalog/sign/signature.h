// Content signatures: the CRC-32 of a file, the colour-set signature of a GIF, and filling them in.
#pragma once

#include <cstdint>
#include <string>

class BusyTicker;
class FNodeT;
class FSortListT;
class ReadErrorMemory;

// The signature value of a record whose signature has not been computed.
constexpr int32_t kNoSignature = -1;

// CRC-32 of the whole file as ZIP computes it (0 for an empty file or an empty path).
// Ticks `progress` (when given) once per 32 768 bytes. A file that cannot be opened or
// read gives -1 with the reason in LastStatus; a file locked by another process (status
// 32) gives -1 with LastStatus cleared; a read stopped by the user gives -1 with
// LastStatus 10300.
int32_t FileCRC(BusyTicker* progress, const std::string& path);
// The same, telling a file whose CRC happens to be 0xFFFFFFFF (-1) from one that could not
// be signed: true with the CRC in `crc`, false (LastStatus as above) when there is none.
bool FileSignature(BusyTicker* progress, const std::string& path, int32_t& crc);

// The signature of a GIF image by the set of colours of its first image's colour table;
// files that are not such GIFs get FileCRC of the whole file.
int32_t GIFSignature(const std::string& path);

// Computes the record's signature if it has none yet (HasImageSig for GIFs, HasCrc otherwise),
// showing the record on the progress line when that setting is on. True when nothing
// went wrong (LastStatus is 0).
bool EnsureSig(FNodeT& node);

// EnsureSig for every record of the list; on a failure the user chooses to go on, to skip
// the rest of that record's folder tree or drive, to skip every later unreadable file, or
// to stop. The answers are kept in `memory` for the run's later passes.
void GetCRCsForAllMembers(FSortListT& list, ReadErrorMemory& memory);
// The same with answers kept for this pass alone, skipping by drive.
void GetCRCsForAllMembers(FSortListT& list);
