// Telling unique files apart by a first and a last block, before any is read whole.
#pragma once

#include <cstdint>
#include <vector>

#include "catalog/sign/signing_pass.h"

class FSortListT;

// Files of at least this size are sampled before they are read whole.
inline constexpr int64_t kSampledFileSize = int64_t{64} << 10;
// The bytes read at each end of a sampled file.
inline constexpr int64_t kSampleBlock = 4096;

// Which records of `list` (by position) cannot have a duplicate: of a size larger than
// kSampledFileSize whose every record still needs reading (none signed before, none a GIF,
// no archive member), each file's first and last kSampleBlock bytes are read, and a file whose two blocks are those of no other file of its size
// holds bytes no other file of that size holds. A file that cannot be read so is not
// judged here (the signature pass meets it as ever). The blocks are read as `plan` has
// it: each lane on its own threads, all at once. Stops early, judging nothing more, when
// the user presses Esc.
std::vector<bool> UnmatchableBySampling(const FSortListT& list, const SigningPlan& plan);
