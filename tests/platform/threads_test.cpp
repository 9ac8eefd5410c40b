// The thread counts GEMELLIX_THREADS gives, and the worker pool running, draining and dropping.
#include "platform/threads.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Sets or unsets GEMELLIX_THREADS for one scope. The destructor unsets the variable and does not
// restore a value from before, so later tests in this process find it unset.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) {
    if (value == nullptr) {
      unsetenv("GEMELLIX_THREADS");
    } else {
      setenv("GEMELLIX_THREADS", value, 1);
    }
  }
  ~ThreadsVariable() { unsetenv("GEMELLIX_THREADS"); }
};

TEST(ThreadCount, EnvironmentValues) {
  struct Case {
    const char* value;
    unsigned expected;
  };
  // An expected 0 means the variable gives no usable count: unset, empty, malformed or out of
  // range. 256 is the largest count accepted, 257 already gives 0, and a leading blank or trailing
  // letter spoils the whole value.
  const Case cases[] = {{nullptr, 0}, {"", 0},   {"1", 1},  {"8", 8},  {"256", 256},
                        {"257", 0},   {"-2", 0}, {"4x", 0}, {" 4", 0}, {"99999999999", 0}};
  for (const Case& c : cases) {
    ThreadsVariable variable(c.value);
    EXPECT_EQ(ThreadsFromEnvironment(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(ThreadCount, DefaultIsTheHardwareAtMostEightUnlessAsked) {
  {
    ThreadsVariable variable(nullptr);
    EXPECT_EQ(DefaultWorkerThreads(), std::min(HardwareThreads(), 8u));
  }
  {
    ThreadsVariable variable("12");
    EXPECT_EQ(DefaultWorkerThreads(), 12u);
  }
  {
    ThreadsVariable variable("zero");
    EXPECT_GE(DefaultWorkerThreads(), 1u);
  }
}

TEST(WorkerPool, RunsEveryTaskAndDrains) {
  WorkerPool pool(4);
  EXPECT_EQ(pool.Size(), 4u);
  std::atomic<int> sum{0};
  // 1 + 2 + ... + 1000 = 1000 * 1001 / 2 = 500500, so a lost task or one run twice would show in
  // the sum.
  for (int i = 1; i <= 1000; ++i) pool.Submit([&sum, i] { sum += i; });
  pool.Drain();
  EXPECT_EQ(sum.load(), 500500);
  pool.Drain();  // an idle pool drains at once
}

TEST(WorkerPool, DroppedAndUnstartedTasksNeverRun) {
  // Declared outside the pool's scope because the tasks hold references to it until the pool's
  // destructor has finished.
  std::atomic<int> ran{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    WorkerPool pool(1);
    std::promise<void> started;
    pool.Submit([&] {
      started.set_value();
      released.wait();
      ++ran;
    });
    // Once the only worker is inside the first task, that task is no longer queued. DropQueued can
    // then hit only the ten tasks behind it, each of which would add 100.
    started.get_future().wait();
    for (int i = 0; i < 10; ++i) pool.Submit([&ran] { ran += 100; });
    pool.DropQueued();
    pool.Submit([&ran] { ran += 10000; });  // queued behind the running task
    release.set_value();
    // Leaving the scope drops the queued task and waits for the running one.
  }
  // The running task gives 1. If the worker finishes it and takes the last task before the
  // destructor drops the queue, the sum is 1 + 10000 = 10001.
  EXPECT_TRUE(ran.load() == 1 || ran.load() == 10001) << ran.load();
}

}  // namespace
}  // namespace platform
