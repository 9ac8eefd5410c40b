// Reading directories ahead of the walk: the workers' queue, and the walk's side of it.
#include "catalog/walk/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "catalog/walk/tree_walk.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/errno_status.h"
#include "platform/file.h"

void ReadNames(platform::DirReader& reader, Listing& listing) {
  listing.entries.clear();
  listing.next = listing.considered = 0;
  listing.ahead.clear();
  listing.aheadNext = 0;
  listing.start = reader.Tell();
  while (listing.entries.size() < kListingChunk) {
    ListedEntry& listed = listing.entries.emplace_back();
    if (!reader.NextName(listed.entry)) {
      listing.entries.pop_back();
      listing.complete = true;
      listing.endStatus = reader.Status();
      return;
    }
    listed.resume = reader.Tell();
  }
}

void ExamineAll(int dirFd, Listing& listing) {
  size_t kept = 0;
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    ListedEntry& listed = listing.entries[i];
    if (!platform::ExamineEntry(dirFd, listed.entry, listed.status)) continue;
    if (kept != i) listing.entries[kept] = std::move(listed);
    ++kept;
  }
  listing.entries.resize(kept);
}

void ReadChunk(platform::DirReader& reader, Listing& listing) {
  ReadNames(reader, listing);
  ExamineAll(reader.Fd(), listing);
}

namespace {

WalkKey ExtendedKey(const WalkKey& directory, uint32_t piece, uint32_t entry) {
  if (directory.size() + 2 > kWalkKeyLength) return directory;
  WalkKey key;
  key.reserve(directory.size() + 2);
  key = directory;
  key.push_back(piece);
  key.push_back(entry);
  return key;
}

}  // namespace

std::shared_ptr<AheadItem> SubdirectoryItem(const std::shared_ptr<platform::DirReader>& parent,
                                            const platform::DirEntry& entry, size_t index,
                                            WalkKey key) {
  auto item = std::make_shared<AheadItem>();
  item->parent = parent;
  item->parentFd = parent->Fd();
  item->name = entry.name;
  item->dev = entry.dev;
  item->ino = entry.ino;
  item->index = index;
  item->key = std::move(key);
  return item;
}

WalkKey ChildKey(const WalkKey& directory, uint32_t piece, size_t index) {
  return ExtendedKey(directory, piece, static_cast<uint32_t>(index + 1));
}

WalkKey PieceKey(const WalkKey& directory, uint32_t piece) {
  return ExtendedKey(directory, piece, 0);
}

namespace {

// The key of the directory an item reads, and the piece it reads of it.
void DirectoryOfItem(const AheadItem& item, WalkKey& directory, uint32_t& piece) {
  if (!item.nextPiece || item.key.size() < 2) {
    directory = item.key;
    piece = 0;
    return;
  }
  directory.assign(item.key.begin(), item.key.end() - 2);
  piece = item.key[item.key.size() - 2];
}

}  // namespace

size_t ReadAheadLimit(size_t descriptors) {
  return std::clamp(descriptors / 4, kScanReadAheadFewest, kScanReadAheadDirectories);
}

AheadQueue::AheadQueue(platform::WorkerPool& pool)
    : pool(pool), limit(ReadAheadLimit(platform::DescriptorLimit(4 * kScanReadAheadDirectories))) {}

void AheadQueue::Queue(const std::shared_ptr<AheadItem>& item) {
  item->number = ++made;
  queued.insert(item);
  queuedCount.store(queued.size(), std::memory_order_relaxed);
  ++held;
  entries += kListingChunk;
}

size_t AheadQueue::TasksWanted() {
  const size_t wanted = std::min<size_t>(queued.size(), pool.Size());
  if (wanted <= readers) return 0;
  const size_t more = wanted - readers;
  readers = wanted;
  return more;
}

void AheadQueue::QueueFromWalk(const std::shared_ptr<AheadItem>& item) {
  size_t tasks = 0;
  {
    const auto lock = platform::LockAwake(mutex);
    Queue(item);
    tasks = TasksWanted();
  }
  StartReaders(tasks);
}

void AheadQueue::StartReaders(size_t count) {
  for (size_t i = 0; i < count; ++i) pool.Submit([queue = shared_from_this()] { queue->Work(); });
}

void AheadQueue::Work() {
  for (;;) {
    std::shared_ptr<AheadItem> item;
    {
      auto lock = platform::LockAwake(mutex);
      if (queued.empty()) {
        // The walk queues the next directory a few microseconds on, as a rule: waiting
        // for it awake spares the walk the call that would wake a sleeping worker.
        lock.unlock();
        const bool more = platform::AwaitAwake(
            [this] { return queuedCount.load(std::memory_order_relaxed) != 0; }, kReaderLinger);
        lock.lock();
        if (more && !queued.empty()) continue;
        if (queued.empty()) {
          --readers;
          return;
        }
      }
      item = *queued.begin();
      queued.erase(queued.begin());
      queuedCount.store(queued.size(), std::memory_order_relaxed);
      item->state = AheadItem::State::Running;
      ++running;
    }
    ReadItem(item);
  }
}

void AheadQueue::Drop(const std::shared_ptr<AheadItem>& item) {
  switch (item->state) {
    case AheadItem::State::Queued:
      queued.erase(item);
      queuedCount.store(queued.size(), std::memory_order_relaxed);
      --held;
      entries -= kListingChunk;
      item->parent.reset();
      item->reader.reset();
      break;
    case AheadItem::State::Done:
      --held;
      if (item->listing) {
        entries -= item->listing->entries.size();
        DropHeld(*item->listing);
      }
      item->reader.reset();
      item->listing.reset();
      break;
    case AheadItem::State::Running:
    case AheadItem::State::Dropped: break;
  }
  item->state = AheadItem::State::Dropped;
}

void AheadQueue::DropHeld(Listing& listing) {
  for (size_t i = listing.aheadNext; i < listing.ahead.size(); ++i) Drop(listing.ahead[i]);
  listing.ahead.clear();
  listing.aheadNext = 0;
  if (listing.more) Drop(listing.more);
}

// A subdirectory on its directory's own device whose name is neither hidden nor "Trash"
// is entered by the walk's rules unless it lies in a folder to skip or was walked already:
// with no folders to skip, a worker offers it (one walked already is given up when the
// walk passes it by). Any other is left to the walk, which offers or reads it itself.
std::vector<std::shared_ptr<AheadItem>> AheadQueue::ChildrenOf(
    const AheadItem& item, const Listing& listing,
    const std::shared_ptr<platform::DirReader>& reader) const {
  std::vector<std::shared_ptr<AheadItem>> children;
  if (!workersOffer) return children;
  WalkKey directory;
  uint32_t piece = 0;
  DirectoryOfItem(item, directory, piece);
  for (size_t i = 0; i < listing.entries.size(); ++i) {
    const platform::DirEntry& entry = listing.entries[i].entry;
    if (entry.type != platform::EntryType::Directory || entry.dev != item.dev ||
        entry.name.empty() || entry.name.front() == '.' || entry.name == "Trash") {
      continue;
    }
    children.push_back(SubdirectoryItem(reader, entry, i, ChildKey(directory, piece, i)));
  }
  return children;
}

void AheadQueue::QueueChildren(std::vector<std::shared_ptr<AheadItem>>& children,
                               Listing& listing) {
  if (!workersOffer) return;
  size_t offered = 0;
  for (; offered < children.size() && Room(); ++offered) {
    Queue(children[offered]);
    listing.ahead.push_back(std::move(children[offered]));
  }
  // The walk offers the rest itself, from the first child that did not fit on.
  listing.considered =
      offered < children.size() ? children[offered]->index : listing.entries.size();
}

size_t AheadQueue::QueueNextPiece(const AheadItem& item,
                                  const std::shared_ptr<platform::DirReader>& reader,
                                  Listing& listing) {
  auto more = std::make_shared<AheadItem>();
  more->nextPiece = true;
  more->reader = reader;
  more->dev = item.dev;
  more->index = item.index + 1;
  WalkKey directory;
  uint32_t piece = 0;
  DirectoryOfItem(item, directory, piece);
  more->key = PieceKey(directory, piece + 1);
  const auto lock = platform::LockAwake(mutex);
  if (item.state == AheadItem::State::Dropped || !Room()) return 0;
  Queue(more);
  listing.more = std::move(more);
  return TasksWanted();
}

void AheadQueue::ReadItem(const std::shared_ptr<AheadItem>& item) {
  size_t tasks = 0;
  // While a next piece is read here, the walk leaves the directory's stream alone.
  std::shared_ptr<platform::DirReader> reader = std::move(item->reader);
  std::unique_ptr<Listing> listing;
  std::vector<std::shared_ptr<AheadItem>> children;
  int32_t status = 0;
  bool outOfMemory = false;
  try {
    if (item->nextPiece) {
      listing = std::make_unique<Listing>();
      ReadNames(*reader, *listing);
      // The piece after this one is read on at once, by another worker, while this
      // one's entries are examined.
      if (!listing->complete) tasks = QueueNextPiece(*item, reader, *listing);
      ExamineAll(reader->Fd(), *listing);
    } else {
      reader = std::make_shared<platform::DirReader>();
      if (reader->OpenChild(item->parentFd, item->name) &&
          reader->IsDirectory(item->dev, item->ino)) {
        listing = std::make_unique<Listing>();
        ReadChunk(*reader, *listing);
      } else {
        status = reader->Status();
      }
    }
    if (listing) children = ChildrenOf(*item, *listing, reader);
  } catch (const std::bad_alloc&) {
    // Out of memory: a subdirectory is not read ahead (the walk reads it itself, and
    // meets the shortage where the run can end as it always does); a next piece's
    // entries read so far are lost, so the walk ends the run for want of memory.
    if (listing && listing->more) {
      const auto lock = platform::LockAwake(mutex);
      Drop(listing->more);
    }
    listing.reset();
    children.clear();
    if (!item->nextPiece) reader.reset();
    status = 0;
    outOfMemory = item->nextPiece;
  }
  std::shared_ptr<platform::DirReader> parent = std::move(item->parent);
  {
    const auto lock = platform::LockAwake(mutex);
    --running;
    entries -= kListingChunk;
    item->ended.store(true, std::memory_order_release);
    if (item->state == AheadItem::State::Dropped) {
      --held;
      if (listing) DropHeld(*listing);
    } else {
      if (listing) QueueChildren(children, *listing);
      tasks += TasksWanted();
      item->state = AheadItem::State::Done;
      if (listing) entries += listing->entries.size();
      item->reader = std::move(reader);
      item->listing = std::move(listing);
      item->status = status;
      item->outOfMemory = outOfMemory;
    }
  }
  finished.notify_all();
  StartReaders(tasks);
  // A dropped item's directory, and the parent if the walk has let it go, close here.
}

// Offers the workers the subdirectories of the open levels not offered yet, the deepest
// level's first, as far as there is room.
void TreeWalk::ReadAhead() {
  if (!ahead_) return;
  for (size_t depth = levels_.size(); depth-- > 0;) {
    // Between the root and lowestOpen_ every level is closed and holds no listing.
    if (depth < lowestOpen_ && depth != 0) depth = 0;
    Level& level = levels_[depth];
    Listing* listing = level.listing.get();
    if (!listing || !level.reader) continue;
    listing->considered = std::max(listing->considered, listing->next);
    for (; listing->considered < listing->entries.size(); ++listing->considered) {
      const platform::DirEntry& entry = listing->entries[listing->considered].entry;
      // The walk's own rules, so that no worker opens a folder the walk will not enter.
      bool bySkipList = false;
      if (entry.type != platform::EntryType::Directory || KeptOut(entry, depth, bySkipList) ||
          !MayEnter(entry, level.dev) || run_.directories_.Contains(entry.dev, entry.ino)) {
        continue;
      }
      if (!MakeRoom(depth)) return;
      Submit(level, listing->considered);
    }
    if (!listing->complete && !listing->more) {
      if (!MakeRoom(depth)) return;
      SubmitNextPiece(level);
    }
  }
}

// True when another item fits, once queued items of shallower levels (which the walk
// reaches later) made way if need be.
bool TreeWalk::MakeRoom(size_t depth) {
  for (;;) {
    {
      const auto lock = platform::LockAwake(ahead_->mutex);
      if (ahead_->Room()) return true;
      if (ahead_->limit == 0) return false;
    }
    if (!DropShallowerQueued(depth)) return false;
  }
}

// Drops the queued item the walk reaches last among those of levels above `depth`; it is
// offered again later. False when there is none.
bool TreeWalk::DropShallowerQueued(size_t depth) {
  for (size_t i = 0; i < depth; ++i) {
    if (i != 0 && i < lowestOpen_) i = lowestOpen_;
    if (i >= depth) break;
    Listing* listing = levels_[i].listing.get();
    if (!listing || listing->ahead.size() == listing->aheadNext) continue;
    const std::shared_ptr<AheadItem> item = listing->ahead.back();
    {
      const auto lock = platform::LockAwake(ahead_->mutex);
      if (item->state != AheadItem::State::Queued) continue;
      ahead_->Drop(item);
    }
    listing->ahead.pop_back();
    listing->considered = std::min(listing->considered, item->index);
    return true;
  }
  return false;
}

void TreeWalk::Submit(Level& level, size_t index) {
  Listing& listing = *level.listing;
  auto item = SubdirectoryItem(level.reader, listing.entries[index].entry, index,
                               ChildKey(level.key, level.piece, index));
  listing.ahead.push_back(item);
  ahead_->QueueFromWalk(item);
}

// Gives the level its next piece of entries (its first after it was opened again): the
// one a worker read ahead, or else one read here. False when the user pressed Esc while
// it was awaited.
bool TreeWalk::NextPiece(Level& level) {
  if (level.listed) ++level.piece;
  level.listed = true;
  if (!level.listing) {
    level.listing = std::make_unique<Listing>();
    ReadChunk(*level.reader, *level.listing);
    return true;
  }
  Listing& listing = *level.listing;
  const std::shared_ptr<AheadItem> more = std::move(listing.more);
  const bool readAhead = more && Await(more);
  if (more && !readAhead && LastStatus == status::kUserAbort) {
    escWhileWaiting_ = true;
    return false;
  }
  DropAhead(listing);
  if (readAhead && more->outOfMemory) throw std::bad_alloc();
  if (readAhead) {
    level.listing = std::move(more->listing);
  } else {
    ReadChunk(*level.reader, listing);
  }
  return true;
}

// Offers the next piece of the level's directory to the workers, to come after the
// subdirectories of the piece at hand.
void TreeWalk::SubmitNextPiece(Level& level) {
  auto item = std::make_shared<AheadItem>();
  item->nextPiece = true;
  item->reader = level.reader;
  item->dev = level.dev;
  item->index = kListingChunk;
  item->key = PieceKey(level.key, level.piece + 1);
  level.listing->more = item;
  ahead_->QueueFromWalk(item);
}

// The item read ahead for entry `index` of the listing, once done and opened; none when
// there is none, it was not begun yet (the walk is quicker reading it itself), it could
// not be opened (the walk tries itself, and says why as it always does), or the user
// pressed Esc while it was waited for (LastStatus then tells).
std::shared_ptr<AheadItem> TreeWalk::TakeAhead(Listing& listing, size_t index) {
  // Items of entries passed by (walked already) go.
  while (listing.aheadNext < listing.ahead.size() &&
         listing.ahead[listing.aheadNext]->index < index) {
    Drop(listing.ahead[listing.aheadNext]);
    listing.ahead[listing.aheadNext++].reset();
  }
  if (listing.aheadNext == listing.ahead.size() ||
      listing.ahead[listing.aheadNext]->index != index) {
    return nullptr;
  }
  std::shared_ptr<AheadItem> item = std::move(listing.ahead[listing.aheadNext++]);
  if (!Await(item)) return nullptr;
  if (!item->listing) {
    if (item->status == platform::StatusFromErrno(EMFILE)) {
      const auto lock = platform::LockAwake(ahead_->mutex);
      ahead_->limit /= 2;
    }
    return nullptr;
  }
  return item;
}

// Waits for an item a worker is reading, ticking the busy window; true once it is done
// (it is then the walk's), false (and given up) when it was not begun yet or the user
// pressed Esc meanwhile (LastStatus then tells).
bool TreeWalk::Await(const std::shared_ptr<AheadItem>& item) {
  // Given up under the same lock that saw it queued, so that no worker begins it after:
  // the walk may then read on in the same directory.
  auto lock = platform::LockAwake(ahead_->mutex);
  if (item->state == AheadItem::State::Running) {
    lock.unlock();
    platform::AwaitAwake([&item] { return item->ended.load(std::memory_order_acquire); },
                         kAwakeWait);
    lock.lock();
  }
  while (item->state == AheadItem::State::Running) {
    if (ahead_->finished.wait_for(lock, kWaitSlice) != std::cv_status::timeout) continue;
    lock.unlock();
    const bool stop = TickBusy();
    lock.lock();
    if (stop) {
      LastStatus = status::kUserAbort;
      break;
    }
  }
  if (item->state != AheadItem::State::Done || LastStatus == status::kUserAbort) {
    ahead_->Drop(item);
    return false;
  }
  --ahead_->held;
  ahead_->entries -= item->listing ? item->listing->entries.size() : 0;
  item->state = AheadItem::State::Dropped;
  return true;
}

void TreeWalk::Drop(const std::shared_ptr<AheadItem>& item) {
  const auto lock = platform::LockAwake(ahead_->mutex);
  ahead_->Drop(item);
}

// Gives up the listing's subdirectories read ahead, and its next piece unless told not
// to (a next piece being read must be awaited before the directory is read on here).
void TreeWalk::DropAhead(Listing& listing, bool nextPiece) {
  for (size_t i = listing.aheadNext; i < listing.ahead.size(); ++i) Drop(listing.ahead[i]);
  listing.ahead.clear();
  listing.aheadNext = 0;
  if (nextPiece && listing.more) {
    Drop(listing.more);
    listing.more.reset();
  }
}

// Out of descriptors: every directory read ahead closes (running ones once they end), and
// fewer are read ahead from now on.
void TreeWalk::ReleaseDescriptors() {
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (i != 0 && i < lowestOpen_) i = lowestOpen_;
    if (i >= levels_.size()) break;
    if (Listing* listing = levels_[i].listing.get()) {
      DropAhead(*listing, false);
      listing->considered = listing->next;
    }
  }
  WaitForWorkers();
  const auto lock = platform::LockAwake(ahead_->mutex);
  ahead_->limit /= 2;
}

void TreeWalk::WaitForWorkers() {
  if (!ahead_) return;
  auto lock = platform::LockAwake(ahead_->mutex);
  ahead_->finished.wait(lock, [this] { return ahead_->running == 0; });
}
