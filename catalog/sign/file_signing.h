// Signing one file's contents: the pieces every signature pass shares, worker threads included.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class BusyTicker;
class FNodeT;

// The CRC-32 of a whole file, as FileSignature computes it, stoppable from another thread:
// `stop` (when given) is looked at before every 32 768-byte block and ends the reading as
// Esc does (false, LastStatus 10300). Safe on any thread: each thread reads through a
// buffer of its own.
bool SignFileContents(const std::string& path, BusyTicker* progress, const std::atomic<bool>* stop,
                      int32_t& crc);

// The colour-set signature of a GIF (the whole-file CRC for a file that is not such a GIF);
// false with the reason in LastStatus when the file could not be signed (a locked file:
// false with LastStatus 0).
bool SignGifImage(const std::string& path, const std::atomic<bool>* stop, int32_t& sig);

// Whether a record still needs its file read for a signature: none computed yet, and a
// file to open (not a separator, not an archive member).
bool NeedsReading(const FNodeT& node);

// Reads and signs a record's file without touching the record: true with the signature
// in `sig` when it got one; false when it got none, LastStatus saying why (0 when that is
// no failure: a placeholder GIF, a locked file). Reads nothing but the record.
bool SignRecordFile(const FNodeT& node, BusyTicker* progress, const std::atomic<bool>* stop,
                    int32_t& sig);

// Stores a signature computed by SignRecordFile in the record's field for its kind.
void ApplySignature(FNodeT& node, int32_t sig);
