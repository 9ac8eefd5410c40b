// Worker threads: how many the machine has, how many the user asked for, and a pool of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform {

// The hardware threads the machine runs at once (at least 1).
unsigned HardwareThreads();

// The number of worker threads GEMELLIX_THREADS asks for: 1 to 256, or 0 when the
// variable is unset or not such a number (the caller then decides for itself).
unsigned ThreadsFromEnvironment();

// The default for work that reads files: the hardware threads, at most 8 (beyond that a
// warm cache gains little and a cold disk loses), unless GEMELLIX_THREADS says otherwise.
unsigned DefaultWorkerThreads();

// The threads for reading files: GEMELLIX_THREADS, else one where a file to read lies on a
// rotating disk (more would make its head seek between files), else DefaultWorkerThreads().
unsigned ReadingThreads(bool onRotatingDisk);

// Gives the system back the memory freed since, where the allocator keeps it: most of all
// what other threads allocated (each keeps its own pools), which the thread that frees it
// cannot reuse. A few milliseconds for a catalogue's worth.
void ReturnFreedMemory();

// Tells the processor the thread is waiting in a loop.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits awake, for at most `limit`, until `ready()` answers true; false when it did not in
// that time. For waits shorter than putting a thread to sleep and waking it again takes.
template <typename Ready>
bool AwaitAwake(Ready ready, std::chrono::steady_clock::duration limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  do {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      SpinPause();
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Locks `mutex`, trying a while awake before sleeping on it: for the short sections that
// worker threads and the thread feeding them share, where a sleep and a wake-up would cost
// more than the section itself.
[[nodiscard]] std::unique_lock<std::mutex> LockAwake(std::mutex& mutex);

// A fixed set of worker threads taking tasks from one queue, first in, first out. Tasks
// must not throw. Destroying the pool drops the tasks not yet started and waits for the
// running ones to end. Where the system starts fewer threads than asked, the pool has
// those (Size() says how many); where it starts none, the constructor throws
// std::system_error.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Size() const { return static_cast<unsigned>(workers_.size()); }
  void Submit(std::function<void()> task);
  // Drops every task not yet started; running tasks go on.
  void DropQueued();
  // Waits until the queue is empty and no task runs.
  void Drain();

 private:
  void Work();
  // Drops the queue and joins every thread.
  void End();

  std::mutex mutex_;
  std::condition_variable wake_;  // a task was queued, or the pool ends
  std::condition_variable idle_;  // the queue emptied and the last task ended
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

// Runs `work(i)` for every i below `count`, on the pool's threads and the calling one, and
// returns once all are done; false when memory ran out in any (that one stops, the others
// go on).
template <typename Work>
bool RunEach(WorkerPool& pool, size_t count, Work work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  auto take = [&] {
    try {
      for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
    } catch (const std::bad_alloc&) {
      outOfMemory.store(true);
    }
  };
  try {
    for (unsigned t = 0; t < pool.Size(); ++t) pool.Submit(take);
  } catch (const std::bad_alloc&) {
    outOfMemory.store(true);  // the tasks queued and this thread do the work
  }
  take();
  pool.Drain();
  return !outOfMemory.load();
}

}  // namespace platform
