// Worker threads: counting them and the pool.
#include "platform/threads.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {

void ReturnFreedMemory() { malloc_trim(0); }

namespace {
constexpr unsigned kMostThreads = 256;
constexpr unsigned kMostDefaultThreads = 8;
}  // namespace

std::unique_lock<std::mutex> LockAwake(std::mutex& mutex) {
  constexpr int kTries = 128;
  for (int i = 0; i < kTries; ++i) {
    if (mutex.try_lock()) return std::unique_lock(mutex, std::adopt_lock);
    SpinPause();
  }
  return std::unique_lock(mutex);
}

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned ThreadsFromEnvironment() {
  const char* text = std::getenv("GEMELLIX_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  unsigned value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > kMostThreads) return 0;
  }
  return value;
}

unsigned DefaultWorkerThreads() {
  const unsigned asked = ThreadsFromEnvironment();
  if (asked != 0) return asked;
  return std::min(HardwareThreads(), kMostDefaultThreads);
}

unsigned ReadingThreads(bool onRotatingDisk) {
  const unsigned asked = ThreadsFromEnvironment();
  if (asked != 0) return asked;
  return onRotatingDisk ? 1 : DefaultWorkerThreads();
}

WorkerPool::WorkerPool(unsigned threads) {
  const unsigned count = std::max(1u, threads);
  try {
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // The system starts no more threads (a limit on processes or on address space,
        // each thread's stack taking megabytes of it): the pool makes do with those it has.
        if (workers_.empty()) throw;
        break;
      }
    }
  } catch (...) {
    // No memory or no thread for one more: the ones started end before the failure goes
    // on (a thread still running when its object goes would end the program).
    End();
    throw;
  }
}

WorkerPool::~WorkerPool() { End(); }

void WorkerPool::End() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::DropQueued() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  if (running_ == 0) idle_.notify_all();
}

void WorkerPool::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (ending_) return;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // what the task holds is released outside the lock, too
    lock.lock();
    if (--running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

}  // namespace platform
