// Duplicate grouping: the sort orders and the pruning that leaves only groups of duplicates.
#pragma once

#include <vector>

#include "catalog/group/folder_copies.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

// Comparison methods.
inline constexpr int kMethodFileName = 0;
inline constexpr int kMethodFileSize = 1;
inline constexpr int kMethodSignature = 2;

// Three-way compares for FSortListT::Sort.
// File name ignoring case (the 64 characters SameName looks at); ties by path.
int CompareByFileName(const FNodeT& a, const FNodeT& b);
// CmpSize ascending (the content method's size); ties by path.
int CompareBySize(const FNodeT& a, const FNodeT& b);
// DiskSize ascending (the size method's); ties by path.
int CompareByDiskSize(const FNodeT& a, const FNodeT& b);
// CmpSize descending, then signature ascending (signed), then path.
int CompareFinalOrder(const FNodeT& a, const FNodeT& b);

// Equal size and equal signature: what makes two files duplicates by content.
bool SameSizeAndSig(const FNodeT& a, const FNodeT& b);

// Walks the list once and leaves only runs of at least two adjacent records that `same`
// holds for (each compared with the first of its run), with a separator record between
// runs when asked; TotalDupes becomes the number of records that are not the first of
// their run. A single survivor is cleared away.
void Prune(FSortListT& list, SamePredicate same, bool withSeparators);

// Destroys records in the order they lie in memory: after a sort their list order is
// scattered over the heap, and freeing a million records at random costs many times more
// than freeing them from one end of the heap to the other. Empty slots are passed over.
void DestroyInMemoryOrder(std::vector<std::unique_ptr<FNodeT>>& records) noexcept;

// Separators taken out of a list while it is rebuilt, to stand between its groups again:
// a list of a million records would otherwise make and free one per group each time.
class SpareSeparators {
 public:
  void Keep(std::unique_ptr<FNodeT> separator) { spare_.push_back(std::move(separator)); }
  // One kept before, or a new one.
  std::unique_ptr<FNodeT> Take();

 private:
  std::vector<std::unique_ptr<FNodeT>> spare_;
};

// Tidies a grouped list after deletions: empty slots go, a group left with a single record
// leaves the list with it, a separator stands only between two groups, and TotalDupes is
// counted again. Answers the new position of every old slot (-1 for one that went).
std::vector<int> TidyGroups(FSortListT& list);

// Turns the scanned catalogue into the duplicate list. With a catalogue file (mode 1 or 2)
// the records of files this scan did not see are purged first; in mode 2 every missing
// signature is computed and the catalogue file written before anything is pruned.
// Method 0 groups by file name, 1 by size on disk, 2 by compared size and signature (a
// GIF's compared size is 1, its colour set deciding); records whose signature could not
// be computed take no part in grouping by signature.
// `folders`, when given, is told every folder's catalogued files before anything is
// pruned, for the folder copies worked out on the grouped list.
void SortAndPruneUnique(FSortListT& list, int catalogueMode, int method,
                        CataloguedFolders* folders = nullptr);
// The same with the mode and method of Settings.
void SortAndPruneUnique(FSortListT& list, CataloguedFolders* folders = nullptr);
