// Benchmark: the signature pass over every file of a tree, at several thread counts (warm cache).
// Usage: bench_signing <folder> [rounds [threads...]]. Each thread count (1 2 4 8 unless
// given) runs `rounds` times; the best is shown.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/signature.h"
#include "msg/status.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FileAt {
  std::string directory;
  std::string name;
  int64_t size;
};

std::vector<FileAt> ListTree(const std::string& root) {
  std::vector<FileAt> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files.push_back({entry.path().parent_path().string(), entry.path().filename().string(),
                     static_cast<int64_t>(entry.file_size())});
  }
  return files;
}

// Seconds the pass takes over fresh records of the files, and how many it signed.
double TimePass(const std::vector<FileAt>& files, int& signedCount) {
  FSortListT list;
  for (const FileAt& f : files) {
    list.Append(FNodeT::Make(f.directory, f.name, f.size, TimeStamp{}, false, false, -1, 0));
  }
  list.SortByPath();
  const auto start = Clock::now();
  GetCRCsForAllMembers(list);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  signedCount = 0;
  for (int i = 0; i < list.Count(); ++i) signedCount += list.Nth(i)->HasSignature() ? 1 : 0;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [rounds [threads...]]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::vector<FileAt> files = ListTree(argv[1]);
  std::printf("%zu files\n", files.size());
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 2, 4, 8};
  double single = 0;
  for (int threads : counts) {
    setenv("GEMELLIX_THREADS", std::to_string(threads).c_str(), 1);
    double best = 1e30;
    int signedCount = 0;
    for (int r = 0; r < rounds; ++r) {
      LastStatus = 0;
      best = std::min(best, TimePass(files, signedCount));
    }
    if (single == 0) single = best;
    std::printf("%d thread(s): %.3f s, %.2f us/file, %.2fx the first, %d signed\n", threads, best,
                best * 1e6 / static_cast<double>(files.size()), single / best, signedCount);
  }
  return 0;
}
