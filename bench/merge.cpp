// Benchmark: merging a scan into a loaded catalogue against appending it, and memory per record.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/records/catalogue_file.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "platform/directory.h"
#include "platform/paths.h"

namespace {

// Both the folder count and the file loop in MakeTree depend on this, so changing it alters the
// shape of the tree but not the number of files.
constexpr int kFilesPerDir = 100;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The second field of statm counts resident pages, so it is multiplied by the page size to get
// bytes. If the file cannot be read, the result is 0.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

struct ScannedFile {
  std::string dir;
  platform::DirEntry entry;
};

// A tree of `count` files as a scan meets it: directories and the files in each in a
// shuffled order, as readdir gives them. `tag` makes a second, different tree.
std::vector<ScannedFile> MakeTree(int count, const std::string& tag, std::mt19937& random) {
  // Rounded up so that a partly filled folder still gets its number: 250 files need (250 + 99) /
  // 100 = 3 folders.
  std::vector<int> dirs(static_cast<size_t>((count + kFilesPerDir - 1) / kFilesPerDir));
  for (size_t i = 0; i < dirs.size(); ++i) dirs[i] = static_cast<int>(i);
  std::shuffle(dirs.begin(), dirs.end(), random);
  std::vector<ScannedFile> files;
  files.reserve(static_cast<size_t>(count));
  for (int d : dirs) {
    std::vector<int> names(kFilesPerDir);
    for (int i = 0; i < kFilesPerDir; ++i) names[static_cast<size_t>(i)] = i;
    std::shuffle(names.begin(), names.end(), random);
    const std::string dir =
        "/home/user/projects/area" + std::to_string(d / 100) + "/dir" + std::to_string(d) + tag;
    for (int n : names) {
      // This leaves only the inner loop, which is enough: the folder count was rounded up, so the
      // total can be reached only in the last folder visited.
      if (static_cast<int>(files.size()) == count) break;
      ScannedFile f;
      f.dir = dir;
      f.entry.name = "Document_" + std::to_string(n) + ".txt";
      // Sizes run from 1000 to 50999 and depend on folder and file number, not on `tag`: folder 2,
      // file 5 gives 1000 + 14 + 65 = 1079 in either tree.
      f.entry.size = static_cast<uint64_t>(1000 + (d * 7 + n * 13) % 50000);
      f.entry.mode = 0100644;
      f.entry.mtime = 1'700'000'000 + d * 10 + n;
      files.push_back(std::move(f));
    }
  }
  return files;
}

// A catalogue of the tree as the catalogue file leaves it, in path order.
std::string CatalogueBytes(const std::vector<ScannedFile>& files) {
  FSortListT list;
  for (const auto& f : files) list.Append(FNodeT::FromEntry(f.dir, f.entry, 12345, 0));
  list.Sort([](const FNodeT& a, const FNodeT& b) {
    return platform::CompareForSort(a.FullName, b.FullName);
  });
  return EncodeCatalogue(list);
}

// Making the records and the closing Nth call both happen in here, so the append and merge timings
// carry the same extra work and differ by `merge` and the starting list.
void Scan(FSortListT& list, const std::vector<ScannedFile>& files, bool merge) {
  for (const auto& f : files) list.InsertionSort(FNodeT::FromEntry(f.dir, f.entry, -1, 0), merge);
  list.Nth(0);  // the merged records settle into path order
}

double TimeAppend(const std::vector<ScannedFile>& files) {
  FSortListT list;
  const auto start = std::chrono::steady_clock::now();
  Scan(list, files, false);
  return Seconds(start);
}

// The catalogue is decoded afresh for each call and before the clock starts, so loading it is not
// part of the figure.
double TimeMerge(const std::string& catalogue, const std::vector<ScannedFile>& files) {
  FSortListT list;
  int32_t status = 0;
  DecodeCatalogue(catalogue, list, status);
  const auto start = std::chrono::steady_clock::now();
  Scan(list, files, true);
  return Seconds(start);
}

}  // namespace

int main() {
  const int count = 1'000'000;
  std::mt19937 random(42);
  const std::vector<ScannedFile> tree = MakeTree(count, "", random);
  const std::vector<ScannedFile> other = MakeTree(count, "x", random);
  // The halves cannot share a path, because the second tree's folder names end in "x"; only the
  // first 500 000 files are already in the catalogue.
  std::vector<ScannedFile> half(tree.begin(), tree.begin() + count / 2);
  half.insert(half.end(), other.begin(), other.begin() + count / 2);
  const std::string catalogue = CatalogueBytes(tree);

  const double append = TimeAppend(tree);
  std::printf("append %d scanned files to an empty list: %.3f s\n", count, append);
  const struct {
    const char* what;
    // References spare copying a million entries per case; the vectors must outlive the array.
    const std::vector<ScannedFile>& files;
  } scans[] = {
      {"the same files again", tree},
      {"half the same, half new", half},
      {"all new files", other},
  };
  double worst = 0;
  for (const auto& s : scans) {
    const double merge = TimeMerge(catalogue, s.files);
    worst = std::max(worst, merge / append);
    std::printf("merge %d scanned files (%s) into a loaded catalogue of %d: %.3f s, ratio %.2f\n",
                count, s.what, count, merge, merge / append);
  }
  std::printf("merge/append ratio, worst case: %.2f (target at most 3)\n", worst);

  // Resident memory of a loaded catalogue of a million records, beyond their paths.
  malloc_trim(0);  // what earlier runs freed no longer counts as resident
  // The trees and the encoded catalogue are resident at both readings, so they cancel out in the
  // difference.
  const long before = ResidentBytes();
  long pathBytes = 0;
  {
    FSortListT list;
    int32_t status = 0;
    DecodeCatalogue(catalogue, list, status);
    for (int i = 0; i < list.Count(); ++i)
      pathBytes += static_cast<long>(list.Nth(i)->FullName.size());
    // Read while the list is still alive, since leaving the block destroys it. Only path
    // characters are subtracted: growth of 250 000 000 bytes with 50 000 000 of paths over 1 000
    // 000 records gives 200.0.
    const long after = ResidentBytes();
    std::printf(
        "memory per record beyond its path at %d records: %.1f bytes (target at most 200)\n",
        list.Count(), static_cast<double>(after - before - pathBytes) / list.Count());
  }
  return 0;
}
