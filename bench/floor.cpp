// Benchmark: what the machine can do at best on a tree, the floor a search run is measured
// against. It walks the tree, then reads and CRCs every file that shares its size with
// another, both with the same worker threads as a search run, and does nothing else.
//
// Usage: bench_floor FOLDER
// Threads: GEMELLIX_THREADS, else the default of a search run. Prints one line:
//   threads T files F candidates C groups G grouped G2 walk W read R seconds S
// (groups by size and CRC, the files in them, the seconds of each phase and in all).
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/read_buffer.h"
#include "platform/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kListingBytes = 64 * 1024;
constexpr size_t kReadBytes = 128 * 1024;  // what the signature pass reads at a time

struct File {
  int64_t size;
  std::string path;
  uint32_t crc = 0;
};

// The walk: directories wait in one shared stack; each worker takes one, lists it with
// getdents64, examines every entry with fstatat (links not followed), keeps the regular
// files and puts the subdirectories back on the stack. Names beginning with '.' are
// skipped, as a search run skips them.
class Walk {
 public:
  explicit Walk(unsigned threads) : threads_(threads), found_(threads) {}

  std::vector<File> Run(const std::string& root) {
    pending_.push_back(root);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads_; ++t) workers.emplace_back([this, t] { Work(found_[t]); });
    for (std::thread& w : workers) w.join();
    std::vector<File> all;
    for (auto& mine : found_) {
      for (File& f : mine) all.push_back(std::move(f));
    }
    return all;
  }

 private:
  // The next directory to list, or false once none is left and no worker can add one.
  bool Take(std::string& directory) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!pending_.empty()) {
        directory = std::move(pending_.back());
        pending_.pop_back();
        ++busy_;
        return true;
      }
      if (busy_ == 0) return false;
      more_.wait(lock);
    }
  }

  void Done(std::vector<std::string>& subdirectories) {
    {
      std::lock_guard lock(mutex_);
      for (std::string& d : subdirectories) pending_.push_back(std::move(d));
      --busy_;
    }
    subdirectories.clear();
    more_.notify_all();
  }

  void Work(std::vector<File>& found) {
    std::unique_ptr<char[]> listing(new char[kListingBytes]);
    std::vector<std::string> subdirectories;
    std::string directory;
    while (Take(directory)) {
      List(directory, listing.get(), found, subdirectories);
      Done(subdirectories);
    }
  }

  static void List(const std::string& directory, char* listing, std::vector<File>& found,
                   std::vector<std::string>& subdirectories) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd, listing, kListingBytes);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(listing + at);
        at += entry->d_reclen;
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string path = directory + '/' + entry->d_name;
        if (S_ISDIR(st.st_mode)) {
          subdirectories.push_back(std::move(path));
        } else if (S_ISREG(st.st_mode)) {
          found.push_back({st.st_size, std::move(path)});
        }
      }
    }
    ::close(fd);
  }

  const unsigned threads_;
  std::vector<std::vector<File>> found_;  // each worker's own
  std::mutex mutex_;
  std::condition_variable more_;
  std::vector<std::string> pending_;
  unsigned busy_ = 0;
};

// Keeps the files whose size another file has, in walk order.
std::vector<File> SameSizeFiles(std::vector<File> files) {
  std::vector<int64_t> sizes;
  sizes.reserve(files.size());
  for (const File& f : files) sizes.push_back(f.size);
  std::sort(sizes.begin(), sizes.end());
  auto shared = [&sizes](int64_t size) {
    const auto [first, last] = std::equal_range(sizes.begin(), sizes.end(), size);
    return last - first > 1;
  };
  std::erase_if(files, [&](const File& f) { return !shared(f.size); });
  return files;
}

uint32_t FileCrc(const std::string& path, unsigned char* buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  uint32_t crc = 0;
  ssize_t got;
  while ((got = ::read(fd, buffer, kReadBytes)) > 0) {
    crc = libdeflate_crc32(crc, buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return crc;
}

// Every worker takes the next file not yet taken, until none is left.
void ReadAll(std::vector<File>& files, unsigned threads) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    const platform::ReadBuffer buffer = platform::MakeReadBuffer(kReadBytes);
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
      files[i].crc = FileCrc(files[i].path, buffer.get());
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
}

// Groups of files equal in size and CRC, and how many files they hold.
std::pair<size_t, size_t> CountGroups(std::vector<File>& files) {
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
    return a.size != b.size ? a.size < b.size : a.crc < b.crc;
  });
  size_t groups = 0;
  size_t grouped = 0;
  for (size_t run = 0; run < files.size();) {
    size_t end = run + 1;
    while (end < files.size() && files[end].size == files[run].size &&
           files[end].crc == files[run].crc)
      ++end;
    if (end - run > 1) {
      ++groups;
      grouped += end - run;
    }
    run = end;
  }
  return {groups, grouped};
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const unsigned threads = platform::DefaultWorkerThreads();

  const auto start = Clock::now();
  std::vector<File> files = Walk(threads).Run(root);
  const size_t total = files.size();
  const double walked = Since(start);
  const auto readStart = Clock::now();
  std::vector<File> candidates = SameSizeFiles(std::move(files));
  ReadAll(candidates, threads);
  const auto [groups, grouped] = CountGroups(candidates);
  const double read = Since(readStart);
  std::printf(
      "threads %u files %zu candidates %zu groups %zu grouped %zu walk %.3f read %.3f seconds "
      "%.3f\n",
      threads, total, candidates.size(), groups, grouped, walked, read, Since(start));
  return 0;
}
