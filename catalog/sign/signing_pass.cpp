// The signature pass on worker threads: files read ahead in parallel, results applied in list order.
#include "catalog/sign/signing_pass.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/file_signing.h"
#include "catalog/sign/signature.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/mounts.h"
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
// How long the main thread waits for a result between two ticks of the busy window.
constexpr auto kTickInterval = std::chrono::milliseconds(5);
// How long the main thread waits awake for a result before it sleeps.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(50);
// While sorting a batch by disk position the busy window is ticked once per this many files.
constexpr int kFilesPerPlanningTick = 16;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The directory part of a record's path, without a copy.
std::string_view DirectoryOf(const FNodeT& node) {
  const std::string_view path(node.FullName);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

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

// One record handed to the workers, and what became of it.
struct Slot {
  FNodeT* node = nullptr;  // read by the workers, written by the main thread once done
  int position = 0;        // in the list
  int32_t sig = 0;
  int32_t status = 0;  // the worker's LastStatus
  bool isSigned = false;
  bool outOfMemory = false;  // the worker could not get the memory to read the file
  std::atomic<bool> done{false};
};

class ParallelSigning {
 public:
  ParallelSigning(FSortListT& list, const SigningPlan& plan, ReadErrorMemory& memory,
                  std::unique_ptr<platform::WorkerPool> pool)
      : list_(list), plan_(plan), memory_(memory), slots_(kWindow), pool_(std::move(pool)) {
    if (plan_.physicalOrder) readOrder_.resize(kWindow);
  }
  ~ParallelSigning() { StopWorkers(); }
  ParallelSigning(const ParallelSigning&) = delete;
  ParallelSigning& operator=(const ParallelSigning&) = delete;

  void Run();

 private:
  void StartFrom(int position);
  void StopWorkers();
  void Feed();
  void SortByDiskPlace(int64_t from, int64_t to);
  bool AwaitAndApply(int64_t job, Slot& slot);
  bool WaitFor(int64_t job, Slot& slot);
  void Work();
  Slot& SlotOf(int64_t job) { return slots_[static_cast<size_t>(job % kWindow)]; }
  int64_t JobAt(int64_t readIndex) const {
    return readOrder_.empty() ? readIndex : readOrder_[static_cast<size_t>(readIndex % kWindow)];
  }

  FSortListT& list_;
  const SigningPlan plan_;
  ReadErrorMemory& memory_;
  bool workersRunning_ = false;
  bool stopRequested_ = false;  // Esc seen while sorting a batch; the record at hand stops

  // Jobs are numbered from 0 from each start; job j lives in slot j % kWindow.
  std::vector<Slot> slots_;
  std::vector<int64_t> readOrder_;  // physical order: read index -> job, per batch
  int nextPosition_ = 0;            // the next list position to hand over
  int64_t applied_ = 0;             // jobs the main thread has applied

  // Shared with the workers.
  std::atomic<int64_t> fed_{0};       // jobs handed over
  std::atomic<int64_t> claimed_{0};   // read indexes taken by a worker
  std::atomic<bool> stop_{false};     // workers end their reading and return
  std::atomic<int64_t> awaited_{-1};  // the job the main thread sleeps on
  std::mutex mutex_;
  std::condition_variable workReady_;    // more jobs, or stop
  std::condition_variable resultReady_;  // a job is done while the main thread waits
  // Last, so that it goes first.
  std::unique_ptr<platform::WorkerPool> pool_;
};

void ParallelSigning::Run() {
  StartFrom(0);
  for (;;) {
    Feed();
    if (applied_ == fed_.load(std::memory_order_relaxed)) break;  // the list is done
    Slot& slot = SlotOf(applied_);
    const bool ok = AwaitAndApply(applied_, slot);
    ++applied_;
    if (ok) continue;
    const FNodeT& node = *slot.node;
    if (!memory_.Asks(node, LastStatus)) {
      // Skipped and counted without a question: the reading goes on undisturbed.
      memory_.GoOnAfterFailure(node, LastStatus);
      continue;
    }
    // Nothing is read while the user decides, as in the pass in order: a failing disk is
    // left alone, and what was read ahead is read again should the answer be to go on.
    StopWorkers();
    // A tree skipped: the workers get no more of its records.
    if (!memory_.GoOnAfterFailure(node, LastStatus)) return;
    StartFrom(slot.position + 1);
  }
}

// Shows the record, waits for its result while ticking the busy window, and applies it as
// EnsureSig would: true when nothing went wrong; LastStatus is the record's status.
bool ParallelSigning::AwaitAndApply(int64_t job, Slot& slot) {
  ShowSigning(*slot.node);
  if (!WaitFor(job, slot)) {
    // Esc: the record at hand keeps no signature whatever its worker got, just as a
    // reading cut short leaves it.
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
bool ParallelSigning::WaitFor(int64_t job, Slot& slot) {
  if (stopRequested_ || TickBusy()) return false;
  if (slot.done.load()) return true;
  // A small file takes the workers microseconds: waiting that long awake costs less than
  // being put to sleep and woken for every record.
  const auto spinUntil = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
  do {
    for (int i = 0; i < 64; ++i) {
      if (slot.done.load(std::memory_order_acquire)) return true;
      SpinPause();
    }
  } while (std::chrono::steady_clock::now() < spinUntil);
  while (!slot.done.load()) {
    {
      std::unique_lock lock(mutex_);
      awaited_.store(job);
      resultReady_.wait_for(lock, kTickInterval, [&] { return slot.done.load(); });
      awaited_.store(-1);
    }
    if (!slot.done.load() && TickBusy()) return false;
  }
  return true;
}

void ParallelSigning::StartFrom(int position) {
  nextPosition_ = position;
  applied_ = 0;
  fed_.store(0);
  claimed_.store(0);
  stop_.store(false);
  stopRequested_ = false;
}

void ParallelSigning::StopWorkers() {
  if (!workersRunning_) return;
  stop_.store(true);
  { std::lock_guard lock(mutex_); }
  workReady_.notify_all();
  pool_->Drain();
  workersRunning_ = false;
}

// Hands over the next records of the list, as far as the window reaches.
void ParallelSigning::Feed() {
  const int64_t fed = fed_.load(std::memory_order_relaxed);
  const int64_t room = applied_ + kWindow - fed;
  const int64_t run = plan_.physicalOrder ? kPhysicalBatch : kFeedRun;
  // Nothing in hand: whatever is left goes at once; otherwise only in whole runs.
  if (room < run && fed != applied_) return;
  const int64_t limit = fed + (plan_.physicalOrder ? std::min(room, run) : room);
  int64_t job = fed;
  const int count = list_.Count();
  while (job < limit && nextPosition_ < count) {
    const int position = nextPosition_++;
    FNodeT* node = list_.Nth(position);
    if (node == nullptr || !NeedsReading(*node) || memory_.Skips(*node)) continue;
    Slot& slot = SlotOf(job++);
    slot.node = node;
    slot.position = position;
    slot.outOfMemory = false;
    slot.done.store(false, std::memory_order_relaxed);
  }
  if (job == fed) return;
  if (plan_.physicalOrder) SortByDiskPlace(fed, job);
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
void ParallelSigning::SortByDiskPlace(int64_t from, int64_t to) {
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

// A worker: takes the next job to read until there is none and the pass stops.
void ParallelSigning::Work() {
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
    if (awaited_.load() == job) {
      std::lock_guard lock(mutex_);
      resultReady_.notify_one();
    }
  }
}

}  // namespace

bool AnyOnRotatingStorage(const FSortListT& list, bool (*reads)(const FNodeT& node)) {
  std::vector<platform::MountEntry> mounts;
  std::vector<std::string> judged;
  std::string_view lastDirectory;
  bool first = true;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr || !reads(*node)) continue;
    const std::string_view directory = DirectoryOf(*node);
    if (!first && directory == lastDirectory) continue;
    first = false;
    lastDirectory = directory;
    if (mounts.empty()) mounts = platform::ReadMounts();
    const std::string key = platform::DriveKeyOf(std::string(directory), mounts);
    if (std::find(judged.begin(), judged.end(), key) != judged.end()) continue;
    judged.push_back(key);
    struct stat st;
    if (::stat(key.c_str(), &st) == 0 && platform::IsRotatingStorage(st.st_dev)) return true;
  }
  return false;
}

SigningPlan PlanSigning(const FSortListT& list) {
  SigningPlan plan;
  if (platform::ThreadsFromEnvironment() == 1) return plan;  // the record-by-record pass, as asked
  plan.physicalOrder = AnyOnRotatingStorage(list, NeedsReading);
  plan.threads = platform::ReadingThreads(plan.physicalOrder);
  return plan;
}

void SignInParallel(FSortListT& list, const SigningPlan& plan, ReadErrorMemory& memory) {
  std::unique_ptr<platform::WorkerPool> pool;
  try {
    pool = std::make_unique<platform::WorkerPool>(plan.threads);
  } catch (const std::system_error&) {
    // The system would start no more threads (a limit on processes or address space):
    // the files are read on this thread, one after the other.
    SignInOrder(list, memory);
    return;
  }
  ParallelSigning pass(list, plan, memory, std::move(pool));
  pass.Run();
}
