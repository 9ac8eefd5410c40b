// The main thread waiting, in list order, for a result a worker thread publishes.
#include "catalog/sign/result_wait.h"

#include <chrono>

#include "msg/busy.h"
#include "platform/threads.h"

namespace {

// How long the main thread waits for a result between two ticks of the busy window, and
// how long it waits awake before it sleeps.
constexpr auto kTickInterval = std::chrono::milliseconds(5);
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(50);

}  // namespace

bool ResultWait::For(const std::atomic<bool>& done, int64_t key) {
  if (done.load(std::memory_order_acquire)) return true;
  if (platform::AwaitAwake([&done] { return done.load(std::memory_order_acquire); },
                           kSpinBeforeSleeping)) {
    return true;
  }
  while (!done.load(std::memory_order_acquire)) {
    {
      std::unique_lock lock(mutex_);
      awaited_.store(key);
      ready_.wait_for(lock, kTickInterval, [&done] { return done.load(); });
      awaited_.store(-1);
    }
    if (!done.load() && TickBusy()) return false;
  }
  return true;
}

void ResultWait::Published(int64_t key) {
  if (awaited_.load() != key) return;
  std::lock_guard lock(mutex_);
  ready_.notify_one();
}

void ResultWait::WakeIfWaiting() {
  if (awaited_.load() < 0) return;
  std::lock_guard lock(mutex_);
  ready_.notify_one();
}
