// Benchmark: the directory scan, with one thread and with the default number, against a bare
// readdir + fstatat walk of the same generated tree.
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

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/walk/mask_list.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "platform/directory.h"
#include "platform/threads.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTopDirs = 10;
constexpr int kSubDirs = 20;
constexpr int kFilesPerDir = 1000;  // 10 x 20 x 1000 = 200 000 files

constexpr int kFlatFiles = 100000;  // in one directory, read in many pieces

void MakeFile(const std::string& name, int f) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const std::string body(static_cast<size_t>(f % 7), 'x');
    if (!body.empty() && write(fd, body.data(), body.size()) < 0) std::perror("write");
    close(fd);
  }
}

void MakeFlatTree(const fs::path& root) {
  fs::create_directories(root);
  for (int f = 0; f < kFlatFiles; ++f) MakeFile((root / ("file-" + std::to_string(f))).string(), f);
}

void MakeTree(const fs::path& root) {
  for (int t = 0; t < kTopDirs; ++t) {
    for (int s = 0; s < kSubDirs; ++s) {
      const fs::path dir = root / ("top" + std::to_string(t)) / ("sub" + std::to_string(s));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDir; ++f) {
        MakeFile((dir / ("file-" + std::to_string(f) + ".dat")).string(), f);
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

// GEMELLIX_THREADS as the benchmark was started with, restored between the scans that
// set it.
struct ThreadSetting {
  bool given = false;
  std::string value;
  ThreadSetting() {
    if (const char* text = std::getenv("GEMELLIX_THREADS")) {
      given = true;
      value = text;
    }
  }
  void Use(int threads) const {
    if (threads > 0) {
      setenv("GEMELLIX_THREADS", std::to_string(threads).c_str(), 1);
    } else if (given) {
      setenv("GEMELLIX_THREADS", value.c_str(), 1);
    } else {
      unsetenv("GEMELLIX_THREADS");
    }
  }
};

// One scan into a fresh catalogue with `threads` threads (0: the default); its time.
double TimedScan(const std::string& root, const TMaskList& masks, const ThreadSetting& setting,
                 int threads, uint64_t& files, uint64_t& bytes) {
  setting.Use(threads);
  auto catalogue = std::make_unique<FSortListT>();
  const auto start = Clock::now();
  {
    TScanRun run(*catalogue, masks, false);
    Scan(run, root);
    bytes = run.ByteTotal();
  }
  const double seconds = Seconds(start);
  files = static_cast<uint64_t>(catalogue->Count());
  setting.Use(0);
  return seconds;
}

std::string LoadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "?";
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  std::string load = read ? text : "?";
  if (!load.empty() && load.back() == '\n') load.pop_back();
  return load;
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
    } else if (which == "scan1") {
      ThreadSetting().Use(1);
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

// With an argument (bare, scan, scan1 for one thread, or records, and optionally a number
// of rounds) runs that walk alone, for profiling.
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

  const ThreadSetting setting;
  const unsigned threads = platform::DefaultWorkerThreads();
  double bestBare = 1e30, bestScan1 = 1e30, bestScan = 1e30, bestRecords = 1e30;
  uint64_t bareFiles = 0, bareBytes = 0, scanFiles = 0, scanBytes = 0, scan1Files = 0,
           scan1Bytes = 0;
  const TMaskList masks = MasksFromSettings(Settings);  // the default "*.*"
  for (int round = 0; round < 7; ++round) {
    // Turns alternate within each round so that load from elsewhere falls on all alike.
    bareFiles = bareBytes = 0;
    auto start = Clock::now();
    BareWalk(root, bareFiles, bareBytes);
    bestBare = std::min(bestBare, Seconds(start));

    bestScan1 = std::min(bestScan1, TimedScan(root, masks, setting, 1, scan1Files, scan1Bytes));
    bestScan = std::min(bestScan, TimedScan(root, masks, setting, 0, scanFiles, scanBytes));

    auto records = std::make_unique<FSortListT>();
    start = Clock::now();
    RecordsOnlyWalk(root, *records);
    bestRecords = std::min(bestRecords, Seconds(start));
  }
  std::printf("load average: %s\n", LoadAverage().c_str());
  std::printf("bare readdir + fstatat walk:   %8.3f s  %llu files  %llu bytes\n", bestBare,
              static_cast<unsigned long long>(bareFiles),
              static_cast<unsigned long long>(bareBytes));
  std::printf("scan, 1 thread:                %8.3f s  %llu files  %llu bytes\n", bestScan1,
              static_cast<unsigned long long>(scan1Files),
              static_cast<unsigned long long>(scan1Bytes));
  std::printf("scan, %2u threads (default):    %8.3f s  %llu files  %llu bytes\n", threads,
              bestScan, static_cast<unsigned long long>(scanFiles),
              static_cast<unsigned long long>(scanBytes));
  std::printf("walk making records only:      %8.3f s  (%.3f x the bare walk)\n", bestRecords,
              bestRecords / bestBare);
  std::printf(
      "ratio scan, 1 thread / bare walk: %.3f (target <= 1.30); "
      "/ records-only walk: %.3f\n",
      bestScan1 / bestBare, bestScan1 / bestRecords);
  std::printf("%u threads: %.2f x as fast as 1 thread, %.3f of the bare walk's time\n", threads,
              bestScan1 / bestScan, bestScan / bestBare);
  if (scanFiles != bareFiles || scanBytes != bareBytes || scan1Files != bareFiles ||
      scan1Bytes != bareBytes) {
    std::printf("MISMATCH in what was found\n");
  }

  std::error_code ec;
  // One directory of many files: read ahead piece by piece while the walk takes the last.
  const std::string flat = root + "-flat";
  MakeFlatTree(flat);
  double bestFlat1 = 1e30, bestFlat = 1e30;
  uint64_t flatFiles1 = 0, flatFiles = 0, flatBytes = 0;
  for (int round = 0; round < 7; ++round) {
    bestFlat1 = std::min(bestFlat1, TimedScan(flat, masks, setting, 1, flatFiles1, flatBytes));
    bestFlat = std::min(bestFlat, TimedScan(flat, masks, setting, 0, flatFiles, flatBytes));
  }
  std::printf("one directory of %d files: 1 thread %.3f s, %u threads %.3f s (%.2f x)%s\n",
              kFlatFiles, bestFlat1, threads, bestFlat, bestFlat1 / bestFlat,
              flatFiles1 == flatFiles && flatFiles == kFlatFiles ? "" : "  MISMATCH");
  fs::remove_all(flat, ec);

  fs::remove_all(root, ec);
  return 0;
}
