// Sampling the first and last block of the files of one size to find those no other file can match.
#include "catalog/sign/sampled_blocks.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/file_signing.h"
#include "msg/busy.h"
#include "platform/file.h"
#include "platform/read_buffer.h"
#include "platform/threads.h"

namespace {

// Records sampled per claim of a thread; the main thread ticks the busy window per claim.
constexpr size_t kSamplesPerClaim = 32;
// How long the main thread, its own sampling done, waits for the others between two ticks.
constexpr auto kTickInterval = std::chrono::milliseconds(5);

// A record to sample and what its blocks came to: the CRC-32 of each, a key that files
// with the same blocks share (other blocks may share it too: such files are read whole).
struct Sample {
  const FNodeT* node;
  int position;
  uint64_t key = 0;
  bool read = false;
};

bool SampleFile(Sample& sample) {
  platform::File file;
  if (!file.Open(sample.node->FullName, platform::OpenMode::ReadData)) return false;
  unsigned char* const block =
      platform::ThreadReadBuffer(platform::kSigningBufferSlot, kSampleBlock);
  const int64_t size = sample.node->CmpSize;
  if (file.Read(block, kSampleBlock) != kSampleBlock) return false;
  const uint32_t first = libdeflate_crc32(0, block, kSampleBlock);
  if (!file.Seek(size - kSampleBlock) || file.Read(block, kSampleBlock) != kSampleBlock)
    return false;
  const uint32_t last = libdeflate_crc32(0, block, kSampleBlock);
  sample.key = uint64_t{first} << 32 | last;
  return true;
}

// The samples one lane of the plan reads, claim by claim, on its own threads.
struct SampleLane {
  std::vector<size_t> members;  // indexes into the samples
  std::atomic<size_t> next{0};
  std::unique_ptr<platform::WorkerPool> pool;
};

// Samples the lane's claims until none is left or `stop` is set; `tick` (when given) is
// asked between claims and answers true to stop.
template <typename Tick>
void SampleClaims(std::vector<Sample>& samples, SampleLane& lane, std::atomic<bool>& stop,
                  Tick tick) {
  for (size_t from; !stop.load(std::memory_order_relaxed) &&
                    (from = lane.next.fetch_add(kSamplesPerClaim)) < lane.members.size();) {
    if (tick()) {
      stop.store(true);
      return;
    }
    const size_t to = std::min(from + kSamplesPerClaim, lane.members.size());
    for (size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
      Sample& sample = samples[lane.members[i]];
      try {
        sample.read = SampleFile(sample);
      } catch (const std::bad_alloc&) {
        sample.read = false;  // judged by the signature pass, which meets the shortage as ever
      }
    }
  }
}

// Reads every sample, each lane of the plan on its own threads at once: the calling thread
// takes part in the lane reading in list order (else the first), ticking the busy window,
// and then waits for the others, ticking it too. False when the user pressed Esc.
bool ReadSamples(std::vector<Sample>& samples, const SigningPlan& plan) {
  // Declared first, so that the lanes' workers have ended before they go.
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  size_t running = 0;  // lanes' workers still sampling
  std::vector<SampleLane> lanes(plan.lanes.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t lane =
        plan.laneOf.empty() ? 0 : plan.laneOf[static_cast<size_t>(samples[i].position)];
    lanes[lane].members.push_back(i);
  }
  const size_t own = static_cast<size_t>(std::max(plan.SharedLane(), 0));
  auto noTick = [] { return false; };
  for (size_t l = 0; l < lanes.size(); ++l) {
    SampleLane& lane = lanes[l];
    const unsigned workers = plan.lanes[l].threads - (l == own ? 1 : 0);
    if (lane.members.empty() || workers == 0) continue;
    try {
      lane.pool = std::make_unique<platform::WorkerPool>(workers);
    } catch (const std::system_error&) {
      continue;  // no thread to be had: the calling thread samples the lane
    }
    for (unsigned t = 0; t < lane.pool->Size(); ++t) {
      {
        const std::lock_guard lock(mutex);
        ++running;
      }
      lane.pool->Submit([&] {
        SampleClaims(samples, lane, stop, noTick);
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
      });
    }
  }
  auto tick = [] { return TickBusy(); };
  SampleClaims(samples, lanes[own], stop, tick);
  for (SampleLane& lane : lanes)
    if (!lane.pool) SampleClaims(samples, lane, stop, tick);
  std::unique_lock lock(mutex);
  while (running > 0) {
    if (finished.wait_for(lock, kTickInterval, [&] { return running == 0; })) break;
    lock.unlock();
    if (TickBusy()) stop.store(true);
    lock.lock();
  }
  return !stop.load();
}

}  // namespace

std::vector<bool> UnmatchableBySampling(const FSortListT& list, const SigningPlan& plan) {
  const int count = list.Count();
  std::vector<bool> unmatchable(static_cast<size_t>(count), false);
  // The candidates, class by class: sizes whose every record still needs reading.
  std::vector<std::pair<int64_t, int>> bySize;
  std::vector<int64_t> blocked;  // sizes with a record that cannot be sampled
  for (int p = 0; p < count; ++p) {
    const FNodeT* node = list.Nth(p);
    if (node == nullptr || node->IsSeparator() || node->CmpSize <= kSampledFileSize) continue;
    if (NeedsReading(*node) && node->Kind != kKindGif) {
      bySize.emplace_back(node->CmpSize, p);
    } else {
      blocked.push_back(node->CmpSize);
    }
  }
  std::sort(blocked.begin(), blocked.end());
  std::erase_if(bySize, [&](const auto& entry) {
    return std::binary_search(blocked.begin(), blocked.end(), entry.first);
  });
  if (bySize.empty()) return unmatchable;
  std::sort(bySize.begin(), bySize.end());
  std::vector<Sample> samples;
  samples.reserve(bySize.size());
  for (const auto& [size, position] : bySize) samples.push_back({list.Nth(position), position});
  if (!ReadSamples(samples, plan)) return unmatchable;  // Esc: nothing is judged

  // Within each size, a sampled file whose key no other file of the size has is unique.
  // Files not sampled count as matching anything.
  for (size_t run = 0; run < samples.size();) {
    size_t end = run + 1;
    while (end < samples.size() && samples[end].node->CmpSize == samples[run].node->CmpSize) ++end;
    bool anyUnread = false;
    for (size_t i = run; i < end; ++i) anyUnread = anyUnread || !samples[i].read;
    if (!anyUnread) {
      std::vector<uint64_t> keys;
      keys.reserve(end - run);
      for (size_t i = run; i < end; ++i) keys.push_back(samples[i].key);
      std::sort(keys.begin(), keys.end());
      for (size_t i = run; i < end; ++i) {
        const auto [low, high] = std::equal_range(keys.begin(), keys.end(), samples[i].key);
        if (high - low == 1) unmatchable[static_cast<size_t>(samples[i].position)] = true;
      }
    }
    run = end;
  }
  return unmatchable;
}
