// ZIP archives listed on worker threads ahead of the walk, their answers taken in the walk's order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "catalog/archive/archive_listing.h"

struct Listing;
class TMaskList;
namespace platform {
class WorkerPool;
}

// Archives at most this many entries' worth ahead of the walk wait for it, listed or being
// listed; and at most this many workers list them.
inline constexpr size_t kArchivesListedAhead = 16;
inline constexpr unsigned kArchiveListers = 4;

// The ZIP files a little ahead of the walk in the directory it reads are listed by a small
// pool of workers, each listing kept whole until the walk reaches its archive; the walk
// then catalogues it as if it had listed the archive itself, so records, log lines,
// progress and skipped names come exactly as and in the order they would one at a time.
// Workers run the lister and collect its answer, nothing else: no record, setting,
// catalogue text, screen or log is touched off the walk's thread.
class ArchivesAhead {
 public:
  // `workers` threads (at least one); throws std::system_error when none can be started.
  explicit ArchivesAhead(unsigned workers);
  // Stops every listing and waits for the workers: no lister is left running.
  ~ArchivesAhead();
  ArchivesAhead(const ArchivesAhead&) = delete;
  ArchivesAhead& operator=(const ArchivesAhead&) = delete;

  // Hands the workers the archives the walk is going to list among the entries of
  // `listing` from its next one on (files of `directory` whose names end in .ZIP and that
  // `masks` select), as long as fewer than kArchivesListedAhead wait.
  void Offer(const Listing& listing, const std::string& directory, const TMaskList& masks);

  enum class Taken {
    NotAhead,  // no listing was begun for it: the walk lists it itself
    Listed,    // `listed` holds its listing
    Stopped,   // the user pressed Esc while it was awaited (LastStatus 10300)
  };
  // The listing begun ahead for the archive `path` (device, inode), awaited while the busy
  // window is ticked. The listings of archives before it, which the walk passed by, are
  // dropped; on Esc every listing is stopped and its worker waited for.
  Taken Take(const std::string& path, uint64_t dev, uint64_t ino, CollectedListing& listed);

  // Stops every listing begun and waits for their workers.
  void StopAll();

 private:
  struct Job {
    std::string path;
    uint64_t dev = 0;
    uint64_t ino = 0;
    std::atomic<bool> stop{false};
    bool done = false;  // under mutex_, like `listed`
    CollectedListing listed;
  };
  void Submit(std::string path, uint64_t dev, uint64_t ino);

  const std::shared_ptr<const ListerSetup> setup_;
  std::mutex mutex_;
  std::condition_variable done_;           // a job's listing is complete
  std::deque<std::shared_ptr<Job>> jobs_;  // in the walk's order, not yet taken
  // Where Offer stopped in the listing it was handed last, so each entry is looked at once.
  const Listing* offered_ = nullptr;
  const void* offeredEntries_ = nullptr;
  size_t offeredUpTo_ = 0;
  std::string path_;  // the path of an entry at hand, kept to spare an allocation
  // Last, so that it ends first: its tasks use the members above.
  std::unique_ptr<platform::WorkerPool> pool_;
};
