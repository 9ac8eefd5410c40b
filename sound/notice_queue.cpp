// Named notice queues: a process-wide table from handles to queues, each with its own lock.
#include "sound/notice_queue.h"

#include <unistd.h>

#include <map>

namespace sound {

namespace {

// Maps numeric handles to shared queues, so threads can post and read knowing only a number. Post
// and Read look the queue up under the table's lock, let that lock go, then work under the queue's
// own lock, so a reader waiting for a notice does not hold up the table. Closing a queue only
// takes it out of the table.
struct QueueTable {
  std::mutex mutex;
  std::map<QueueHandle, std::shared_ptr<NoticeQueue>> queues;
  QueueHandle nextHandle = 1;
};

QueueTable& Table() {
  static QueueTable table;
  return table;
}

// Hands out a counted reference, so a queue closed while another thread is in Push or Pop lives
// until that call returns.
std::shared_ptr<NoticeQueue> Find(QueueHandle handle) {
  QueueTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.queues.find(handle);
  return it == table.queues.end() ? nullptr : it->second;
}

}  // namespace

QueueHandle NoticeQueue::Create(const std::string& name) {
  QueueTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (const auto& [handle, queue] : table.queues)
    if (queue->Name() == name) return 0;
  // Numbers count up from 1, so a closed queue's old handle finds nothing rather than a newer
  // queue, until the counter wraps.
  const QueueHandle handle = table.nextHandle++;
  table.queues.emplace(handle, std::make_shared<NoticeQueue>(name));
  return handle;
}

QueueHandle NoticeQueue::Open(const std::string& name, int32_t& owner) {
  QueueTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (const auto& [handle, queue] : table.queues) {
    if (queue->Name() != name) continue;
    owner = static_cast<int32_t>(getpid());
    return handle;
  }
  return 0;
}

void NoticeQueue::Close(QueueHandle handle) {
  std::shared_ptr<NoticeQueue> closed;  // released after the table's lock
  QueueTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.queues.find(handle);
  if (it == table.queues.end()) return;
  closed = std::move(it->second);
  table.queues.erase(it);
}

bool NoticeQueue::Post(QueueHandle handle, const Notice& notice) {
  std::shared_ptr<NoticeQueue> queue = Find(handle);
  if (!queue) return false;
  queue->Push(notice);
  return true;
}

bool NoticeQueue::Read(QueueHandle handle, Notice& notice) {
  std::shared_ptr<NoticeQueue> queue = Find(handle);
  if (!queue) return false;
  notice = queue->Pop();
  return true;
}

void NoticeQueue::Push(const Notice& notice) {
  {
    std::lock_guard lock(mutex_);
    notices_.push_back(notice);
  }
  ready_.notify_one();
}

Notice NoticeQueue::Pop() {
  std::unique_lock lock(mutex_);
  // The test also catches notices pushed before the wait began. Close does not signal here; only a
  // pushed notice ends the wait.
  ready_.wait(lock, [this] { return !notices_.empty(); });
  Notice notice = notices_.front();
  notices_.pop_front();
  return notice;
}

}  // namespace sound
