// The byte check of content groups: each group split into its classes of byte-identical files.
#pragma once

#include "catalog/records/fsort_list.h"
#include "catalog/seams/skipped_files.h"

class ByteTwins;

// Splits every group of a grouped catalogue into its classes of byte-identical files and
// drops classes of one; a file that cannot be opened or read is noted in `skipped` and
// dropped.
// Archive members, which cannot be read here, join the class whose first file has the
// bytes the unarchiver streams for them. The files are read on `threads` threads, except
// where `twins` (when given) already tell: a group whose plain files were all read in
// one step by the signature pass is split by what that read found, without a second one.
void KeepByteIdenticalGroups(FSortListT& catalogue, SkippedFiles& skipped, unsigned threads,
                             ByteTwins* twins = nullptr);
