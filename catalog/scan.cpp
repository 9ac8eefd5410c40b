// Scan and AddFile: walking directory trees, choosing the roots, and adding files to the catalogue.
#include "catalog/scan.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/progress.h"
#include "catalog/questions.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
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
constexpr uint8_t kFoundAttr = 0x30;
constexpr int kLogEveryFile = 3;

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

// Walks `directory`, whose device is `dev`, and the trees below it. A subdirectory is
// opened through the descriptor of the directory that listed it (`parent`) and never
// through a symbolic link, so an entry swapped for a link after it was listed cannot
// lead the walk, and later deletions, into another tree.
void ScanDirectory(TScanRun& run, const std::string& directory, uint64_t dev,
                   const platform::DirReader* parent) {
  platform::DirReader reader;
  const bool opened = parent ? reader.OpenChild(*parent, platform::JustFileName(directory))
                             : reader.Open(directory);
  if (!opened) return;  // unreadable directories are skipped silently
  const std::string base = platform::AddTrailingSeparator(directory);
  platform::DirEntry entry;
  while (reader.Next(entry)) {
    if (TickBusy()) LastStatus = status::kUserAbort;
    if (LastStatus == status::kUserAbort) {
      AbortCheck();
      return;
    }
    if (entry.name.empty() || entry.name.front() == '.') continue;

    switch (entry.type) {
      case platform::EntryType::Directory: {
        if (entry.dev != dev) {
          // A mount point: a drive's scan stays on its own file system, and pseudo file
          // systems hold no data.
          if (run.stayOnDevice_ && entry.dev != run.driveDevice_) continue;
          if (run.IsPseudoDevice(entry.dev)) continue;
        }
        if (!run.directories_.Insert(entry.dev, entry.ino)) continue;  // walked already
        ScanDirectory(run, base + entry.name, entry.dev, &reader);
        if (AbortCheck()) return;
        break;
      }
      case platform::EntryType::Regular:
        if (!AddFile(run, entry, directory)) {
          const int32_t saved = LastStatus;
          if (AbortCheck()) return;
          ReportError(GetMsg(kMsgCannotAdd) + entry.name, ErrorText(saved), true);
          return;
        }
        break;
      default:
        // Links are never followed nor catalogued; FIFOs, sockets and devices are not
        // data; an entry that could not be examined is passed over.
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
  ScanDirectory(run, root, entry.dev, nullptr);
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
