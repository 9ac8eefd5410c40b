// The main thread waiting, in list order, for a result a worker thread publishes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A worker publishes a result by setting its own flag; the main thread waits for it
// awake for a few microseconds first (a small file takes a worker no longer than
// that, less than being put to sleep and woken), then asleep, ticking the busy window
// every few milliseconds. Results are named by a number of the caller's (a list position,
// a job), so that a worker wakes the main thread only for the one it sleeps on.
class ResultWait {
 public:
  // Waits until `done` is set; false when the user asked to stop meanwhile.
  bool For(const std::atomic<bool>& done, int64_t key);
  // For a worker that has set the flag of result `key`: wakes the main thread if it
  // sleeps on that result.
  void Published(int64_t key);
  // For a worker that has set flags of several results: wakes the main thread if it
  // sleeps on any.
  void WakeIfWaiting();

 private:
  std::atomic<int64_t> awaited_{-1};  // the result the main thread sleeps on
  std::mutex mutex_;
  std::condition_variable ready_;
};
