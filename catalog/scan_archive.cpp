// ListArchive: the archive step of the scan; for now a ZIP archive is catalogued as a plain file.
#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/scan.h"

bool ListArchive(TScanRun& run, const platform::DirEntry& entry, const std::string& directory) {
  // The archive file itself always gets its record. Its members join it once the
  // archiver's listing is read.
  std::unique_ptr<FNodeT> node = FNodeT::FromEntry(directory, entry, -1, 0);
  if (!node) return false;
  run.Catalogue().InsertionSort(std::move(node), run.Merge());
  return true;
}
