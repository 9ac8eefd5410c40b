// Sampling the first and last block of the files of one size to find those no other file can match.
#include "catalog/sign/sampled_blocks.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// Samples [from, to) of `samples`; false once `stop` is set.
void SampleRange(std::vector<Sample>& samples, size_t from, size_t to,
                 const std::atomic<bool>& stop) {
  for (size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
    try {
      samples[i].read = SampleFile(samples[i]);
    } catch (const std::bad_alloc&) {
      samples[i].read = false;  // judged by the signature pass, which meets the shortage as ever
    }
  }
}

}  // namespace

std::vector<bool> UnmatchableBySampling(const FSortListT& list, unsigned threads) {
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

  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t from; !stop.load(std::memory_order_relaxed) &&
                      (from = next.fetch_add(kSamplesPerClaim)) < samples.size();) {
      SampleRange(samples, from, std::min(from + kSamplesPerClaim, samples.size()), stop);
    }
  };
  std::unique_ptr<platform::WorkerPool> pool;
  if (threads > 1) {
    try {
      pool = std::make_unique<platform::WorkerPool>(threads - 1);
      for (unsigned t = 0; t < pool->Size(); ++t) pool->Submit(work);
    } catch (const std::system_error&) {
      pool.reset();  // no thread to be had: this one samples alone
    }
  }
  // This thread samples too, ticking the busy window between its claims.
  for (size_t from; !stop.load() && (from = next.fetch_add(kSamplesPerClaim)) < samples.size();) {
    if (TickBusy()) {
      stop.store(true);
      break;
    }
    SampleRange(samples, from, std::min(from + kSamplesPerClaim, samples.size()), stop);
  }
  if (pool) pool->Drain();
  if (stop.load()) return unmatchable;  // Esc: nothing is judged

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
