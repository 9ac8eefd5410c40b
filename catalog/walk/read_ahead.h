// Reading directories ahead of the walk on worker threads: the pieces of a listing and the queue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalog/walk/scan.h"
#include "platform/directory.h"
#include "platform/threads.h"

// Entries of one directory read at a time into memory, and the entries the directories
// read ahead of the walk may hold.
inline constexpr size_t kListingChunk = kScanListingPiece;
inline constexpr size_t kReadAheadEntries = size_t{1} << 16;
// While the walk waits for a directory a worker is reading, the busy window is ticked
// this often, so Esc is answered at once however long the reading takes.
inline constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// How long the walk waits awake for a directory a worker is reading before it sleeps: a
// small directory takes a worker microseconds, less than putting the walk to sleep and
// waking it again costs.
inline constexpr auto kAwakeWait = std::chrono::microseconds(100);

struct ListedEntry {
  platform::DirEntry entry;
  int32_t status = 0;  // why an entry of type Other could not be examined
  long resume = 0;     // where reading the directory resumes after this entry
};

struct AheadItem;

// A piece of a directory's entries, in the order the directory gave them, and the
// subdirectories among them that are being read ahead.
struct Listing {
  std::vector<ListedEntry> entries;
  size_t next = 0;        // the entry the walk takes next
  size_t considered = 0;  // entries before this one were offered for reading ahead
  long start = 0;         // where reading the directory resumes before the first entry
  bool complete = false;  // the end of the directory (or a read error) was reached
  int32_t endStatus = 0;  // the read error that ended it
  std::vector<std::shared_ptr<AheadItem>> ahead;  // in the order of their entries
  size_t aheadNext = 0;                           // the first of them the walk has not reached yet
  std::shared_ptr<AheadItem> more;                // the directory's next piece, being read ahead
};

// Reads the names of a directory's next piece; its entries are examined after
// (ExamineAll), so that the next piece's names can be read meanwhile.
void ReadNames(platform::DirReader& reader, Listing& listing);
// Examines every entry of a piece; those gone since they were listed leave it.
void ExamineAll(int dirFd, Listing& listing);
// Reads the next piece of a directory.
void ReadChunk(platform::DirReader& reader, Listing& listing);

// A subdirectory a worker opens (through its parent's descriptor, checked to be the
// directory that was listed) and reads the first piece of; or the next piece of a
// directory the walk is in, read on from where its last piece ended.
struct AheadItem {
  enum class State { Queued, Running, Done, Dropped };
  // Set before it is queued; the parent is kept open until the child is.
  bool nextPiece = false;  // `reader` is then the directory to read on
  std::shared_ptr<platform::DirReader> parent;
  int parentFd = -1;
  std::string name;
  uint64_t dev = 0;
  uint64_t ino = 0;
  size_t depth = 0;     // the parent's level: deeper ones come sooner in the walk
  size_t index = 0;     // its entry in the parent's listing; pieces come after every entry
  uint64_t number = 0;  // in the order items were made
  // Under the queue's mutex.
  State state = State::Queued;
  // Set (also under the mutex) once a worker has ended it: the walk waiting for it looks
  // at this awake, without the mutex, before it sleeps.
  std::atomic<bool> ended{false};
  // The worker's answer, once Done: no listing when the directory could not be opened.
  std::shared_ptr<platform::DirReader> reader;
  std::unique_ptr<Listing> listing;
  int32_t status = 0;
  bool outOfMemory = false;  // a next piece was cut short: the entries read are lost
};

// What the walk shares with the workers. Workers take the queued item that comes first
// in the walk: the deepest level's first.
struct AheadQueue : std::enable_shared_from_this<AheadQueue> {
  struct Order {
    bool operator()(const std::shared_ptr<AheadItem>& a,
                    const std::shared_ptr<AheadItem>& b) const {
      if (a->depth != b->depth) return a->depth > b->depth;
      if (a->index != b->index) return a->index < b->index;
      return a->number < b->number;
    }
  };

  explicit AheadQueue(platform::WorkerPool& pool) : pool(pool) {}
  // One task of the pool: reads the first queued item, if any is left.
  void Work();
  // Under the mutex: true when one more item fits.
  bool Room() const { return held < limit && entries + kListingChunk <= kReadAheadEntries; }
  // Under the mutex: queues an item and a task of the pool for it.
  void Queue(const std::shared_ptr<AheadItem>& item);
  // Under the mutex: gives an item up, whatever it came to: a queued one is not read, a
  // running one's answer is thrown away when it ends, a done one's closed, and the next
  // piece it read ahead given up too.
  void Drop(const std::shared_ptr<AheadItem>& item);

  platform::WorkerPool& pool;
  std::mutex mutex;
  std::condition_variable finished;  // a running item ended
  std::set<std::shared_ptr<AheadItem>, Order> queued;
  size_t held = 0;     // items queued, running or done, and dropped ones still running
  size_t entries = 0;  // the entries they hold, or may hold once read
  size_t running = 0;
  size_t limit = kScanReadAheadDirectories;  // halved each time descriptors run out
  uint64_t made = 0;
};
