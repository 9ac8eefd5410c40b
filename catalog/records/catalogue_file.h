// The catalogue file: the stored catalogue with its signatures, read at the start of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/records/fsort_list.h"

// Type codes of the stored records: 1000 with 32-bit sizes, 1001 with 64-bit sizes for
// records whose sizes do not fit a signed 32-bit number.
inline constexpr uint16_t kRecordType = 1000;
inline constexpr uint16_t kWideRecordType = 1001;
// The longest path a record can store (its length is one byte); longer ones are left out.
inline constexpr size_t kLongestStoredPath = 255;

// Status codes of the catalogue stream.
namespace stream_status {
constexpr int32_t kNoMemory = 8;               // no memory for the stream's buffer
constexpr int32_t kIoBase = 10000;             // plus the system's code: reading or writing failed
constexpr int32_t kReadPastEnd = 10100;        // the file ended before its end marker
constexpr int32_t kUnknownType = 11101;        // a type code that is not registered
constexpr int32_t kBadRecord = 11102;          // a record could not be built from its bytes
constexpr int32_t kUnregisteredWrite = 18010;  // writing an object of no registered type
}  // namespace stream_status

// The bytes of a catalogue file for the list as it stands: every record whose path fits
// and reads back as the same record (no plain file whose path would be read as a member's
// name, no member whose archive's path holds ">>"), in list order, then the end marker
// 00 00 FF FF.
std::string EncodeCatalogue(const FSortListT& list);
// Appends the records of catalogue file bytes to the list (OnDisk false). False with the
// stream status in `status` when the bytes are not a complete catalogue; the records
// read up to then are still appended.
bool DecodeCatalogue(std::string_view bytes, FSortListT& list, int32_t& status);

// Packs the list, sorts it by path and writes it in the catalogue file of that name;
// the old file is replaced only once the new one is complete. In any mode but 2 nothing
// happens. Failures are reported and left in LastStatus; the run goes on.
void StoreStream(FSortListT& list, int mode, const std::string& fileName);
void StoreStream(FSortListT& list);  // mode and name from Settings

// Reads the catalogue file into the (empty) list, in path order. Mode 0: true at once
// without reading. A file that cannot be opened: false, nothing reported. A damaged file
// is reported, the list left empty, the stream status left in LastStatus, and the answer
// is false.
bool LoadStream(FSortListT& list, int mode, const std::string& fileName);
bool LoadStream(FSortListT& list);  // mode and name from Settings
