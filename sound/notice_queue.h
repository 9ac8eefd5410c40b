// Named first-in-first-out queues of notices, found by a numeric handle, shared between threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace sound {

// Request codes of the notices the command layer posts (the range 0x500..0x505), and the
// one a queue's owner posts to tell its own reader to stop.
namespace notice {
constexpr uint16_t kCommandDone = 0x500;  // a command sent with "notify" has ended
constexpr uint16_t kPassDevice = 0x501;
constexpr uint16_t kPositionChange = 0x502;
constexpr uint16_t kCuePoint = 0x503;
constexpr uint16_t kPlayListMessage = 0x504;
constexpr uint16_t kEvent = 0x505;
constexpr uint16_t kStopReader = 0xFFFF;
}  // namespace notice

// How a command sent with "notify" ended (the `result` of a kCommandDone notice).
namespace notify_result {
constexpr uint16_t kSuccessful = 1;
constexpr uint16_t kSuperseded = 2;  // a newer play on the same device took its place
constexpr uint16_t kAborted = 4;     // the device was closed before the end
constexpr uint16_t kFailed = 8;      // the output failed while playing
}  // namespace notify_result

struct Notice {
  uint16_t request = 0;
  uint16_t result = 0;
  uint32_t deviceId = 0;
  uint32_t userValue = 0;
};

// Handle of an open queue; 0 is no queue.
using QueueHandle = uint32_t;

class NoticeQueue {
 public:
  // Creates the queue `name` and answers its handle; 0 when a queue of that name exists.
  static QueueHandle Create(const std::string& name);
  // The handle of queue `name`, and the process that owns it; 0 when there is none.
  static QueueHandle Open(const std::string& name, int32_t& owner);
  // Removes the queue; notices posted to its handle afterwards are dropped. A reader
  // still waiting on it keeps the queue alive until it has read what is there.
  static void Close(QueueHandle handle);
  // Appends a notice; false when no queue has that handle.
  static bool Post(QueueHandle handle, const Notice& notice);
  // Waits for the next notice of the queue and takes it; false when no queue has that
  // handle.
  static bool Read(QueueHandle handle, Notice& notice);

  explicit NoticeQueue(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void Push(const Notice& notice);
  Notice Pop();

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Notice> notices_;
};

}  // namespace sound
