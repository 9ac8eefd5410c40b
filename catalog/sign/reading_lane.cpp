// One lane of the signature pass: its records read ahead by its own workers, taken in list order.
#include "catalog/sign/reading_lane.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/file_signing.h"
#include "catalog/sign/signature.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/storage.h"
#include "platform/threads.h"

namespace {

// Records handed to the workers ahead of the one the main thread applies: enough to keep
// eight threads busy on small files while the main thread is held up, small enough that
// the pass's memory does not grow with the list.
constexpr int64_t kWindow = 4096;
// Work is handed over in runs of at least this many records (one wake-up each).
constexpr int64_t kFeedRun = 64;
// On a rotating disk the window is read in two halves, each sorted by where its files lie.
constexpr int64_t kPhysicalBatch = kWindow / 2;
// While sorting a batch by disk position the busy window is ticked once per this many files.
constexpr int kFilesPerPlanningTick = 16;

// Where a file's data lies, for reading a rotating disk front to back: its device, then
// its first physical block, or its inode number where the file system does not tell.
struct DiskPlace {
  uint64_t device = 0;
  bool unplaced = true;  // no block known: ordered by inode after the placed ones
  uint64_t offset = 0;
  auto Key() const { return std::tie(device, unplaced, offset); }
};

DiskPlace PlaceOf(const std::string& path) {
  DiskPlace place;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return place;
  place.device = st.st_dev;
  uint64_t block = 0;
  if (platform::FirstPhysicalBlock(path, block)) {
    place.unplaced = false;
    place.offset = block;
  } else {
    place.offset = st.st_ino;
  }
  return place;
}

const std::vector<uint8_t> kNoLanes;

}  // namespace

ReadingLane::ReadingLane(FSortListT& list, const SigningPlan& plan, uint8_t lane,
                         ReadErrorMemory& memory, std::unique_ptr<platform::WorkerPool> pool,
                         bool& stopRequested)
    : list_(list), laneOf_(plan.laneOf.empty() ? kNoLanes : plan.laneOf), lane_(lane),
      physicalOrder_(plan.lanes[lane].physicalOrder), memory_(memory),
      stopRequested_(stopRequested), slots_(kWindow), pool_(std::move(pool)) {
  if (physicalOrder_) readOrder_.resize(kWindow);
}

ReadingLane::Slot& ReadingLane::SlotOf(int64_t job) {
  return slots_[static_cast<size_t>(job % kWindow)];
}

const ReadingLane::Slot& ReadingLane::SlotOf(int64_t job) const {
  return slots_[static_cast<size_t>(job % kWindow)];
}

int64_t ReadingLane::JobAt(int64_t readIndex) const {
  return readOrder_.empty() ? readIndex : readOrder_[static_cast<size_t>(readIndex % kWindow)];
}

bool ReadingLane::Holds(int position) const {
  return laneOf_.empty() || laneOf_[static_cast<size_t>(position)] == lane_;
}

void ReadingLane::StartFrom(int position) {
  nextPosition_ = position;
  applied_ = 0;
  fed_.store(0);
  claimed_.store(0);
  stop_.store(false);
}

void ReadingLane::Stop() {
  if (!workersRunning_) return;
  stop_.store(true);
  { std::lock_guard lock(mutex_); }
  workReady_.notify_all();
  pool_->Drain();
  workersRunning_ = false;
}

void ReadingLane::Feed() {
  const int64_t fed = fed_.load(std::memory_order_relaxed);
  const int64_t room = applied_ + kWindow - fed;
  const int64_t run = physicalOrder_ ? kPhysicalBatch : kFeedRun;
  // Nothing in hand: whatever is left goes at once; otherwise only in whole runs.
  if (room < run && fed != applied_) return;
  const int64_t limit = fed + (physicalOrder_ ? std::min(room, run) : room);
  int64_t job = fed;
  const int count = list_.Count();
  while (job < limit && nextPosition_ < count) {
    const int position = nextPosition_++;
    if (!Holds(position)) continue;
    FNodeT* node = list_.Nth(position);
    if (node == nullptr || !NeedsReading(*node) || memory_.Skips(*node)) continue;
    Slot& slot = SlotOf(job++);
    slot.node = node;
    slot.position = position;
    slot.outOfMemory = false;
    slot.done.store(false, std::memory_order_relaxed);
  }
  if (job == fed) return;
  if (physicalOrder_) SortByDiskPlace(fed, job);
  fed_.store(job, std::memory_order_release);
  if (!workersRunning_) {
    workersRunning_ = true;  // set first: should a Submit fail, the started ones are stopped
    for (unsigned i = 0; i < pool_->Size(); ++i) pool_->Submit([this] { Work(); });
  } else {
    { std::lock_guard lock(mutex_); }
    workReady_.notify_all();
  }
}

// Orders the reading of jobs [from, to) by where their files lie on the disk. Ticks the
// busy window: finding the places reads every file's inode.
void ReadingLane::SortByDiskPlace(int64_t from, int64_t to) {
  std::vector<std::pair<DiskPlace, int64_t>> places;
  places.reserve(static_cast<size_t>(to - from));
  for (int64_t job = from; job < to; ++job) {
    if (!stopRequested_ && (job - from) % kFilesPerPlanningTick == 0 && TickBusy()) {
      stopRequested_ = true;
    }
    places.emplace_back(stopRequested_ ? DiskPlace{} : PlaceOf(SlotOf(job).node->FullName), job);
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const auto& a, const auto& b) { return a.first.Key() < b.first.Key(); });
  for (int64_t r = from; r < to; ++r) {
    readOrder_[static_cast<size_t>(r % kWindow)] = places[static_cast<size_t>(r - from)].second;
  }
}

bool ReadingLane::TakeNext() {
  Slot& slot = SlotOf(applied_);
  const int64_t job = applied_++;
  taken_ = slot.node;
  takenPosition_ = slot.position;
  ShowSigning(*slot.node);
  if (!WaitFor(job, slot)) {
    // Esc: the record at hand keeps no signature whatever its worker got, just as a
    // reading cut short leaves it. The workers stop at once: the slot may still be being
    // written, and a record handed over later would take it.
    Stop();
    LastStatus = status::kUserAbort;
    return false;
  }
  if (slot.outOfMemory) throw std::bad_alloc();
  LastStatus = slot.status;
  if (slot.isSigned) ApplySignature(*slot.node, slot.sig);
  return LastStatus == status::kNone;
}

// False when the user asked to stop. The busy window is ticked once per record, as the
// reading of a file ticks it, and every few milliseconds while the result is not in.
bool ReadingLane::WaitFor(int64_t job, Slot& slot) {
  if (stopRequested_ || TickBusy()) return false;
  return results_.For(slot.done, job);
}

// A worker: takes the next job to read until there is none and the pass stops.
void ReadingLane::Work() {
  for (;;) {
    if (stop_.load()) return;
    int64_t readIndex = claimed_.load();
    if (readIndex >= fed_.load(std::memory_order_acquire)) {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] {
        return stop_.load() || claimed_.load() < fed_.load(std::memory_order_acquire);
      });
      continue;
    }
    if (!claimed_.compare_exchange_weak(readIndex, readIndex + 1)) continue;
    const int64_t job = JobAt(readIndex);
    Slot& slot = SlotOf(job);
    int32_t sig = kNoSignature;
    try {
      slot.isSigned = SignRecordFile(*slot.node, nullptr, &stop_, sig);
    } catch (const std::bad_alloc&) {
      // Handed to the main thread, which meets it where the pass in order would.
      slot.isSigned = false;
      slot.outOfMemory = true;
    }
    slot.sig = sig;
    slot.status = LastStatus;
    slot.done.store(true);
    results_.Published(job);
  }
}

std::vector<std::unique_ptr<ReadingLane>> MakeReadingLanes(FSortListT& list,
                                                           const SigningPlan& plan,
                                                           ReadErrorMemory& memory,
                                                           bool& stopRequested, int leaveOut) {
  std::vector<std::unique_ptr<ReadingLane>> lanes;
  try {
    for (size_t i = 0; i < plan.lanes.size(); ++i) {
      if (static_cast<int>(i) == leaveOut) continue;
      auto pool = std::make_unique<platform::WorkerPool>(plan.lanes[i].threads);
      lanes.push_back(std::make_unique<ReadingLane>(list, plan, static_cast<uint8_t>(i), memory,
                                                    std::move(pool), stopRequested));
    }
  } catch (const std::system_error&) {
    // The system would start no more threads (a limit on processes or address space).
    lanes.clear();
  }
  return lanes;
}
