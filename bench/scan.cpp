// Benchmark: the directory scan against a bare readdir + fstatat walk of the same generated tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/mask_list.h"
#include "catalog/scan.h"
#include "config/settings.h"
#include "platform/directory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTopDirs = 10;
constexpr int kSubDirs = 20;
constexpr int kFilesPerDir = 1000;  // 10 x 20 x 1000 = 200 000 files

void MakeTree(const fs::path& root) {
  for (int t = 0; t < kTopDirs; ++t) {
    for (int s = 0; s < kSubDirs; ++s) {
      const fs::path dir = root / ("top" + std::to_string(t)) / ("sub" + std::to_string(s));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDir; ++f) {
        const std::string name = (dir / ("file-" + std::to_string(f) + ".dat")).string();
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
          const std::string body(static_cast<size_t>(f % 7), 'x');
          if (!body.empty() && write(fd, body.data(), body.size()) < 0) std::perror("write");
          close(fd);
        }
      }
    }
  }
}

// The bare walk: every entry examined with fstatat, links not followed, directories
// entered; it finds the same files and sizes as the scan and keeps nothing.
void BareWalk(const std::string& path, uint64_t& files, uint64_t& bytes) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      BareWalk(path + "/" + e->d_name, files, bytes);
    } else if (S_ISREG(st.st_mode)) {
      ++files;
      bytes += static_cast<uint64_t>(st.st_size);
    }
  }
  closedir(dir);
}

// The bare walk through the platform's directory reader, making a record of every regular
// file and appending it: what any scan must spend, to tell it from the scan's own work.
void RecordsOnlyWalk(const std::string& path, FSortListT& catalogue) {
  platform::DirReader reader;
  if (!reader.Open(path)) return;
  platform::DirEntry entry;
  while (reader.Next(entry)) {
    if (entry.name[0] == '.') continue;
    if (entry.type == platform::EntryType::Directory) {
      RecordsOnlyWalk(path + "/" + entry.name, catalogue);
    } else if (entry.type == platform::EntryType::Regular) {
      catalogue.Append(FNodeT::FromEntry(path, entry, -1, 0));
    }
  }
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One contender alone, many rounds, so a profiler sees nothing else.
int RunAlone(const std::string& root, const std::string& which, int rounds) {
  const TMaskList masks = MasksFromSettings(Settings);
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    uint64_t files = 0, bytes = 0;
    auto catalogue = std::make_unique<FSortListT>();
    const auto start = Clock::now();
    if (which == "bare") {
      BareWalk(root, files, bytes);
    } else if (which == "scan") {
      TScanRun run(*catalogue, masks, false);
      Scan(run, root);
    } else {
      RecordsOnlyWalk(root, *catalogue);
    }
    best = std::min(best, Seconds(start));
  }
  std::printf("%s alone: %8.3f s\n", which.c_str(), best);
  return 0;
}

}  // namespace

// With an argument (bare, scan or records, and optionally a number of rounds) runs that
// walk alone, for profiling.
int main(int argc, char** argv) {
  char tmpl[] = "/tmp/gemellix-bench-scan-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string root = tmpl;
  std::printf("generating %d files under %s ...\n", kTopDirs * kSubDirs * kFilesPerDir, tmpl);
  MakeTree(root);
  SetDefaults(Settings);
  if (argc > 1) {
    const int result = RunAlone(root, argv[1], argc > 2 ? std::max(1, std::atoi(argv[2])) : 30);
    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
  }

  double bestBare = 1e30, bestScan = 1e30, bestRecords = 1e30;
  uint64_t bareFiles = 0, bareBytes = 0, scanFiles = 0, scanBytes = 0;
  const TMaskList masks = MasksFromSettings(Settings);  // the default "*.*"
  for (int round = 0; round < 7; ++round) {
    // Turns alternate within each round so that load from elsewhere falls on both alike.
    bareFiles = bareBytes = 0;
    auto start = Clock::now();
    BareWalk(root, bareFiles, bareBytes);
    bestBare = std::min(bestBare, std::chrono::duration<double>(Clock::now() - start).count());

    auto catalogue = std::make_unique<FSortListT>();
    start = Clock::now();
    {
      TScanRun run(*catalogue, masks, false);
      Scan(run, root);
      scanBytes = run.ByteTotal();
    }
    bestScan = std::min(bestScan, std::chrono::duration<double>(Clock::now() - start).count());
    scanFiles = static_cast<uint64_t>(catalogue->Count());
    catalogue.reset();

    auto records = std::make_unique<FSortListT>();
    start = Clock::now();
    RecordsOnlyWalk(root, *records);
    bestRecords = std::min(bestRecords, Seconds(start));
  }
  std::printf("bare readdir + fstatat walk: %8.3f s  %llu files  %llu bytes\n", bestBare,
              static_cast<unsigned long long>(bareFiles), static_cast<unsigned long long>(bareBytes));
  std::printf("scan into the catalogue:     %8.3f s  %llu files  %llu bytes\n", bestScan,
              static_cast<unsigned long long>(scanFiles), static_cast<unsigned long long>(scanBytes));
  std::printf("walk making records only:     %8.3f s  (%.3f x the bare walk)\n", bestRecords,
              bestRecords / bestBare);
  std::printf("ratio scan / bare walk: %.3f (target <= 1.30); scan / records-only walk: %.3f\n",
              bestScan / bestBare, bestScan / bestRecords);
  if (scanFiles != bareFiles || scanBytes != bareBytes) std::printf("MISMATCH in what was found\n");

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
