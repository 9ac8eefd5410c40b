// One lane of the signature pass on worker threads: the files of one kind of storage, read ahead.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "catalog/sign/result_wait.h"
#include "catalog/sign/signing_pass.h"
#include "platform/threads.h"

class FNodeT;
class FSortListT;

// The records of one lane of a plan, read and signed by the lane's own workers a bounded
// window ahead of the main thread, which takes every result in list order. A lane in
// physical order reads its window batch by batch in the order of the files' data on the
// disk. All but the workers' reading happens on the main thread.
class ReadingLane {
 public:
  // `lane` is the lane's number in `plan`; `stopRequested` is the pass's own flag, set
  // here when the user presses Esc while a batch is put in disk order, and looked at
  // before every record taken.
  ReadingLane(FSortListT& list, const SigningPlan& plan, uint8_t lane, ReadErrorMemory& memory,
              std::unique_ptr<platform::WorkerPool> pool, bool& stopRequested);
  ~ReadingLane() { Stop(); }
  ReadingLane(const ReadingLane&) = delete;
  ReadingLane& operator=(const ReadingLane&) = delete;

  // Forgets whatever was handed over; the lane's records from list position `position` on
  // are read next.
  void StartFrom(int position);
  // Ends the workers' reading (a file being read is cut short) and waits for them.
  void Stop();
  // Hands the workers the lane's next records, as far as the window reaches.
  void Feed();
  // The list position of the next record to take, INT_MAX when the lane has no record in
  // hand (after Feed: none is left).
  int NextPosition() const {
    return applied_ == fed_.load(std::memory_order_relaxed) ? INT_MAX : SlotOf(applied_).position;
  }
  // Takes the next record: shows it, waits for its result while ticking the busy window,
  // and applies it as EnsureSig would. True when nothing went wrong; LastStatus is the
  // record's status (10300 when the user pressed Esc: the lane's workers are then
  // stopped, and it reads again from StartFrom). Its record is `Taken()`.
  bool TakeNext();
  FNodeT& Taken() const { return *taken_; }
  int TakenPosition() const { return takenPosition_; }

 private:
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

  bool Holds(int position) const;
  void SortByDiskPlace(int64_t from, int64_t to);
  bool WaitFor(int64_t job, Slot& slot);
  void Work();
  Slot& SlotOf(int64_t job);
  const Slot& SlotOf(int64_t job) const;
  int64_t JobAt(int64_t readIndex) const;

  FSortListT& list_;
  const std::vector<uint8_t>& laneOf_;
  const uint8_t lane_;
  const bool physicalOrder_;
  ReadErrorMemory& memory_;
  bool& stopRequested_;
  bool workersRunning_ = false;
  FNodeT* taken_ = nullptr;
  int takenPosition_ = 0;

  // Jobs are numbered from 0 from each start; job j lives in slot j % the window.
  std::vector<Slot> slots_;
  std::vector<int64_t> readOrder_;  // physical order: read index -> job, per batch
  int nextPosition_ = 0;            // the next list position to look at
  int64_t applied_ = 0;             // jobs the main thread has taken

  // Shared with the workers.
  std::atomic<int64_t> fed_{0};      // jobs handed over
  std::atomic<int64_t> claimed_{0};  // read indexes taken by a worker
  std::atomic<bool> stop_{false};    // workers end their reading and return
  std::mutex mutex_;
  std::condition_variable workReady_;  // more jobs, or stop
  ResultWait results_;                 // the jobs done, by job
  // Last, so that it goes first.
  std::unique_ptr<platform::WorkerPool> pool_;
};

// The lanes of a plan but lane `leaveOut` (-1: none), in the plan's order, each with its
// workers; none when the system would not start a thread for one of them.
std::vector<std::unique_ptr<ReadingLane>> MakeReadingLanes(FSortListT& list,
                                                           const SigningPlan& plan,
                                                           ReadErrorMemory& memory,
                                                           bool& stopRequested, int leaveOut);
