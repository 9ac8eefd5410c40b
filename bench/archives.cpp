// Benchmark: a search of a tree of small ZIP archives with looking into archives on, against
// the same search with it off plus what the lister (unzip -v) itself takes for them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/records/fsort_list.h"
#include "catalog/walk/mask_list.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "platform/process.h"
#include "platform/program_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kArchives = 300;
constexpr int kFolders = 10;
constexpr int kMembersPerArchive = 3;
constexpr int kRounds = 7;  // best of each, taken in turns so a busy moment hits all alike
constexpr double kAllowedFactor = 3.0;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// kArchives archives of a few small members each, spread over kFolders folders; answers
// their paths.
std::vector<std::string> MakeTree(const fs::path& root) {
  const fs::path src = root / "src";
  fs::create_directories(src);
  std::vector<std::string> archives;
  for (int a = 0; a < kArchives; ++a) {
    std::string names;
    for (int m = 0; m < kMembersPerArchive; ++m) {
      const std::string name = "member-" + std::to_string(m) + ".txt";
      std::ofstream(src / name) << "archive " << a << " member " << m << "\n";
      names += " " + name;
    }
    const fs::path folder = root / "tree" / ("folder" + std::to_string(a % kFolders));
    fs::create_directories(folder);
    const std::string archive = (folder / ("pack-" + std::to_string(a) + ".zip")).string();
    const std::string command = "cd '" + src.string() + "' && zip -q '" + archive + "'" + names;
    if (std::system(command.c_str()) != 0) return {};
    archives.push_back(archive);
  }
  return archives;
}

double TimedSearch(const std::string& root, bool lookInArchives, int& records) {
  Settings.LookInArchives = lookInArchives ? 1 : 0;
  const TMaskList masks = MasksFromSettings(Settings);
  auto catalogue = std::make_unique<FSortListT>();
  const auto start = Clock::now();
  {
    TScanRun run(*catalogue, masks, false);
    Scan(run, root);
  }
  const double seconds = Seconds(start);
  records = catalogue->Count();
  return seconds;
}

// The lister alone: `unzip -v` over every archive, its output read to the end as fast as
// it comes. The archive is named by its path, or as the search names it: through an open
// descriptor (/proc/self/fd/3), since unzip takes an archive name as a pattern.
double TimedListings(const std::string& unzip, const std::vector<std::string>& archives,
                     bool byFd) {
  const auto start = Clock::now();
  std::vector<char> buffer(1 << 16);
  for (const std::string& archive : archives) {
    platform::CapturedProgram program;
    int32_t status = 0;
    const int fd = byFd ? open(archive.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const bool started =
        program.Start(unzip, {"-v", byFd ? "/proc/self/fd/3" : archive}, status, fd);
    if (fd >= 0) close(fd);
    if (!started) return -1;
    while (program.ReadSome(buffer.data(), buffer.size(), 1000) != 0) {
    }
    program.Finish();
  }
  return Seconds(start);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/gemellix-bench-archives-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  if (!UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG")) return 1;
  SetDefaults(Settings);
  Settings.ShowProgress = 0;
  const auto unzip = platform::FindProgram("unzip");
  std::printf("generating %d ZIP archives under %s ...\n", kArchives, tmpl);
  const std::vector<std::string> archives = MakeTree(root);
  if (!unzip || archives.empty()) {
    std::printf("zip and unzip are needed\n");
    return 1;
  }
  const std::string tree = (root / "tree").string();
  double off = 1e30, on = 1e30, listings = 1e30, byPath = 1e30;
  int offRecords = 0, onRecords = 0;
  for (int round = 0; round < kRounds; ++round) {
    off = std::min(off, TimedSearch(tree, false, offRecords));
    if (round % 2 == 0) listings = std::min(listings, TimedListings(*unzip, archives, true));
    on = std::min(on, TimedSearch(tree, true, onRecords));
    if (round % 2 == 1) listings = std::min(listings, TimedListings(*unzip, archives, true));
    byPath = std::min(byPath, TimedListings(*unzip, archives, false));
  }
  const double allowed = kAllowedFactor * off + listings;
  std::printf("search, archives not looked into: %8.3f s (%d records)\n", off, offRecords);
  std::printf("search, looking into archives:    %8.3f s (%d records)\n", on, onRecords);
  std::printf(
      "unzip -v over the %d archives:   %8.3f s (named by descriptor, as the search does)\n",
      kArchives, listings);
  std::printf("                                   %8.3f s (named by path)\n", byPath);
  std::printf("goal: looking inside <= 3 x off + unzip = %.3f s: %s (%.1f%% of the allowance)\n",
              allowed, on <= allowed ? "met" : "MISSED", 100.0 * on / allowed);
  std::error_code ec;
  fs::remove_all(root, ec);
  return on <= allowed && onRecords == kArchives * (kMembersPerArchive + 1) ? 0 : 1;
}
