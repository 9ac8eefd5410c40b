// Benchmark: the folder copies pass on a grouped list of a million records, against the grouping before it.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "catalog/group/folder_copies.h"
#include "catalog/group/grouping.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A backup disk: folders of 100 files in areas of 100 folders, every folder of the second
// half a copy of one of the first, a tenth of those with one file changed, and a file of
// every twentieth folder of the first half repeated in another folder.
void Fill(FSortListT& list, int count, std::mt19937& random) {
  const int folders = count / 100;
  std::uniform_int_distribution<int> pick(0, folders / 2 - 1);
  std::uniform_int_distribution<int> tenth(0, 9);
  for (int f = 0; f < folders; ++f) {
    const bool copy = f >= folders / 2;
    const int source = copy ? pick(random) : f;
    const bool changed = copy && tenth(random) == 0;
    const std::string dir =
        "/backup/area" + std::to_string(f / 100) + "/copy" + std::to_string(f) + "/src";
    for (int i = 0; i < 100; ++i) {
      int64_t content = static_cast<int64_t>(source) * 100 + i;
      if (changed && i == 0) content = static_cast<int64_t>(count) + f;
      if (!copy && f % 20 == 1 && i == 5) content = static_cast<int64_t>(f - 1) * 100 + 5;
      const int64_t bytes = 1000 + content;
      list.Append(FNodeT::Make(dir, "file" + std::to_string(i) + ".h", bytes, {160000, i}, false,
                               false, static_cast<int32_t>(content * 7), 0));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 1'000'000;
  std::mt19937 random(29);
  for (int round = 0; round < 3; ++round) {
    FSortListT list;
    Fill(list, count, random);
    list.SortByPath();
    CataloguedFolders folders;
    auto start = std::chrono::steady_clock::now();
    SortAndPruneUnique(list, 0, kMethodSignature, &folders);
    const double grouping = Seconds(start);
    start = std::chrono::steady_clock::now();
    const FolderCopies copies = FindFolderCopies(list, folders, {"/backup"});
    const double pass = Seconds(start);
    std::printf(
        "%d records, %d listed: grouping %.3f s, folder pass %.3f s (%.0f%% of it); "
        "%zu copy groups, %zu contained\n",
        count, list.Count(), grouping, pass, 100.0 * pass / grouping, copies.groups.size(),
        copies.contained.size());
  }
  return 0;
}
