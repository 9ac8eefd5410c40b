// Scan and AddFile: walking directory trees, choosing the roots, and adding files to the catalogue.
#include "catalog/scan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/pending_deletion.h"
#include "catalog/progress.h"
#include "catalog/questions.h"
#include "catalog/skipped_files.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/errno_status.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

constexpr uint8_t kFoundAttr = 0x30;
constexpr int kLogStatistics = 1;
constexpr int kLogEveryFile = 3;
const std::string kRootPath = "/";

// Scatters a number over all 64 bits (a multiply-xorshift mix).
uint64_t Spread(uint64_t value) {
  uint64_t h = value * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

// After Esc: shows the notice and answers true while the run stands aborted.
bool AbortCheck() {
  if (LastStatus != status::kUserAbort) return false;
  ShowNotice(GetMsg(kMsgSearchStopped), GetMsg(kMsgSearchStoppedText));
  LastStatus = status::kUserAbort;  // the notice may have changed it
  return true;
}

// A root as a clean absolute path without a trailing separator ("/" stays).
std::string RootPath(std::string_view path) {
  std::string full = platform::FullPath(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

}  // namespace

bool TScanRun::FileIdSet::Insert(uint64_t dev, uint64_t ino) {
  if (last_ >= devices_.size() || devices_[last_].dev != dev) {
    last_ = 0;
    while (last_ < devices_.size() && devices_[last_].dev != dev) ++last_;
    if (last_ == devices_.size()) devices_.push_back(DeviceSet{dev, {}, 0});
  }
  return InsertInode(devices_[last_], ino);
}

std::vector<uint64_t> TScanRun::FileIdSet::Devices() const {
  std::vector<uint64_t> devices;
  for (const DeviceSet& set : devices_) devices.push_back(set.dev);
  return devices;
}

bool TScanRun::FileIdSet::Contains(uint64_t dev, uint64_t ino) const {
  for (const DeviceSet& set : devices_) {
    if (set.dev != dev) continue;
    if (set.slots.empty()) return false;
    const Run& run = Find(set.slots, (ino >> 6) + 1);
    return run.number != 0 && (run.bits & (uint64_t{1} << (ino & 63))) != 0;
  }
  return false;
}

const TScanRun::FileIdSet::Run& TScanRun::FileIdSet::Find(const std::vector<Run>& slots,
                                                          uint64_t number) {
  const size_t mask = slots.size() - 1;
  for (size_t i = Spread(number) & mask;; i = (i + 1) & mask) {
    if (slots[i].number == number || slots[i].number == 0) return slots[i];
  }
}

TScanRun::FileIdSet::Run& TScanRun::FileIdSet::Find(std::vector<Run>& slots, uint64_t number) {
  return const_cast<Run&>(Find(static_cast<const std::vector<Run>&>(slots), number));
}

bool TScanRun::FileIdSet::InsertInode(DeviceSet& set, uint64_t ino) {
  const uint64_t number = (ino >> 6) + 1;
  const uint64_t bit = uint64_t{1} << (ino & 63);
  if ((set.used + 1) * 2 > set.slots.size()) Grow(set);  // at most half the slots in use
  Run& run = Find(set.slots, number);
  if (run.number == 0) {
    run.number = number;
    ++set.used;
  } else if (run.bits & bit) {
    return false;
  }
  run.bits |= bit;
  return true;
}

void TScanRun::FileIdSet::Grow(DeviceSet& set) {
  std::vector<Run> old = std::move(set.slots);
  set.slots.assign(std::max<size_t>(old.size() * 2, 16), Run{});
  for (const Run& run : old) {
    if (run.number != 0) Find(set.slots, run.number) = run;
  }
}

TScanRun::TScanRun(FSortListT& catalogue, const TMaskList& masks, bool merge)
    : catalogue_(catalogue),
      masks_(masks),
      merge_(merge),
      threads_(platform::DefaultWorkerThreads()),
      foundText_(GetMsg(kMsgFoundLog)),
      progressText_(GetMsg(kMsgScanning)) {}

TScanRun::~TScanRun() = default;

bool TScanRun::IsPseudoDevice(uint64_t dev) {
  if (!pseudoKnown_) {
    // Pseudo file systems are local and answer at once, so their mount points can be
    // looked at; other mounts (a network share may hang) are never touched here. Only
    // the last mount on a point is visible there (an early "rootfs" on "/" is hidden by
    // the real root file system), so only that one decides; the root itself always holds
    // data.
    pseudoKnown_ = true;
    const std::vector<platform::MountEntry> mounts = platform::ReadMounts();
    std::unordered_map<std::string_view, std::string_view> visible;
    for (const platform::MountEntry& m : mounts) visible[m.mountPoint] = m.fsType;
    for (const auto& [mountPoint, fsType] : visible) {
      if (mountPoint == "/" || !platform::IsPseudoFileSystem(fsType)) continue;
      platform::DirEntry entry;
      int32_t status = 0;
      if (platform::StatPath(std::string(mountPoint), entry, status)) {
        pseudoDevices_.push_back(entry.dev);
      }
    }
  }
  return std::find(pseudoDevices_.begin(), pseudoDevices_.end(), dev) != pseudoDevices_.end();
}

bool TScanRun::InsertBackingFiles(const std::string& directory, const platform::DirEntry& entry) {
  backing_.clear();
  overlays_.BackingFilesOf(directory, entry.name, backing_);
  bool fresh = true;
  for (const FileIdentity& id : backing_) {
    // An overlay mounted over its own lower folder: that path leads back to the view.
    if (id.dev == entry.dev && id.ino == entry.ino) continue;
    fresh = files_.Insert(id.dev, id.ino) && fresh;
  }
  return fresh;
}

TMaskList MasksFromSettings(const TSettings& settings) {
  TMaskList masks = TMaskList::ForScan();
  for (const TShortString& mask : settings.Masks) {
    if (!mask.Empty()) masks.AddMask(mask.View());
  }
  return masks;
}

namespace {

// The path of a file `name` in `directory`, as its record names it.
void FilePath(std::string& path, const std::string& directory, std::string_view name) {
  path.assign(directory);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
}

}  // namespace

bool AddFile(TScanRun& run, const platform::DirEntry& entry, const std::string& directory) {
  if (TickBusy()) {
    LastStatus = status::kUserAbort;
    return false;
  }
  std::string& path = run.path_;
  FilePath(path, directory, entry.name);
  if (!run.masks_.MatchesMasks(path)) return true;
  // Reached before through a hard link, another root or a bind mount: it is the same file.
  if (!run.files_.Insert(entry.dev, entry.ino)) return true;
  // An overlay's view of a file reached before, or of one met later, is that file too.
  if (!run.InsertBackingFiles(directory, entry)) return true;

  if (Settings.ShowProgress) {
    if (ProgressLine* line = CurrentProgressLine()) {
      line->Show(run.progressText_ + path + " " + std::to_string(entry.size), kFoundAttr);
    }
  }
  if (CurrentLogLevel() >= kLogEveryFile) LogLine(run.foundText_ + path, kLogEveryFile);
  run.byteTotal_ += entry.size;

  if (Settings.LookInArchives && platform::JustExtension(entry.name) == "ZIP") {
    return ListArchive(run, entry, directory);
  }
  // A file the loaded catalogue holds unchanged needs no record of this scan.
  if (run.merge_ && LastStatus != status::kUserAbort &&
      run.catalogue_.MarkFoundUnchanged(path, static_cast<int64_t>(entry.size), StampFromUnix(entry.mtime))) {
    return true;
  }
  std::unique_ptr<FNodeT> node = FNodeT::FromEntry(directory, entry, -1, 0);
  if (!node) return false;
  run.catalogue_.InsertionSort(std::move(node), run.merge_);
  return true;
}

namespace {

// Entries of one directory read at a time into memory, and the entries the directories
// read ahead of the walk may hold.
constexpr size_t kListingChunk = kScanListingPiece;
constexpr size_t kReadAheadEntries = size_t{1} << 16;
// While the walk waits for a directory a worker is reading, the busy window is ticked
// this often, so Esc is answered at once however long the reading takes.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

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
  size_t next = 0;         // the entry the walk takes next
  size_t considered = 0;   // entries before this one were offered for reading ahead
  long start = 0;          // where reading the directory resumes before the first entry
  bool complete = false;   // the end of the directory (or a read error) was reached
  int32_t endStatus = 0;   // the read error that ended it
  std::vector<std::shared_ptr<AheadItem>> ahead;  // in the order of their entries
  size_t aheadNext = 0;    // the first of them the walk has not reached yet
  std::shared_ptr<AheadItem> more;  // the directory's next piece, being read ahead
};

// Reads the names of a directory's next piece; its entries are examined after
// (ExamineAll), so that the next piece's names can be read meanwhile.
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

// Examines every entry of a piece; those gone since they were listed leave it.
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

// Reads the next piece of a directory.
void ReadChunk(platform::DirReader& reader, Listing& listing) {
  ReadNames(reader, listing);
  ExamineAll(reader.Fd(), listing);
}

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
  size_t depth = 0;  // the parent's level: deeper ones come sooner in the walk
  size_t index = 0;  // its entry in the parent's listing; pieces come after every entry
  uint64_t number = 0;  // in the order items were made
  // Under the queue's mutex.
  State state = State::Queued;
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

void AheadQueue::Queue(const std::shared_ptr<AheadItem>& item) {
  item->number = ++made;
  queued.insert(item);
  ++held;
  entries += kListingChunk;
  pool.Submit([queue = shared_from_this()] { queue->Work(); });
}

void AheadQueue::Drop(const std::shared_ptr<AheadItem>& item) {
  switch (item->state) {
    case AheadItem::State::Queued:
      queued.erase(item);
      --held;
      entries -= kListingChunk;
      item->parent.reset();
      item->reader.reset();
      break;
    case AheadItem::State::Done:
      --held;
      if (item->listing) {
        entries -= item->listing->entries.size();
        if (item->listing->more) Drop(item->listing->more);
      }
      item->reader.reset();
      item->listing.reset();
      break;
    case AheadItem::State::Running:
    case AheadItem::State::Dropped:
      break;
  }
  item->state = AheadItem::State::Dropped;
}

void AheadQueue::Work() {
  std::shared_ptr<AheadItem> item;
  {
    std::lock_guard lock(mutex);
    if (queued.empty()) return;
    item = *queued.begin();
    queued.erase(queued.begin());
    item->state = AheadItem::State::Running;
    ++running;
  }
  // While a next piece is read here, the walk leaves the directory's stream alone.
  std::shared_ptr<platform::DirReader> reader = std::move(item->reader);
  std::unique_ptr<Listing> listing;
  int32_t status = 0;
  bool outOfMemory = false;
  try {
    if (item->nextPiece) {
      listing = std::make_unique<Listing>();
      ReadNames(*reader, *listing);
      if (!listing->complete) {
        // The piece after this one is read on at once, by another worker, while this
        // one's entries are examined.
        auto more = std::make_shared<AheadItem>();
        more->nextPiece = true;
        more->reader = reader;
        more->depth = item->depth;
        more->index = item->index + 1;
        std::lock_guard lock(mutex);
        if (item->state != AheadItem::State::Dropped && Room()) {
          Queue(more);
          listing->more = std::move(more);
        }
      }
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
  } catch (const std::bad_alloc&) {
    // Out of memory: a subdirectory is not read ahead (the walk reads it itself, and
    // meets the shortage where the run can end as it always does); a next piece's
    // entries read so far are lost, so the walk ends the run for want of memory.
    if (listing && listing->more) {
      std::lock_guard lock(mutex);
      Drop(listing->more);
    }
    listing.reset();
    if (!item->nextPiece) reader.reset();
    status = 0;
    outOfMemory = item->nextPiece;
  }
  std::shared_ptr<platform::DirReader> parent = std::move(item->parent);
  {
    std::lock_guard lock(mutex);
    --running;
    entries -= kListingChunk;
    if (item->state == AheadItem::State::Dropped) {
      --held;
      if (listing && listing->more) Drop(listing->more);
    } else {
      item->state = AheadItem::State::Done;
      if (listing) entries += listing->entries.size();
      item->reader = std::move(reader);
      item->listing = std::move(listing);
      item->status = status;
      item->outOfMemory = outOfMemory;
    }
  }
  finished.notify_all();
  // A dropped item's directory, and the parent if the walk has let it go, close here.
}

}  // namespace

// The walk of one tree, without recursion. Each level is a directory being read: its
// identity (device, inode), where its path ends in the one path string the walk keeps,
// and, while its descriptor is closed to stay within kScanOpenLevels, the place its reading
// resumes from. Open are the root's level and the deepest levels from `lowestOpen_` on.
// A closed level is opened again through its child's ".." when the walk comes back up
// (never a link), or else down from the root through each name, and in both cases only
// when it is still the directory that was listed.
//
// With worker threads, the open levels hold their entries a piece at a time (Listing),
// and workers read ahead of the walk the subdirectories among them and the next piece of
// each, those the walk reaches first first: at most kScanReadAheadDirectories, each
// holding its descriptor, so the walk holds at most its open levels, those and one more
// per worker. The walk takes what they read in its own order, and reads itself what no
// worker has begun when it gets there. A closed level gives its piece up, keeping only
// the place to resume from. Workers touch nothing but directories and their items: the
// records, the sets of files and directories seen, the screen and the log stay here.
class TreeWalk {
 public:
  explicit TreeWalk(TScanRun& run);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  void Run(const std::string& root, uint64_t dev, uint64_t ino);

 private:
  struct Level {
    std::shared_ptr<platform::DirReader> reader;  // none while closed
    std::unique_ptr<Listing> listing;             // with worker threads, while open
    uint64_t dev = 0;
    uint64_t ino = 0;
    size_t pathLength = 0;  // path_ up to the end of this directory's name
    long position = 0;      // where reading resumes once the reader was closed
  };

  bool NextEntry(Level& level, platform::DirEntry*& entry, int32_t& status);
  void FetchCataloguedAhead(const Listing& listing);
  bool MayEnter(const platform::DirEntry& entry, uint64_t levelDev);
  void Enter(const platform::DirEntry& entry);
  bool OpenLevel(Level& level, const platform::DirReader& parent, const std::string& name);
  void CloseOneLevel();
  void Leave();
  void PopLevel();
  bool Reopen(size_t index);
  bool ReopenFromRoot(size_t index, platform::DirReader& reader);
  std::string_view NameOf(size_t index) const;
  bool RestorePending(platform::DirEntry& entry);

  // Reading ahead (only with worker threads).
  void ReadAhead();
  bool MakeRoom(size_t depth);
  bool DropShallowerQueued(size_t depth);
  void Submit(Level& level, size_t depth, size_t index);
  void SubmitNextPiece(Level& level, size_t depth);
  std::shared_ptr<AheadItem> TakeAhead(Listing& listing, size_t index);
  bool Await(const std::shared_ptr<AheadItem>& item);
  bool NextPiece(Level& level);
  void Drop(const std::shared_ptr<AheadItem>& item);
  void DropAhead(Listing& listing, bool nextPiece = true);
  void ReleaseDescriptors();
  void WaitForWorkers();

  TScanRun& run_;
  std::deque<Level> levels_;
  size_t lowestOpen_ = 1;
  std::string path_;  // the path of the deepest level's directory
  std::string name_;  // a name taken from path_, kept to spare an allocation
  std::string aheadPath_;  // the path of a file a few entries on, kept likewise
  platform::DirEntry entry_;  // the entry at hand when the walk reads directories itself
  std::shared_ptr<AheadQueue> ahead_;  // none: the walk reads every directory itself
  bool escWhileWaiting_ = false;  // the user pressed Esc while a next piece was awaited
};

TreeWalk::TreeWalk(TScanRun& run) : run_(run) {
  if (run_.threads_ <= 1) return;
  if (!run_.pool_) {
    try {
      run_.pool_ = std::make_unique<platform::WorkerPool>(run_.threads_);
    } catch (const std::system_error&) {
      // No thread can be started (a limit on processes or on address space): the run
      // walks with this thread alone.
      run_.threads_ = 1;
      return;
    }
  }
  ahead_ = std::make_shared<AheadQueue>(*run_.pool_);
}

TreeWalk::~TreeWalk() {
  for (Level& level : levels_) {
    if (level.listing) DropAhead(*level.listing);
  }
  WaitForWorkers();
}

std::string_view TreeWalk::NameOf(size_t index) const {
  const size_t start = levels_[index - 1].pathLength + 1;
  return std::string_view(path_).substr(start, levels_[index].pathLength - start);
}

// The next entry of the deepest level, read directly or taken from its listing (reading
// the next piece once the last is used up); false at the end, with the status of a read
// error. `status` is otherwise the entry's own (an entry that could not be examined).
bool TreeWalk::NextEntry(Level& level, platform::DirEntry*& entry, int32_t& status) {
  if (!level.reader) {
    status = platform::StatusFromErrno(EBADF);
    return false;
  }
  if (!ahead_) {
    const bool found = level.reader->Next(entry_);
    status = level.reader->Status();
    entry = &entry_;
    return found;
  }
  Listing* listing = level.listing.get();
  if (!listing || (listing->next == listing->entries.size() && !listing->complete)) {
    if (!NextPiece(level)) {
      status = 0;
      return false;
    }
    listing = level.listing.get();
    ReadAhead();
  }
  if (listing->next == listing->entries.size()) {
    status = listing->endStatus;
    return false;
  }
  ListedEntry& listed = listing->entries[listing->next++];
  entry = &listed.entry;
  status = listed.status;
  if (run_.merge_) FetchCataloguedAhead(*listing);
  return true;
}

// A merge looks up each file in the loaded catalogue, which lies scattered over memory:
// the look-ups of the files a few entries on are begun now, so that their memory arrives
// while the walk handles the files before them.
void TreeWalk::FetchCataloguedAhead(const Listing& listing) {
  constexpr size_t kFar = 8;   // the catalogue's index
  constexpr size_t kNear = 3;  // the record the index names
  const std::string& directory = path_.empty() ? kRootPath : path_;
  for (const size_t ahead : {kFar, kNear}) {
    const size_t at = listing.next + ahead;
    if (at >= listing.entries.size()) continue;
    const platform::DirEntry& coming = listing.entries[at].entry;
    if (coming.type != platform::EntryType::Regular) continue;
    FilePath(aheadPath_, directory, coming.name);
    run_.catalogue_.FetchForLookUp(aheadPath_, ahead == kNear);
  }
}

// A mount point: a drive's scan stays on its own file system, and pseudo file systems
// hold no data.
bool TreeWalk::MayEnter(const platform::DirEntry& entry, uint64_t levelDev) {
  if (entry.dev == levelDev) return true;
  if (run_.stayOnDevice_ && entry.dev != run_.driveDevice_) return false;
  return !run_.IsPseudoDevice(entry.dev);
}

bool TreeWalk::OpenLevel(Level& level, const platform::DirReader& parent,
                         const std::string& name) {
  level.reader = std::make_shared<platform::DirReader>();
  bool released = false;
  // Out of descriptors: directories read ahead give theirs up, then levels nearest the
  // root, as long as any is left.
  while (!level.reader->OpenChild(parent, name)) {
    if (level.reader->Status() != platform::StatusFromErrno(EMFILE)) return false;
    if (ahead_ && !released) {
      ReleaseDescriptors();
      released = true;
      continue;
    }
    // The parent (levels_.size() - 2) stays open: it is the one opened through.
    if (lowestOpen_ + 2 >= levels_.size()) return false;
    CloseOneLevel();
  }
  // Entered through the descriptor that listed it, as the directory that was listed: one
  // renamed into its place since then is not walked as if it were the other.
  return level.reader->IsDirectory(level.dev, level.ino);
}

void TreeWalk::CloseOneLevel() {
  Level& level = levels_[lowestOpen_++];
  if (Listing* listing = level.listing.get()) {
    // The entry taken last is the subdirectory the walk went down into.
    level.position =
        listing->next == 0 ? listing->start : listing->entries[listing->next - 1].resume;
    DropAhead(*listing);
    level.listing.reset();
  } else if (level.reader) {
    level.position = level.reader->Tell();
  }
  // A worker opening a subdirectory through it keeps it open until that is open.
  level.reader.reset();
}

void TreeWalk::Enter(const platform::DirEntry& entry) {
  std::shared_ptr<AheadItem> item;
  if (ahead_) {
    Listing& listing = *levels_.back().listing;
    item = TakeAhead(listing, listing.next - 1);
    if (LastStatus == status::kUserAbort) {
      // Esc while waiting for it: the walk leaves from the directory that listed it.
      AbortCheck();
      Leave();
      return;
    }
  }
  if (levels_.size() - lowestOpen_ >= kScanOpenLevels) CloseOneLevel();
  const platform::DirReader& parent = *levels_.back().reader;
  path_.push_back('/');
  path_.append(entry.name);
  Level& level = levels_.emplace_back();
  level.dev = entry.dev;
  level.ino = entry.ino;
  level.pathLength = path_.size();
  if (item) {
    level.reader = std::move(item->reader);
    level.listing = std::move(item->listing);
    ReadAhead();
    return;
  }
  if (!OpenLevel(level, parent, entry.name)) {
    const int32_t status = level.reader->Status();
    // A directory removed or swapped for a link since it was listed holds nothing to miss.
    if (status != platform::StatusFromErrno(ENOENT) &&
        status != platform::StatusFromErrno(ENOTDIR)) {
      NoteSkipped(path_, status != 0 ? status : platform::StatusFromErrno(ENOENT));
    }
    level.reader.reset();
    Leave();
  }
}

// Ends the deepest level, and every level above it whose abort check then reports an
// abort: each level shows the notice once on its way out.
void TreeWalk::Leave() {
  PopLevel();
  while (!levels_.empty() && AbortCheck()) PopLevel();
}

void TreeWalk::PopLevel() {
  const size_t index = levels_.size() - 1;
  if (index >= 2 && !levels_[index - 1].reader && !Reopen(index - 1)) {
    // The directory above cannot be read on: the rest of it is skipped (its closed reader
    // ends it at once).
    NoteSkipped(std::string_view(path_).substr(0, levels_[index - 1].pathLength),
                platform::StatusFromErrno(ENOENT));
  }
  if (levels_.back().listing) DropAhead(*levels_.back().listing);
  levels_.pop_back();
  if (lowestOpen_ > levels_.size()) lowestOpen_ = levels_.size();
  if (lowestOpen_ == 0) lowestOpen_ = 1;
  if (!levels_.empty()) path_.resize(levels_.back().pathLength);
  ReadAhead();
}

// Opens the closed level `index` again, from the open level below it, and resumes its
// reading where it stopped.
bool TreeWalk::Reopen(size_t index) {
  Level& level = levels_[index];
  const Level& child = levels_[index + 1];
  static const std::string kUp = "..";
  auto reader = std::make_shared<platform::DirReader>();
  const bool opened = (child.reader && reader->OpenChild(*child.reader, kUp) &&
                       reader->IsDirectory(level.dev, level.ino)) ||
                      ReopenFromRoot(index, *reader);
  if (!opened) return false;
  reader->Seek(level.position);
  level.reader = std::move(reader);
  lowestOpen_ = index;
  return true;
}

// Moved since it was entered: the level is looked for again down from the root, each
// directory by its name and checked to be the one listed.
bool TreeWalk::ReopenFromRoot(size_t index, platform::DirReader& reader) {
  auto current = std::make_unique<platform::DirReader>();
  const platform::DirReader* parent = levels_[0].reader.get();
  for (size_t i = 1; i <= index; ++i) {
    auto next = std::make_unique<platform::DirReader>();
    name_.assign(NameOf(i));
    if (!next->OpenChild(*parent, name_) || !next->IsDirectory(levels_[i].dev, levels_[i].ino)) {
      return false;
    }
    current = std::move(next);
    parent = current.get();
  }
  return reader.OpenChild(*parent, ".");
}

// An entry left by an interrupted deletion is put back under its own name and answered
// as that file; false when the entry is no such name or nothing came back.
bool TreeWalk::RestorePending(platform::DirEntry& entry) {
  if (!IsPendingDeletionName(entry.name)) return false;
  const int fd = levels_.back().reader->Fd();
  const RestoreResult result = RestorePendingDeletion(fd, entry.name);
  const std::string directory = path_ + "/";  // path_ is empty for the root "/"
  switch (result.outcome) {
    case RestoreOutcome::Restored: {
      LogLine(GetMsg(kMsgRestored) + directory + result.originalName, kLogStatistics);
      int32_t status = 0;
      return platform::StatAt(fd, result.originalName, entry, status);
    }
    case RestoreOutcome::NameTaken:
      LogLine(GetMsg(kMsgRestoreNameTaken) + directory + entry.name, kLogStatistics);
      return false;
    case RestoreOutcome::Failed:
      LogLine(GetMsg(kMsgRestoreFailed) + directory + entry.name + " (" +
                  ErrorText(result.status) + ")",
              kLogStatistics);
      return false;
    case RestoreOutcome::NotPending:
    case RestoreOutcome::Cleared:
      return false;
  }
  return false;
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
      if (entry.type != platform::EntryType::Directory || entry.name.empty() ||
          entry.name.front() == '.' || !MayEnter(entry, level.dev) ||
          run_.directories_.Contains(entry.dev, entry.ino)) {
        continue;
      }
      if (!MakeRoom(depth)) return;
      Submit(level, depth, listing->considered);
    }
    if (!listing->complete && !listing->more) {
      if (!MakeRoom(depth)) return;
      SubmitNextPiece(level, depth);
    }
  }
}

// True when another item fits, once queued items of shallower levels (which the walk
// reaches later) made way if need be.
bool TreeWalk::MakeRoom(size_t depth) {
  for (;;) {
    {
      std::lock_guard lock(ahead_->mutex);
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
      std::lock_guard lock(ahead_->mutex);
      if (item->state != AheadItem::State::Queued) continue;
      ahead_->Drop(item);
    }
    listing->ahead.pop_back();
    listing->considered = std::min(listing->considered, item->index);
    return true;
  }
  return false;
}

void TreeWalk::Submit(Level& level, size_t depth, size_t index) {
  Listing& listing = *level.listing;
  auto item = std::make_shared<AheadItem>();
  item->parent = level.reader;
  item->parentFd = level.reader->Fd();
  const platform::DirEntry& entry = listing.entries[index].entry;
  item->name = entry.name;
  item->dev = entry.dev;
  item->ino = entry.ino;
  item->depth = depth;
  item->index = index;
  listing.ahead.push_back(item);
  std::lock_guard lock(ahead_->mutex);
  ahead_->Queue(item);
}

// Gives the level its next piece of entries (its first after it was opened again): the
// one a worker read ahead, or else one read here. False when the user pressed Esc while
// it was awaited.
bool TreeWalk::NextPiece(Level& level) {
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
void TreeWalk::SubmitNextPiece(Level& level, size_t depth) {
  auto item = std::make_shared<AheadItem>();
  item->nextPiece = true;
  item->reader = level.reader;
  item->depth = depth;
  item->index = kListingChunk;
  level.listing->more = item;
  std::lock_guard lock(ahead_->mutex);
  ahead_->Queue(item);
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
      std::lock_guard lock(ahead_->mutex);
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
  std::unique_lock lock(ahead_->mutex);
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
  std::lock_guard lock(ahead_->mutex);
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
  std::lock_guard lock(ahead_->mutex);
  ahead_->limit /= 2;
}

void TreeWalk::WaitForWorkers() {
  if (!ahead_) return;
  std::unique_lock lock(ahead_->mutex);
  ahead_->finished.wait(lock, [this] { return ahead_->running == 0; });
}

void TreeWalk::Run(const std::string& root, uint64_t dev, uint64_t ino) {
  path_ = root == "/" ? std::string() : root;  // "/" is the one root whose path ends in '/'
  Level& top = levels_.emplace_back();
  top.dev = dev;
  top.ino = ino;
  top.pathLength = path_.size();
  top.reader = std::make_shared<platform::DirReader>();
  if (!top.reader->Open(root) || !top.reader->IsDirectory(dev, ino)) {
    const int32_t status = top.reader->Status();
    if (status != platform::StatusFromErrno(ENOENT)) {
      NoteSkipped(root, status != 0 ? status : platform::StatusFromErrno(ENOENT));
    }
    levels_.clear();
    return;
  }
  lowestOpen_ = 1;
  platform::DirEntry* entry = nullptr;
  int32_t entryStatus = 0;
  while (!levels_.empty()) {
    const std::string& directory = path_.empty() ? kRootPath : path_;
    if (!NextEntry(levels_.back(), entry, entryStatus)) {
      if (escWhileWaiting_) {
        escWhileWaiting_ = false;
        AbortCheck();
      } else if (entryStatus != 0) {
        NoteSkipped(directory, entryStatus);
      }
      Leave();
      continue;
    }
    if (TickBusy()) LastStatus = status::kUserAbort;
    if (LastStatus == status::kUserAbort) {
      AbortCheck();
      Leave();
      continue;
    }
    if (entry->name.empty() || entry->name.front() == '.') {
      // Only a file put back under a name of its own is taken in.
      if (!RestorePending(*entry) || entry->name.front() == '.') continue;
    }

    switch (entry->type) {
      case platform::EntryType::Directory:
        if (!MayEnter(*entry, levels_.back().dev)) continue;
        if (!run_.directories_.Insert(entry->dev, entry->ino)) continue;  // walked already
        Enter(*entry);
        break;
      case platform::EntryType::Regular:
        if (!AddFile(run_, *entry, directory)) {
          const int32_t saved = LastStatus;
          if (AbortCheck()) {
            Leave();
            continue;
          }
          ReportError(GetMsg(kMsgCannotAdd) + entry->name, ErrorText(saved), true);
          Leave();
        }
        break;
      case platform::EntryType::Other:
        // An entry that could not be examined: what it holds is missing from the result.
        if (entryStatus != 0) {
          NoteSkipped(platform::AddTrailingSeparator(directory) + entry->name, entryStatus);
        }
        break;
      default:
        // Links are never followed nor catalogued; FIFOs, sockets and devices are not data.
        break;
    }
  }
}

void Scan(TScanRun& run, const std::string& directory) {
  const std::string root = RootPath(directory);
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(root, entry, status)) return;
  if (entry.type != platform::EntryType::Directory) return;
  if (run.IsPseudoDevice(entry.dev)) return;
  if (!run.directories_.Insert(entry.dev, entry.ino)) return;
  TreeWalk(run).Run(root, entry.dev, entry.ino);
}

void ScanDrive(TScanRun& run, const std::string& root) {
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(root, entry, status)) return;
  run.stayOnDevice_ = true;
  run.driveDevice_ = entry.dev;
  Scan(run, root);
  run.stayOnDevice_ = false;
}

namespace {

// The directory a search path names, following a symbolic link the user gave as the
// root itself (links inside the tree are never followed); empty when it names none.
std::string SearchRoot(std::string_view setting) {
  std::string root = RootPath(setting);
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(root, entry, status)) return {};
  if (entry.type == platform::EntryType::Symlink) {
    std::error_code ec;
    root = std::filesystem::canonical(root, ec).string();
    if (ec || !platform::StatPath(root, entry, status)) return {};
  }
  return entry.type == platform::EntryType::Directory ? root : std::string();
}

}  // namespace

void ScanRoots(TScanRun& run, const TSettings& settings) {
  const bool anyDrive = std::any_of(settings.DriveSelected.begin(), settings.DriveSelected.end(),
                                    [](uint8_t selected) { return selected != 0; });
  if (anyDrive) {
    const std::vector<platform::MountEntry> mounts = platform::ReadMounts();
    for (int i = 0; i < kDriveCount; ++i) {
      if (!settings.DriveSelected[i]) continue;
      // A letter without a file system is a drive that cannot be searched: skipped.
      const std::string root = platform::DriveRoot(DriveLetter(i), mounts);
      if (!root.empty()) ScanDrive(run, root);
    }
    return;
  }
  for (const TShortString* setting : {&settings.SearchDir1, &settings.SearchDir2}) {
    if (setting->Empty()) continue;
    const std::string root = SearchRoot(setting->View());
    if (root.empty()) {
      ReportError(GetMsg(kMsgSearchPathSkipped) + setting->Str(), GetMsg(kMsgNotADirectory), false);
      continue;
    }
    Scan(run, root);
  }
}
