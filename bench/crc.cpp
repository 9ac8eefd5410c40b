// Benchmark: signing warm files with FileCRC against a bare read-and-CRC loop over the same files.
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalog/sign/signature.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes `count` files named f0, f1 and so on, and returns their paths in that order. The fixed
// seed gives the same sizes and contents on every run, so runs can be compared. Sizes lie between
// minSize and maxSize, both included; when the two are equal no random number is spent on the
// size.
std::vector<std::string> MakeFiles(const fs::path& dir, int count, size_t minSize, size_t maxSize) {
  fs::create_directories(dir);
  std::mt19937_64 random(42);
  std::vector<std::string> paths;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const size_t size = minSize + (maxSize > minSize ? random() % (maxSize - minSize + 1) : 0);
    bytes.resize(size);
    // Fills whole 8-byte steps only: a size of 515 gets 512 random bytes, and the last 3 stay as
    // resize left them, zero or from the file before.
    for (size_t k = 0; k + 8 <= size; k += 8) {
      const uint64_t v = random();
      std::copy_n(reinterpret_cast<const char*>(&v), 8, bytes.data() + k);
    }
    const std::string path = (dir / ("f" + std::to_string(i))).string();
    // The temporary stream closes at the end of this statement, so the file is flushed before
    // anything reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    paths.push_back(path);
  }
  return paths;
}

// What the signatures are measured against: open, read in blocks, CRC, close.
uint32_t BareCrc(const std::string& path, std::vector<unsigned char>& buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint32_t crc = 0;
  ssize_t got;
  // The loop ends at end of file (0) and on a read error (-1) alike; after an error the CRC covers
  // just the bytes read so far.
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
    crc = libdeflate_crc32(crc, buffer.data(), static_cast<size_t>(got));
  }
  close(fd);
  return crc;
}

// The bare loop with the checks a signature's open makes (no links followed, no access
// time, never blocking, regular files only), to show where any difference comes from.
uint32_t CheckedCrc(const std::string& path, std::vector<unsigned char>& buffer,
                    bool clearNonBlock) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  // Asks the open descriptor, not the path, so the check concerns the very file that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return 0;
  }
  // Costs two more system calls per file; reading the flags first leaves the others as they were.
  if (clearNonBlock) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  uint32_t crc = 0;
  ssize_t got;
  while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
    crc = libdeflate_crc32(crc, buffer.data(), static_cast<size_t>(got));
  }
  close(fd);
  return crc;
}

template <typename F>
double BestSeconds(int rounds, F&& work) {
  // A start value above any real time, so the first round replaces it.
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

uint64_t TotalBytes(const std::vector<std::string>& paths) {
  uint64_t total = 0;
  for (const std::string& p : paths) total += fs::file_size(p);
  return total;
}

void Compare(const char* label, const std::vector<std::string>& paths, int rounds) {
  const double gb = static_cast<double>(TotalBytes(paths)) / 1e9;
  // Volatile, so that the compiler cannot drop the CRC work as unused.
  volatile uint32_t sink = 0;
  std::vector<unsigned char> buffer(32768);
  for (const std::string& p : paths) sink = sink + BareCrc(p, buffer);  // warm the page cache

  // The contenders run in turn within each round, so that load from elsewhere on the
  // machine falls on all of them alike; each keeps its best round.
  struct Contender {
    std::string name;
    std::function<void()> work;
    double best = 1e30;
  };
  // Order matters: the report takes entry 0 as the bare loop and entry 1 as FileCRC.
  std::vector<Contender> contenders;
  contenders.push_back({"bare loop, 32 KiB reads", [&] {
                          for (const std::string& p : paths) sink = sink + BareCrc(p, buffer);
                        }});
  contenders.push_back({"FileCRC", [&] {
                          for (const std::string& p : paths)
                            sink = sink + static_cast<uint32_t>(FileCRC(nullptr, p));
                        }});
  for (bool clear : {false, true}) {
    contenders.push_back(
        {clear ? "bare + open checks + blocking restored" : "bare + open checks", [&, clear] {
           for (const std::string& p : paths) sink = sink + CheckedCrc(p, buffer, clear);
         }});
  }
  // All buffers are made before any lambda refers to one: a later emplace_back could move the
  // elements and leave those references dangling.
  std::vector<std::vector<unsigned char>> bigBuffers;
  for (size_t block : {131072u, 1048576u}) bigBuffers.emplace_back(block);
  for (auto& big : bigBuffers) {
    contenders.push_back({"bare loop, " + std::to_string(big.size() / 1024) + " KiB reads", [&] {
                            for (const std::string& p : paths) sink = sink + BareCrc(p, big);
                          }});
  }
  for (int r = 0; r < rounds; ++r) {
    // One round per call, so the contenders alternate; the minimum is kept here.
    for (Contender& c : contenders) c.best = std::min(c.best, BestSeconds(1, c.work));
  }
  const double bare = contenders[0].best;
  std::printf("%s: %zu files, %.3f GB\n", label, paths.size(), gb);
  for (const Contender& c : contenders) {
    std::printf("    %-40s %7.3f s  %5.2f GB/s  %.3f x bare\n", c.name.c_str(), c.best, gb / c.best,
                c.best / bare);
  }
  std::printf("    ratio FileCRC / bare loop: %.3f (target <= 1.10)\n", contenders[1].best / bare);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/gemellix-bench-crc-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  // Equal bounds fix every size: 8 files of 64 MiB, about 0.537 GB, where reading and CRC outweigh
  // the opens.
  const auto large = MakeFiles(root / "large", 8, 64u << 20, 64u << 20);
  // Many small files bring out the cost per file of opening, checking and closing.
  const auto small = MakeFiles(root / "small", 20000, 512, 16384);
  Compare("large files (64 MiB)", large, 9);
  Compare("small files (0.5-16 KiB)", small, 15);
  std::error_code ec;
  // With the error code a failed removal does not throw; the exit status does not depend on the
  // measured ratio either.
  fs::remove_all(root, ec);
  return 0;
}
