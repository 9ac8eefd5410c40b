// Reading the files of one size in step: each file's CRC-32 and which of them hold the same bytes, in one read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// How many files of one size are read in step at most where each holds a descriptor while
// the class is read (files read whole in one piece hold one only while read, so any
// number of them within the budget is), and the bytes their pieces side by side may take
// on one thread.
inline constexpr size_t kInStepFiles = 32;
inline constexpr size_t kInStepBudget = size_t{4} << 20;

// Whether `files` files of `size` bytes are read in step within those bounds.
bool FitsInStep(size_t files, int64_t size);

// What became of one file of the class.
struct InStepFile {
  bool isSigned = false;
  int32_t crc = 0;
  int32_t status = 0;  // as SignFileContents leaves LastStatus
  // The position within the class of the first file with the very same bytes (itself
  // when none before it has them); meaningful for signed files only.
  uint32_t label = 0;
};

// Reads the `count` files at `paths` (each of about `size` bytes) piece by piece, all side
// by side: every file is read once, to its end, its CRC-32 taken as SignFileContents takes
// it, and each piece compared with the same piece of the files still equal to it, so
// that when the last piece is in, which files hold the same bytes is known as well. A
// file that cannot be opened or read gets its status and no signature, and takes no part
// in the comparison; `stop` ends the reading of all of them (status 10300). Safe on any
// thread: each reads through a buffer of its own.
void ReadInStep(const std::string* const* paths, size_t count, int64_t size,
                const std::atomic<bool>* stop, InStepFile* files);
