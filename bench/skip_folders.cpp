// Benchmark: a scan that skips a node_modules-like folder holding 90 % of the files, against
// the same scan without the folder to skip, on one thread and on the default number.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/records/fsort_list.h"
#include "catalog/walk/mask_list.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "platform/threads.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 000 files: 10 000 in the project's own folders, 90 000 in node_modules, spread as a
// package manager spreads them (many small packages, each a few folders deep).
constexpr int kOwnDirs = 100;
// 100 folders of 100 files make the 10 000 own files; 3000 packages of 3 folders with 10 files
// each make the other 90 000.
constexpr int kOwnFilesPerDir = 100;
constexpr int kPackages = 3000;
constexpr int kPackageDirs = 3;
constexpr int kPackageFilesPerDir = 10;
constexpr int kRounds = 5;

// Writes `f % 7` bytes, so sizes run from 0 to 6 and files 0 and 7 of a folder are empty. A file
// that cannot be opened is passed over.
void MakeFile(const fs::path& name, int f) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string body(static_cast<size_t>(f % 7), 'x');
  if (!body.empty() && write(fd, body.data(), body.size()) < 0) std::perror("write");
  close(fd);
}

void MakeTree(const fs::path& root) {
  for (int d = 0; d < kOwnDirs; ++d) {
    const fs::path dir = root / "src" / ("module" + std::to_string(d));
    fs::create_directories(dir);
    for (int f = 0; f < kOwnFilesPerDir; ++f)
      MakeFile(dir / ("file" + std::to_string(f) + ".js"), f);
  }
  for (int p = 0; p < kPackages; ++p) {
    fs::path dir = root / "node_modules" / ("package" + std::to_string(p));
    for (int level = 0; level < kPackageDirs; ++level) {
      // `dir` grows from level to level, so the folders nest: lib, lib/part1, lib/part1/part2,
      // each with its own files.
      dir /= level == 0 ? "lib" : "part" + std::to_string(level);
      fs::create_directories(dir);
      for (int f = 0; f < kPackageFilesPerDir; ++f)
        MakeFile(dir / ("f" + std::to_string(f) + ".js"), f);
    }
  }
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of kRounds scans of `root` into a fresh catalogue; `files` the files found.
double BestScan(const std::string& root, const TScanFilters& filters, int& files) {
  // The masks come from the global settings, so SetDefaults must have run before this.
  const TMaskList masks = MasksFromSettings(Settings);
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    // A new catalogue each round keeps `files` from adding up over the rounds; it is made before
    // the clock starts and freed after the time is taken.
    auto catalogue = std::make_unique<FSortListT>();
    const auto start = Clock::now();
    {
      TScanRun run(*catalogue, masks, false, filters);
      Scan(run, root);
    }
    // Read after the inner block closes, so the time includes the destruction of `run`.
    best = std::min(best, Seconds(start));
    files = catalogue->Count();
  }
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/gemellix-bench-skip-XXXXXX";
  // mkdtemp writes the final name over the X characters, so `tmpl` has to be a writable array and
  // is copied to `root` only afterwards.
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string root = tmpl;
  const int total = kOwnDirs * kOwnFilesPerDir + kPackages * kPackageDirs * kPackageFilesPerDir;
  std::printf("generating %d files under %s, 90 %% of them in node_modules ...\n", total, tmpl);
  MakeTree(root);
  SetDefaults(Settings);

  TScanFilters skipping;
  skipping.skipFolders.Add("node_modules");
  const char* given = std::getenv("GEMELLIX_THREADS");
  // Copied because the setenv calls below may invalidate the text `given` points to; later `given`
  // is only compared with null.
  const std::string old = given != nullptr ? given : "";
  std::printf("%-10s %12s %8s %12s %8s %8s\n", "threads", "unfiltered", "files", "skipping",
              "files", "ratio");
  // The list is built once, before the loop first changes GEMELLIX_THREADS.
  for (const unsigned threads : {1u, platform::DefaultWorkerThreads()}) {
    setenv("GEMELLIX_THREADS", std::to_string(threads).c_str(), 1);
    int allFiles = 0, keptFiles = 0;
    const double all = BestScan(root, {}, allFiles);
    const double kept = BestScan(root, skipping, keptFiles);
    std::printf("%-10u %10.3f s %8d %10.3f s %8d %8.3f\n", threads, all, allFiles, kept, keptFiles,
                kept / all);
  }
  // Testing `given` rather than `old` tells a variable set to empty from one not set.
  if (given != nullptr) {
    setenv("GEMELLIX_THREADS", old.c_str(), 1);
  } else {
    unsetenv("GEMELLIX_THREADS");
  }
  std::printf("the skipping run should take about a tenth of the unfiltered one (ratio ~0.1)\n");
  std::error_code ec;
  // With `ec` a failed removal does not throw, and the exit code stays 0.
  fs::remove_all(root, ec);
  return 0;
}
