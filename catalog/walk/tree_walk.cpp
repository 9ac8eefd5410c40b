// The walk of one tree: its levels, leaving and reopening them, and the entries it hands on.
#include "catalog/walk/tree_walk.h"

#include <cerrno>
#include <string_view>

#include "catalog/records/fsort_list.h"
#include "catalog/seams/questions.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/pending_deletion.h"
#include "catalog/walk/pending_link.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/errno_status.h"
#include "platform/mounts.h"
#include "platform/paths.h"

namespace {

constexpr int kLogStatistics = 1;
const std::string kRootPath = "/";

// After Esc: shows the notice and answers true while the run stands aborted.
bool AbortCheck() {
  if (LastStatus != status::kUserAbort) return false;
  ShowNotice(GetMsg(kMsgSearchStopped), GetMsg(kMsgSearchStoppedText));
  LastStatus = status::kUserAbort;  // the notice may have changed it
  return true;
}

}  // namespace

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
  ahead_->workersOffer = run_.filters_.skipFolders.Empty();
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
  if (Settings.LookInArchives) OfferArchives(run_, *listing, path_.empty() ? kRootPath : path_);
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

bool TreeWalk::OpenLevel(Level& level, const platform::DirReader& parent, const std::string& name) {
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
    level.key = std::move(item->key);
    level.listed = true;
    ReadAhead();
    return;
  }
  if (ahead_) {
    const Level& parentLevel = levels_[levels_.size() - 2];
    level.key = ChildKey(parentLevel.key, parentLevel.piece, parentLevel.listing->next - 1);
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
  if (IsPendingLinkName(entry.name)) {
    ClearPendingLink(entry.name);
    return false;
  }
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
      LogLine(GetMsg(kMsgRestoreFailed) + directory + entry.name + " (" + ErrorText(result.status) +
                  ")",
              kLogStatistics);
      return false;
    case RestoreOutcome::NotPending:
    case RestoreOutcome::Cleared: return false;
  }
  return false;
}

// Names beginning with '.' only when the filters take hidden names in; the names files
// are parked under while their deletion proves itself never.
bool TreeWalk::TakesName(const std::string& name) const {
  if (name.empty()) return false;
  if (name.front() != '.') return true;
  return run_.filters_.hidden && !IsPendingDeletionName(name) && !IsPendingLinkName(name);
}

// True for a subdirectory of level `depth` that the walk must not enter: a hidden name it
// does not take, a trash folder, or (`bySkipList`) one of the folders to skip.
bool TreeWalk::KeptOut(const platform::DirEntry& entry, size_t depth, bool& bySkipList) {
  bySkipList = false;
  if (!TakesName(entry.name)) return true;
  const TFolderSkipList& skip = run_.filters_.skipFolders;
  // Every trash folder is named ".Trash..." or, in the home, "Trash".
  const bool maybeTrash = entry.name.front() == '.' || entry.name == "Trash";
  if (skip.Empty() && !maybeTrash) return false;
  folderPath_.assign(path_, 0, levels_[depth].pathLength);
  folderPath_.push_back('/');
  folderPath_.append(entry.name);
  if (IsTrashFolder(entry.name, folderPath_, run_.homeTrashes_)) return true;
  bySkipList = skip.Matches(entry.name, folderPath_);
  return bySkipList;
}

// A folder left out by the folders to skip is named in the log once per run (level 3),
// and counted for the run's statistics.
void TreeWalk::NoteSkippedFolder(const platform::DirEntry& entry) {
  if (!run_.skippedFolders_.Insert(entry.dev, entry.ino)) return;
  ++run_.skippedFolderCount_;
  // Named at the statistics level, as skipped files are: nothing leaves the result
  // without a word.
  LogLine(GetMsg(kMsgFolderSkipped) + folderPath_, kLogStatistics);
}

// A link left by an interrupted replacement of a copy is removed where the kept copy has
// another name; the activity log says what became of it.
void TreeWalk::ClearPendingLink(const std::string& name) {
  int32_t status = 0;
  const std::string path = path_ + "/" + name;  // path_ is empty for the root "/"
  switch (RemovePendingLink(levels_.back().reader->Fd(), name, status)) {
    case LinkLeftover::Removed:
      LogLine(GetMsg(kMsgLinkLeftoverRemoved) + path, kLogStatistics);
      break;
    case LinkLeftover::Kept: LogLine(GetMsg(kMsgLinkLeftoverKept) + path, kLogStatistics); break;
    case LinkLeftover::Failed:
      LogLine(GetMsg(kMsgLinkLeftoverFailed) + path + " (" + ErrorText(status) + ")",
              kLogStatistics);
      break;
    case LinkLeftover::NotPending: break;
  }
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
    if (entry->name.empty()) continue;
    if (IsPendingDeletionName(entry->name) || IsPendingLinkName(entry->name)) {
      // Only a file put back under a name of its own is taken in; a link left by an
      // interrupted replacement never is.
      if (!RestorePending(*entry)) continue;
    }
    if (!TakesName(entry->name)) continue;

    switch (entry->type) {
      case platform::EntryType::Directory: {
        bool bySkipList = false;
        if (KeptOut(*entry, levels_.size() - 1, bySkipList)) {
          if (bySkipList) NoteSkippedFolder(*entry);
          continue;
        }
        if (!MayEnter(*entry, levels_.back().dev)) continue;
        if (!run_.directories_.Insert(entry->dev, entry->ino)) continue;  // walked already
        Enter(*entry);
        break;
      }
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
