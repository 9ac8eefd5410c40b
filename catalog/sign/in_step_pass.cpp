// The signature pass that reads the files of one size in step and notes their byte twins; rotating disks by lanes of their own.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/byte_twins.h"
#include "catalog/sign/file_signing.h"
#include "catalog/sign/in_step_reading.h"
#include "catalog/sign/reading_lane.h"
#include "catalog/sign/result_wait.h"
#include "catalog/sign/signature.h"
#include "catalog/sign/signing_pass.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/threads.h"

namespace {

// What became of the record at one list position.
struct Outcome {
  int32_t sig = kNoSignature;
  int32_t status = 0;  // the reader's LastStatus
  uint32_t read = 0;   // its read in step, 0 when it was read alone
  uint32_t label = 0;
  bool planned = false;  // it needed reading when the pass began
  bool isSigned = false;
  bool outOfMemory = false;
  std::atomic<bool> done{false};
};

// The records read together: members_[first, first + count), in list order.
struct Job {
  uint32_t first;
  uint32_t count;
  uint32_t read;  // 0 for a record read alone
};

// Calls `visit(run, end, inStep)` for every run [run, end) of equal sizes in `bySize`
// (sorted by size): `inStep` when its files are read in step together.
template <typename Visit>
void ForEachSizeRun(const std::vector<std::pair<int64_t, int>>& bySize, Visit visit) {
  for (size_t run = 0; run < bySize.size();) {
    size_t end = run + 1;
    while (end < bySize.size() && bySize[end].first == bySize[run].first) ++end;
    visit(run, end, FitsInStep(end - run, bySize[run].first));
    run = end;
  }
}

class InStepSigning {
 public:
  InStepSigning(FSortListT& list, const SigningPlan& plan, ByteTwins& twins,
                ReadErrorMemory& memory)
      : list_(list), plan_(plan), twins_(twins), memory_(memory) {}
  ~InStepSigning() {
    StopLanes();
    StopWorkers();
  }
  InStepSigning(const InStepSigning&) = delete;
  InStepSigning& operator=(const InStepSigning&) = delete;

  void Plan();
  // The lanes reading the files of rotating disks; false when the system would not start
  // their threads.
  bool MakeLanes();
  void StartWorkers(unsigned threads);
  void Apply();

 private:
  bool TakeFromLane(int position);
  bool GoOnAfterFailure(int position, const FNodeT& node);
  void StartLanesFrom(int position);
  void StopLanes();
  int FeedLanes();
  void Work();
  void RunJob(size_t j);
  bool WaitFor(int position);
  void StopWorkers();

  FSortListT& list_;
  const SigningPlan& plan_;
  ByteTwins& twins_;
  ReadErrorMemory& memory_;
  std::unique_ptr<Outcome[]> outcomes_;  // by list position, made by Plan
  std::vector<int> members_;
  std::vector<Job> jobs_;  // in the order of their first records

  std::atomic<size_t> nextJob_{0};
  std::atomic<bool> stop_{false};
  ResultWait results_;               // the records read, by list position
  bool lanesStopRequested_ = false;  // Esc seen while a lane put a batch in disk order
  std::vector<std::unique_ptr<ReadingLane>> lanes_;
  int laneNext_ = INT_MAX;  // the list position a lane reads next
  // Last, so that it goes first.
  std::unique_ptr<platform::WorkerPool> pool_;
};

// Every record of the shared lane to read becomes part of a job: the files of one size
// that fit in one step together, any other alone; the jobs in the order of their first
// records, so that the reading follows the list as the main thread does. Each array is
// sized exactly once and what only the planning needs goes before the outcomes are made,
// so that the pass adds as little as it can to a catalogue's worth of records.
void InStepSigning::Plan() {
  const int count = list_.Count();
  const int shared = plan_.SharedLane();
  // Whether the record at `p` is one of the shared lane's to read.
  auto reads = [this, shared](int p, const FNodeT*& node) {
    if (!plan_.laneOf.empty() && plan_.laneOf[static_cast<size_t>(p)] != shared) return false;
    node = list_.Nth(p);
    return node != nullptr && NeedsReading(*node);
  };
  size_t reading = 0;
  size_t gifs = 0;
  for (int p = 0; p < count; ++p) {
    const FNodeT* node = nullptr;
    if (!reads(p, node)) continue;
    ++reading;
    gifs += node->Kind == kKindGif;
  }
  std::vector<std::pair<int64_t, int>> bySize;  // size, position
  bySize.reserve(reading - gifs);
  for (int p = 0; p < count; ++p) {
    const FNodeT* node = nullptr;
    if (reads(p, node) && node->Kind != kKindGif) bySize.emplace_back(node->CmpSize, p);
  }
  std::sort(bySize.begin(), bySize.end());
  size_t jobCount = gifs;
  ForEachSizeRun(bySize, [&jobCount](size_t run, size_t end, bool inStep) {
    jobCount += inStep ? 1 : end - run;
  });
  std::vector<Job> jobs;
  jobs.reserve(jobCount);
  members_.reserve(reading);
  ForEachSizeRun(bySize, [&](size_t run, size_t end, bool inStep) {
    if (inStep) {
      jobs.push_back({static_cast<uint32_t>(members_.size()), static_cast<uint32_t>(end - run),
                      twins_.NextRead()});
      for (size_t i = run; i < end; ++i) members_.push_back(bySize[i].second);
      return;
    }
    for (size_t i = run; i < end; ++i) {
      jobs.push_back({static_cast<uint32_t>(members_.size()), 1, 0});
      members_.push_back(bySize[i].second);
    }
  });
  std::vector<std::pair<int64_t, int>>().swap(bySize);
  for (int p = 0; p < count && gifs != 0; ++p) {
    const FNodeT* node = nullptr;
    if (!reads(p, node) || node->Kind != kKindGif) continue;
    jobs.push_back({static_cast<uint32_t>(members_.size()), 1, 0});
    members_.push_back(p);
  }
  std::sort(jobs.begin(), jobs.end(),
            [this](const Job& a, const Job& b) { return members_[a.first] < members_[b.first]; });
  jobs_ = std::move(jobs);
  size_t inStep = 0;
  for (const Job& job : jobs_) inStep += job.count > 1 ? job.count : 0;
  twins_.Reserve(inStep);
  outcomes_ = std::make_unique<Outcome[]>(static_cast<size_t>(count));
  for (const int position : members_) outcomes_[static_cast<size_t>(position)].planned = true;
}

bool InStepSigning::MakeLanes() {
  if (plan_.lanes.size() < 2) return true;
  lanes_ = MakeReadingLanes(list_, plan_, memory_, lanesStopRequested_, plan_.SharedLane());
  return !lanes_.empty();
}

void InStepSigning::StartLanesFrom(int position) {
  lanesStopRequested_ = false;
  for (const auto& lane : lanes_) lane->StartFrom(position);
}

void InStepSigning::StopLanes() {
  for (const auto& lane : lanes_) lane->Stop();
}

// Keeps the lanes' windows filled; answers the list position a lane reads next.
int InStepSigning::FeedLanes() {
  int next = INT_MAX;
  for (const auto& lane : lanes_) {
    lane->Feed();
    next = std::min(next, lane->NextPosition());
  }
  return next;
}

void InStepSigning::StartWorkers(unsigned threads) {
  if (threads <= 1 || jobs_.size() < 2) return;  // read on the calling thread
  try {
    pool_ = std::make_unique<platform::WorkerPool>(threads);
  } catch (const std::system_error&) {
    return;  // the system would start no thread: the calling thread reads
  }
  for (unsigned i = 0; i < pool_->Size(); ++i) pool_->Submit([this] { Work(); });
}

void InStepSigning::StopWorkers() {
  stop_.store(true);
  if (pool_) pool_->Drain();
}

// A worker: takes the next job until none is left. Every job is known before the workers
// start, so a worker never sleeps for work; a job at a time keeps a few large classes
// spread over all the threads.
void InStepSigning::Work() {
  while (!stop_.load(std::memory_order_relaxed)) {
    const size_t j = nextJob_.fetch_add(1);
    if (j >= jobs_.size()) return;
    RunJob(j);
  }
}

// Reads job `j` and publishes its outcomes.
void InStepSigning::RunJob(size_t j) {
  const Job& job = jobs_[j];
  const int* const positions = members_.data() + job.first;
  bool outOfMemory = false;
  try {
    if (job.count == 1) {
      Outcome& outcome = outcomes_[static_cast<size_t>(positions[0])];
      int32_t sig = kNoSignature;
      outcome.isSigned = SignRecordFile(*list_.Nth(positions[0]), nullptr, &stop_, sig);
      outcome.sig = sig;
      outcome.status = LastStatus;
    } else {
      std::vector<const std::string*> paths(job.count);
      std::vector<InStepFile> files(job.count);
      for (uint32_t i = 0; i < job.count; ++i) paths[i] = &list_.Nth(positions[i])->FullName;
      ReadInStep(paths.data(), job.count, list_.Nth(positions[0])->CmpSize, &stop_, files.data());
      for (uint32_t i = 0; i < job.count; ++i) {
        Outcome& outcome = outcomes_[static_cast<size_t>(positions[i])];
        outcome.isSigned = files[i].isSigned;
        outcome.sig = files[i].crc;
        outcome.status = files[i].status;
        outcome.read = job.read;
        outcome.label = files[i].label;
      }
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;  // handed to the main thread, which meets it where the pass in order would
  }
  for (uint32_t i = 0; i < job.count; ++i) {
    Outcome& outcome = outcomes_[static_cast<size_t>(positions[i])];
    if (outOfMemory) {
      outcome.isSigned = false;
      outcome.outOfMemory = true;
    }
    outcome.done.store(true, std::memory_order_release);
  }
  results_.WakeIfWaiting();
}

// False when the user asked to stop. The busy window is ticked once per record and every
// few milliseconds while its result is not in; without workers the jobs are read here.
bool InStepSigning::WaitFor(int position) {
  if (TickBusy()) return false;
  const Outcome& outcome = outcomes_[static_cast<size_t>(position)];
  if (!pool_) {
    while (!outcome.done.load(std::memory_order_relaxed)) {
      const size_t j = nextJob_.fetch_add(1);
      if (j >= jobs_.size()) break;  // cannot be: the record's job comes before any later one
      RunJob(j);
      if (!outcome.done.load(std::memory_order_relaxed) && TickBusy()) return false;
    }
    return true;
  }
  return results_.For(outcome.done, position);
}

// Applies every record's outcome in list order, as the pass in order would have found it.
void InStepSigning::Apply() {
  const int count = list_.Count();
  StartLanesFrom(0);
  laneNext_ = FeedLanes();
  for (int p = 0; p < count; ++p) {
    if (p == laneNext_) {
      if (!TakeFromLane(p)) return;
      continue;
    }
    const Outcome& outcome = outcomes_[static_cast<size_t>(p)];
    if (!outcome.planned) continue;
    FNodeT& node = *list_.Nth(p);
    if (memory_.Skips(node)) continue;
    ShowSigning(node);
    if (!WaitFor(p)) {
      // Esc: the record at hand keeps no signature whatever its reader got.
      LastStatus = status::kUserAbort;
    } else {
      if (outcome.outOfMemory) throw std::bad_alloc();
      LastStatus = outcome.status;
      if (outcome.isSigned) {
        ApplySignature(node, outcome.sig);
        if (outcome.read != 0) twins_.Add(&node, {outcome.read, outcome.label});
      }
    }
    if (LastStatus == status::kNone) continue;
    // The rest of a tree or drive skipped is passed over above.
    if (!GoOnAfterFailure(p, node)) return;
  }
}

// Takes the record at `position` from the lane that read it; false to stop.
bool InStepSigning::TakeFromLane(int position) {
  for (const auto& lane : lanes_) {
    if (lane->NextPosition() != position) continue;
    if (!lane->TakeNext() && !GoOnAfterFailure(position, lane->Taken())) return false;
    laneNext_ = FeedLanes();
    return true;
  }
  return true;  // cannot be: laneNext_ is a lane's next position
}

// After the record at `position` failed (LastStatus), as GoOnAfterFailure. While the
// user is asked, the lanes read nothing, as in the other passes; they go on after it.
bool InStepSigning::GoOnAfterFailure(int position, const FNodeT& node) {
  if (lanes_.empty() || !memory_.Asks(node, LastStatus))
    return memory_.GoOnAfterFailure(node, LastStatus);
  StopLanes();
  if (!memory_.GoOnAfterFailure(node, LastStatus)) return false;
  StartLanesFrom(position + 1);
  laneNext_ = FeedLanes();
  return true;
}

}  // namespace

void SignInStep(FSortListT& list, const SigningPlan& plan, ByteTwins& twins,
                ReadErrorMemory& memory) {
  InStepSigning pass(list, plan, twins, memory);
  if (!pass.MakeLanes()) {
    // The system would start no more threads: the files are read on this thread.
    SignInOrder(list, memory);
    return;
  }
  pass.Plan();
  pass.StartWorkers(plan.lanes[static_cast<size_t>(std::max(plan.SharedLane(), 0))].threads);
  pass.Apply();
}
