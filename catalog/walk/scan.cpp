// The scan's entry points: the run, AddFile for each file, and the roots of Scan, ScanDrive and ScanRoots.
#include "catalog/walk/scan.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/archives_ahead.h"
#include "catalog/walk/tree_walk.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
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

constexpr int kLogEveryFile = 3;

// A root as a clean absolute path without a trailing separator ("/" stays).
std::string RootPath(std::string_view path) {
  std::string full = platform::FullPath(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

}  // namespace

TScanRun::TScanRun(FSortListT& catalogue, const TMaskList& masks, bool merge, TScanFilters filters)
    : catalogue_(catalogue), masks_(masks), merge_(merge), filters_(std::move(filters)),
      homeTrashes_(HomeTrashFolders()), threads_(platform::DefaultWorkerThreads()),
      foundText_(GetMsg(kMsgFoundLog)), progressText_(GetMsg(kMsgScanning)) {}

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

bool AddFile(TScanRun& run, const platform::DirEntry& entry, const std::string& directory) {
  if (TickBusy()) {
    LastStatus = status::kUserAbort;
    return false;
  }
  // Outside the size range: never catalogued, nor looked into when it is an archive.
  if (!run.filters_.TakesSize(entry.size)) return true;
  std::string& path = run.path_;
  FilePath(path, directory, entry.name);
  if (!run.masks_.MatchesMasks(path)) return true;
  // Reached before through a hard link, another root or a bind mount: it is the same file.
  if (!run.files_.Insert(entry.dev, entry.ino)) return true;
  // An overlay's view of a file reached before, or of one met later, is that file too.
  if (!run.InsertBackingFiles(directory, entry)) return true;

  if (Settings.ShowProgress) {
    if (ProgressLine* line = CurrentProgressLine()) {
      line->Show(run.progressText_ + path + " " + std::to_string(entry.size), ProgressKind::Found);
    }
  }
  if (CurrentLogLevel() >= kLogEveryFile) LogLine(run.foundText_ + path, kLogEveryFile);
  run.byteTotal_ += entry.size;

  if (Settings.LookInArchives && platform::JustExtension(entry.name) == "ZIP") {
    return ListArchive(run, entry, directory);
  }
  // A file the loaded catalogue holds unchanged needs no record of this scan.
  if (run.merge_ && LastStatus != status::kUserAbort &&
      run.catalogue_.MarkFoundUnchanged(path, static_cast<int64_t>(entry.size),
                                        StampFromUnix(entry.mtime))) {
    return true;
  }
  std::unique_ptr<FNodeT> node = FNodeT::FromEntry(directory, entry, -1, 0);
  if (!node) return false;
  run.catalogue_.InsertionSort(std::move(node), run.merge_);
  return true;
}

void Scan(TScanRun& run, const std::string& directory) {
  const std::string root = RootPath(directory);
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(root, entry, status)) return;
  if (entry.type != platform::EntryType::Directory) return;
  if (run.IsPseudoDevice(entry.dev)) return;
  if (!run.directories_.Insert(entry.dev, entry.ino)) return;
  run.roots_.push_back(root);
  TreeWalk(run).Run(root, entry.dev, entry.ino);
  StopArchivesAhead(run);
  // The workers' listings were freed here, into the pools of the threads that made them.
  platform::ReturnFreedMemory();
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

std::vector<std::string> SearchedFolders(const TSettings& settings) {
  std::vector<std::string> folders;
  const bool anyDrive = std::any_of(settings.DriveSelected.begin(), settings.DriveSelected.end(),
                                    [](uint8_t selected) { return selected != 0; });
  if (anyDrive) return folders;
  for (const TShortString* setting : {&settings.SearchDir1, &settings.SearchDir2}) {
    if (setting->Empty()) continue;
    std::string root = SearchRoot(setting->View());
    if (!root.empty()) folders.push_back(std::move(root));
  }
  return folders;
}

bool AnyRootToSearch(const TSettings& settings) {
  return std::any_of(settings.DriveSelected.begin(), settings.DriveSelected.end(),
                     [](uint8_t selected) { return selected != 0; }) ||
         !settings.SearchDir1.Empty() || !settings.SearchDir2.Empty();
}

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
