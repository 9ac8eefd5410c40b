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
inline constexpr size_t kReadAheadEntries = size_t{1} << 17;
// While the walk waits for a directory a worker is reading, the busy window is ticked
// this often, so Esc is answered at once however long the reading takes.
inline constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// How long the walk waits awake for a directory a worker is reading before it sleeps: a
// small directory takes a worker microseconds, less than putting the walk to sleep and
// waking it again costs.
inline constexpr auto kAwakeWait = std::chrono::microseconds(100);
// How long a worker with no directory left to read waits awake for the next before its
// task ends.
inline constexpr auto kReaderLinger = std::chrono::microseconds(200);

struct ListedEntry {
  platform::DirEntry entry;
  int32_t status = 0;  // why an entry of type Other could not be examined
  long resume = 0;     // where reading the directory resumes after this entry
};

struct AheadItem;

// How many directories may be read ahead at most with `descriptors` to hold in all.
size_t ReadAheadLimit(size_t descriptors);

// Where the walk reaches a directory or a piece of one, in the order the walk reaches
// them: a subdirectory's key is its directory's, then the piece that listed it and its
// entry there (counted from 1); a next piece's is its directory's, then the piece and 0,
// so that it comes after every subtree of the piece before it.
// Past kWalkKeyLength numbers a key is cut short (the order of items that deep is then the
// order they were made in), so that a deep tree's keys take no more than a shallow one's.
using WalkKey = std::vector<uint32_t>;
inline constexpr size_t kWalkKeyLength = 32;
WalkKey ChildKey(const WalkKey& directory, uint32_t piece, size_t index);
WalkKey PieceKey(const WalkKey& directory, uint32_t piece);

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

// The item for reading ahead the subdirectory `entry`, entry `index` of its directory's
// piece, through the parent's descriptor.
std::shared_ptr<AheadItem> SubdirectoryItem(const std::shared_ptr<platform::DirReader>& parent,
                                            const platform::DirEntry& entry, size_t index,
                                            WalkKey key);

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
  uint64_t dev = 0;  // the directory's (for a next piece, the one read on)
  uint64_t ino = 0;
  size_t index = 0;     // its entry in the parent's listing; pieces come after every entry
  WalkKey key;          // where the walk reaches it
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
// in the walk.
struct AheadQueue : std::enable_shared_from_this<AheadQueue> {
  struct Order {
    bool operator()(const std::shared_ptr<AheadItem>& a,
                    const std::shared_ptr<AheadItem>& b) const {
      if (a->key != b->key) return a->key < b->key;
      return a->number < b->number;
    }
  };

  explicit AheadQueue(platform::WorkerPool& pool);
  // One task of the pool: reads the first queued item, and the next, until none is left.
  void Work();
  void ReadItem(const std::shared_ptr<AheadItem>& item);
  // Queues the next piece of the directory an item read a piece of, where there is room;
  // the tasks to start for it (TasksWanted).
  size_t QueueNextPiece(const AheadItem& item, const std::shared_ptr<platform::DirReader>& reader,
                        Listing& listing);
  // Under the mutex: how many more tasks of the pool the queued items want (one per
  // worker at most, each reading item after item), counted as started.
  size_t TasksWanted();
  // Outside the mutex: starts that many tasks.
  void StartReaders(size_t count);
  // Outside the mutex: queues an item the walk offers, and starts a task for it if wanted.
  void QueueFromWalk(const std::shared_ptr<AheadItem>& item);
  // The subdirectories of a piece a worker read that it offers for reading ahead itself,
  // made ready outside the mutex; those that fit are queued by QueueChildren.
  std::vector<std::shared_ptr<AheadItem>> ChildrenOf(
      const AheadItem& item, const Listing& listing,
      const std::shared_ptr<platform::DirReader>& reader) const;
  // Under the mutex: queues the children made ready while there is room, in the order of
  // their entries, and notes them in the listing.
  void QueueChildren(std::vector<std::shared_ptr<AheadItem>>& children, Listing& listing);
  // Under the mutex: true when one more item fits.
  bool Room() const { return held < limit && entries + kListingChunk <= kReadAheadEntries; }
  // Under the mutex: queues an item (TasksWanted then says whether a task must start).
  void Queue(const std::shared_ptr<AheadItem>& item);
  // Under the mutex: gives an item up, whatever it came to: a queued one is not read, a
  // running one's answer is thrown away when it ends, a done one's closed, and the next
  // piece it read ahead given up too.
  void Drop(const std::shared_ptr<AheadItem>& item);
  // Under the mutex: gives up what a listing holds read ahead, its next piece included.
  void DropHeld(Listing& listing);

  platform::WorkerPool& pool;
  // Workers offer the subdirectories of what they read themselves, without waiting for the
  // walk to get there: only where the walk's rules for entering one need nothing but its
  // entry (no folders to skip; see ChildrenOf).
  bool workersOffer = false;
  std::mutex mutex;
  std::condition_variable finished;  // a running item ended
  std::set<std::shared_ptr<AheadItem>, Order> queued;
  std::atomic<size_t> queuedCount{0};  // queued.size(), for readers waiting awake
  size_t held = 0;     // items queued, running or done, and dropped ones still running
  size_t entries = 0;  // the entries they hold, or may hold once read
  size_t running = 0;
  size_t readers = 0;  // tasks of the pool reading items
  size_t limit;        // ReadAheadLimit at first, halved each time descriptors run out
  uint64_t made = 0;
};
