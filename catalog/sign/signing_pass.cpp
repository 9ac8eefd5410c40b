// The signature pass on worker threads: files read ahead by a lane per kind of storage, results applied in list order.
#include "catalog/sign/signing_pass.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/sign/reading_lane.h"
#include "msg/status.h"

namespace {

// The pass over the plan's lanes: each reads its records ahead; the main thread takes the
// results in list order, whichever lane read them.
class ParallelSigning {
 public:
  ParallelSigning(ReadErrorMemory& memory, std::vector<std::unique_ptr<ReadingLane>> lanes,
                  std::unique_ptr<bool> stopRequested)
      : memory_(memory), stopRequested_(std::move(stopRequested)), lanes_(std::move(lanes)) {}
  ~ParallelSigning() { StopAll(); }
  ParallelSigning(const ParallelSigning&) = delete;
  ParallelSigning& operator=(const ParallelSigning&) = delete;

  void Run();

 private:
  void StartAllFrom(int position);
  void StopAll();
  ReadingLane* FeedAndFindNext();

  ReadErrorMemory& memory_;
  // Esc seen while a lane sorted a batch; the record at hand stops. Shared with the lanes.
  std::unique_ptr<bool> stopRequested_;
  std::vector<std::unique_ptr<ReadingLane>> lanes_;
};

void ParallelSigning::Run() {
  StartAllFrom(0);
  while (ReadingLane* lane = FeedAndFindNext()) {
    if (lane->TakeNext()) continue;
    const FNodeT& node = lane->Taken();
    if (!memory_.Asks(node, LastStatus)) {
      // Skipped and counted without a question: the reading goes on undisturbed.
      memory_.GoOnAfterFailure(node, LastStatus);
      continue;
    }
    // Nothing is read while the user decides, as in the pass in order: a failing disk is
    // left alone, and what was read ahead is read again should the answer be to go on.
    StopAll();
    // A tree skipped: the lanes get no more of its records.
    if (!memory_.GoOnAfterFailure(node, LastStatus)) return;
    StartAllFrom(lane->TakenPosition() + 1);
  }
}

void ParallelSigning::StartAllFrom(int position) {
  *stopRequested_ = false;
  for (const auto& lane : lanes_) lane->StartFrom(position);
}

void ParallelSigning::StopAll() {
  for (const auto& lane : lanes_) lane->Stop();
}

// Keeps every lane's window filled (the lanes reading in list order first, so that their
// workers start while a rotating disk's batch is put in order) and answers the lane
// holding the next record in list order, or nullptr when none is left.
ReadingLane* ParallelSigning::FeedAndFindNext() {
  ReadingLane* next = nullptr;
  for (const auto& lane : lanes_) {
    lane->Feed();
    const int position = lane->NextPosition();
    if (position != INT_MAX && (next == nullptr || position < next->NextPosition()))
      next = lane.get();
  }
  return next;
}

}  // namespace

void SignInParallel(FSortListT& list, const SigningPlan& plan, ReadErrorMemory& memory) {
  auto stopRequested = std::make_unique<bool>(false);
  std::vector<std::unique_ptr<ReadingLane>> lanes =
      MakeReadingLanes(list, plan, memory, *stopRequested, -1);
  if (lanes.empty()) {
    // The system would start no more threads: the files are read on this thread, one
    // after the other.
    SignInOrder(list, memory);
    return;
  }
  ParallelSigning pass(memory, std::move(lanes), std::move(stopRequested));
  pass.Run();
}
