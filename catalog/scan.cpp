// Scan and AddFile: walking directory trees, choosing the roots, and adding files to the catalogue.
#include "catalog/scan.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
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
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/errno_status.h"
#include "platform/mounts.h"
#include "platform/paths.h"

namespace {

constexpr int kMsgFound = 7;
constexpr int kMsgCannotAdd = 21;
constexpr int kMsgFoundLog = 47;
constexpr int kMsgAbortTitle = 48;
constexpr int kMsgAbortText = 173;
constexpr int kMsgNoSuchDir = 121;
constexpr int kMsgNoSuchDirHint = 122;
constexpr int kMsgRestored = 426;
constexpr int kMsgRestoreNameTaken = 427;
constexpr int kMsgRestoreFailed = 428;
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
  ShowNotice(GetMsg(kMsgAbortTitle), GetMsg(kMsgAbortText));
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

TScanRun::FileIdSet::Run& TScanRun::FileIdSet::Find(std::vector<Run>& slots, uint64_t number) {
  const size_t mask = slots.size() - 1;
  for (size_t i = Spread(number) & mask;; i = (i + 1) & mask) {
    if (slots[i].number == number || slots[i].number == 0) return slots[i];
  }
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
      foundText_(GetMsg(kMsgFoundLog)),
      progressText_(GetMsg(kMsgFound)) {}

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

TMaskList MasksFromSettings(const TSettings& settings) {
  TMaskList masks = TMaskList::ForScan();
  for (const TShortString& mask : settings.Masks) {
    if (!mask.Empty()) masks.AddMask(mask.View());
  }
  return masks;
}

bool AddFile(TScanRun& run, const platform::DirEntry& entry, const std::string& directory) {
  if (TickBusy()) {
    LastStatus = status::kUserAbort;
    return false;
  }
  std::string& path = run.path_;
  path.assign(directory);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(entry.name);
  if (!run.masks_.MatchesMasks(path)) return true;
  // Reached before through a hard link, another root or a bind mount: it is the same file.
  if (!run.files_.Insert(entry.dev, entry.ino)) return true;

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
  std::unique_ptr<FNodeT> node = FNodeT::FromEntry(directory, entry, -1, 0);
  if (!node) return false;
  run.catalogue_.InsertionSort(std::move(node), run.merge_);
  return true;
}

// The walk of one tree, without recursion. Each level is a directory being read: its
// identity (device, inode), where its path ends in the one path string the walk keeps,
// and, while its descriptor is closed to stay within kScanOpenLevels, the place its reading
// resumes from. Open are the root's level and the deepest levels from `lowestOpen_` on.
// A closed level is opened again through its child's ".." when the walk comes back up
// (never a link), or else down from the root through each name, and in both cases only
// when it is still the directory that was listed.
class TreeWalk {
 public:
  explicit TreeWalk(TScanRun& run) : run_(run) {}
  void Run(const std::string& root, uint64_t dev, uint64_t ino);

 private:
  struct Level {
    platform::DirReader reader;
    uint64_t dev = 0;
    uint64_t ino = 0;
    size_t pathLength = 0;  // path_ up to the end of this directory's name
    long position = 0;      // where reading resumes once the reader was closed
  };

  void Enter(const platform::DirEntry& entry);
  bool OpenLevel(Level& level, const platform::DirReader& parent, const std::string& name);
  void CloseOneLevel();
  void Leave();
  void PopLevel();
  bool Reopen(size_t index);
  bool ReopenFromRoot(size_t index);
  std::string_view NameOf(size_t index) const;
  bool RestorePending(platform::DirEntry& entry);

  TScanRun& run_;
  std::deque<Level> levels_;
  size_t lowestOpen_ = 1;
  std::string path_;  // the path of the deepest level's directory
  std::string name_;  // a name taken from path_, kept to spare an allocation
};

std::string_view TreeWalk::NameOf(size_t index) const {
  const size_t start = levels_[index - 1].pathLength + 1;
  return std::string_view(path_).substr(start, levels_[index].pathLength - start);
}

bool TreeWalk::OpenLevel(Level& level, const platform::DirReader& parent,
                         const std::string& name) {
  // Out of descriptors: levels nearest the root give theirs up, as long as any is left.
  while (!level.reader.OpenChild(parent, name)) {
    // The parent (levels_.size() - 2) stays open: it is the one opened through.
    if (level.reader.Status() != platform::StatusFromErrno(EMFILE) ||
        lowestOpen_ + 2 >= levels_.size()) {
      return false;
    }
    CloseOneLevel();
  }
  // Entered through the descriptor that listed it, as the directory that was listed: one
  // renamed into its place since then is not walked as if it were the other.
  return level.reader.IsDirectory(level.dev, level.ino);
}

void TreeWalk::CloseOneLevel() {
  Level& level = levels_[lowestOpen_++];
  level.position = level.reader.Tell();
  level.reader.Close();
}

void TreeWalk::Enter(const platform::DirEntry& entry) {
  if (levels_.size() - lowestOpen_ >= kScanOpenLevels) CloseOneLevel();
  const platform::DirReader& parent = levels_.back().reader;
  path_.push_back('/');
  path_.append(entry.name);
  Level& level = levels_.emplace_back();
  level.dev = entry.dev;
  level.ino = entry.ino;
  level.pathLength = path_.size();
  if (!OpenLevel(level, parent, entry.name)) {
    const int32_t status = level.reader.Status();
    // A directory removed or swapped for a link since it was listed holds nothing to miss.
    if (status != platform::StatusFromErrno(ENOENT) &&
        status != platform::StatusFromErrno(ENOTDIR)) {
      NoteSkipped(path_, status != 0 ? status : platform::StatusFromErrno(ENOENT));
    }
    level.reader.Close();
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
  if (index >= 2 && !levels_[index - 1].reader.IsOpen() && !Reopen(index - 1)) {
    // The directory above cannot be read on: the rest of it is skipped (its closed reader
    // ends it at once).
    NoteSkipped(std::string_view(path_).substr(0, levels_[index - 1].pathLength),
                platform::StatusFromErrno(ENOENT));
  }
  levels_.pop_back();
  if (lowestOpen_ > levels_.size()) lowestOpen_ = levels_.size();
  if (lowestOpen_ == 0) lowestOpen_ = 1;
  if (!levels_.empty()) path_.resize(levels_.back().pathLength);
}

// Opens the closed level `index` again, from the open level below it, and resumes its
// reading where it stopped.
bool TreeWalk::Reopen(size_t index) {
  Level& level = levels_[index];
  Level& child = levels_[index + 1];
  static const std::string kUp = "..";
  const bool opened = (child.reader.IsOpen() && level.reader.OpenChild(child.reader, kUp) &&
                       level.reader.IsDirectory(level.dev, level.ino)) ||
                      ReopenFromRoot(index);
  if (!opened) {
    level.reader.Close();
    return false;
  }
  level.reader.Seek(level.position);
  lowestOpen_ = index;
  return true;
}

// Moved since it was entered: the level is looked for again down from the root, each
// directory by its name and checked to be the one listed.
bool TreeWalk::ReopenFromRoot(size_t index) {
  auto current = std::make_unique<platform::DirReader>();
  const platform::DirReader* parent = &levels_[0].reader;
  for (size_t i = 1; i <= index; ++i) {
    auto next = std::make_unique<platform::DirReader>();
    name_.assign(NameOf(i));
    if (!next->OpenChild(*parent, name_) || !next->IsDirectory(levels_[i].dev, levels_[i].ino)) {
      return false;
    }
    current = std::move(next);
    parent = current.get();
  }
  return levels_[index].reader.OpenChild(*parent, ".");
}

// An entry left by an interrupted deletion is put back under its own name and answered
// as that file; false when the entry is no such name or nothing came back.
bool TreeWalk::RestorePending(platform::DirEntry& entry) {
  if (!IsPendingDeletionName(entry.name)) return false;
  const int fd = levels_.back().reader.Fd();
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

void TreeWalk::Run(const std::string& root, uint64_t dev, uint64_t ino) {
  path_ = root == "/" ? std::string() : root;  // "/" is the one root whose path ends in '/'
  Level& top = levels_.emplace_back();
  top.dev = dev;
  top.ino = ino;
  top.pathLength = path_.size();
  if (!top.reader.Open(root) || !top.reader.IsDirectory(dev, ino)) {
    if (top.reader.Status() != platform::StatusFromErrno(ENOENT)) {
      NoteSkipped(root, top.reader.Status() != 0 ? top.reader.Status()
                                                 : platform::StatusFromErrno(ENOENT));
    }
    levels_.clear();
    return;
  }
  lowestOpen_ = 1;
  platform::DirEntry entry;
  while (!levels_.empty()) {
    platform::DirReader& reader = levels_.back().reader;
    const std::string& directory = path_.empty() ? kRootPath : path_;
    if (!reader.Next(entry)) {
      if (reader.Status() != 0) NoteSkipped(directory, reader.Status());
      Leave();
      continue;
    }
    if (TickBusy()) LastStatus = status::kUserAbort;
    if (LastStatus == status::kUserAbort) {
      AbortCheck();
      Leave();
      continue;
    }
    if (entry.name.empty() || entry.name.front() == '.') {
      // Only a file put back under a name of its own is taken in.
      if (!RestorePending(entry) || entry.name.front() == '.') continue;
    }

    switch (entry.type) {
      case platform::EntryType::Directory: {
        const uint64_t levelDev = levels_.back().dev;
        if (entry.dev != levelDev) {
          // A mount point: a drive's scan stays on its own file system, and pseudo file
          // systems hold no data.
          if (run_.stayOnDevice_ && entry.dev != run_.driveDevice_) continue;
          if (run_.IsPseudoDevice(entry.dev)) continue;
        }
        if (!run_.directories_.Insert(entry.dev, entry.ino)) continue;  // walked already
        Enter(entry);
        break;
      }
      case platform::EntryType::Regular:
        if (!AddFile(run_, entry, directory)) {
          const int32_t saved = LastStatus;
          if (AbortCheck()) {
            Leave();
            continue;
          }
          ReportError(GetMsg(kMsgCannotAdd) + entry.name, ErrorText(saved), true);
          Leave();
        }
        break;
      case platform::EntryType::Other:
        // An entry that could not be examined: what it holds is missing from the result.
        if (reader.Status() != 0) {
          NoteSkipped(platform::AddTrailingSeparator(directory) + entry.name, reader.Status());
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
      ReportError(GetMsg(kMsgNoSuchDir) + setting->Str(), GetMsg(kMsgNoSuchDirHint), false);
      continue;
    }
    Scan(run, root);
  }
}
