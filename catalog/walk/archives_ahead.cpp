// ZIP archives listed on worker threads ahead of the walk, their answers taken in the walk's order.
#include "catalog/walk/archives_ahead.h"

#include <algorithm>
#include <chrono>

#include "catalog/walk/mask_list.h"
#include "catalog/walk/read_ahead.h"
#include "catalog/walk/tree_walk.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

// How long the walk waits for a listing between two ticks of the busy window.
constexpr auto kTickEvery = std::chrono::milliseconds(20);

}  // namespace

ArchivesAhead::ArchivesAhead(unsigned workers)
    : setup_(std::make_shared<const ListerSetup>(ListerSetupFromSettings())),
      pool_(std::make_unique<platform::WorkerPool>(workers)) {}

ArchivesAhead::~ArchivesAhead() { StopAll(); }

void ArchivesAhead::Offer(const Listing& listing, const std::string& directory,
                          const TMaskList& masks) {
  if (LastStatus == status::kUserAbort) return;
  if (&listing != offered_ || listing.entries.data() != offeredEntries_) {
    offered_ = &listing;
    offeredEntries_ = listing.entries.data();
    offeredUpTo_ = 0;
  }
  // From the entry at hand on: the walk takes it next.
  offeredUpTo_ = std::max(offeredUpTo_, listing.next == 0 ? 0 : listing.next - 1);
  for (; offeredUpTo_ < listing.entries.size(); ++offeredUpTo_) {
    const platform::DirEntry& entry = listing.entries[offeredUpTo_].entry;
    // What the walk lists: a regular file it takes in, of a ZIP name, that the masks select.
    if (entry.type != platform::EntryType::Regular || entry.name.empty() ||
        entry.name.front() == '.' || platform::JustExtension(entry.name) != "ZIP") {
      continue;
    }
    FilePath(path_, directory, entry.name);
    if (!masks.MatchesMasks(path_)) continue;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.size() >= kArchivesListedAhead) return;  // offered again once one is taken
    }
    Submit(path_, entry.dev, entry.ino);
  }
}

void ArchivesAhead::Submit(std::string path, uint64_t dev, uint64_t ino) {
  auto job = std::make_shared<Job>();
  job->path = std::move(path);
  job->dev = dev;
  job->ino = ino;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
  }
  pool_->Submit([this, job, setup = setup_] {
    CollectedListing listed;
    if (!job->stop.load()) listed = CollectArchiveListing(job->path, *setup, job->stop);
    {
      std::lock_guard lock(mutex_);
      job->listed = std::move(listed);
      job->done = true;
    }
    done_.notify_all();
  });
}

ArchivesAhead::Taken ArchivesAhead::Take(const std::string& path, uint64_t dev, uint64_t ino,
                                         CollectedListing& listed) {
  std::unique_lock lock(mutex_);
  const auto found = std::find_if(jobs_.begin(), jobs_.end(), [&](const std::shared_ptr<Job>& job) {
    return job->dev == dev && job->ino == ino && job->path == path;
  });
  if (found == jobs_.end()) return Taken::NotAhead;
  // The walk went past those before it without listing them (a file reached before
  // through another path): they are not wanted.
  for (auto passed = jobs_.begin(); passed != found; ++passed) (*passed)->stop = true;
  const std::shared_ptr<Job> job = *found;
  jobs_.erase(jobs_.begin(), found + 1);
  while (!done_.wait_for(lock, kTickEvery, [&] { return job->done; })) {
    lock.unlock();
    const bool esc = TickBusy();
    if (esc) {
      LastStatus = status::kUserAbort;
      job->stop = true;
      StopAll();
      return Taken::Stopped;
    }
    lock.lock();
  }
  listed = std::move(job->listed);
  return Taken::Listed;
}

void ArchivesAhead::StopAll() {
  {
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Job>& job : jobs_) job->stop = true;
    jobs_.clear();
  }
  pool_->DropQueued();
  // Each running lister sees its stop at its next look and is ended and waited for.
  pool_->Drain();
}
