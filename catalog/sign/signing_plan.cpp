// Planning the signature pass: which storage each file lies on, and a reading lane for each kind.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/file_signing.h"
#include "catalog/sign/signing_pass.h"
#include "platform/mounts.h"
#include "platform/storage.h"
#include "platform/threads.h"

namespace {

// Each lane starts threads and a window of its own: past this many, the files of further
// rotating disks are read by the last lane (one thread still, in the order of each disk).
constexpr size_t kMostLanes = 16;

// The directory part of a record's path, without a copy.
std::string_view DirectoryOf(const FNodeT& node) {
  const std::string_view path(node.FullName);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The storage of the records to read, directory by directory: 0 for storage that does not
// rotate, else the number of the rotating disk.
class StorageJudge {
 public:
  // True when no file can lie on a rotating disk: the mount table holds the root and no
  // mounted device rotates (every folder then lies on one of them). Spares judging each
  // directory on the machines that have no such disk.
  bool NothingRotates() {
    ReadTable();
    bool root = false;
    for (const platform::MountInfoEntry& mount : table_) {
      if (platform::RotatingDiskOf(mount.device) != 0) return false;
      root = root || mount.mountPoint == "/";
    }
    return root;
  }

  uint32_t DiskOf(const FNodeT& node) {
    const std::string_view directory = DirectoryOf(node);
    if (judgedAny_ && directory == lastDirectory_) return lastDisk_;
    judgedAny_ = true;
    lastDirectory_ = directory;
    ReadTable();
    const std::string folder(directory.empty() ? std::string_view("/") : directory);
    uint64_t device = 0;
    if (!platform::MountedDeviceOf(folder, table_, device)) {
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0) return lastDisk_ = 0;
      device = st.st_dev;
    }
    return lastDisk_ = platform::RotatingDiskOf(device);
  }

 private:
  void ReadTable() {
    if (tableRead_) return;
    table_ = platform::StorageMountTable();
    tableRead_ = true;
  }

  std::vector<platform::MountInfoEntry> table_;
  bool tableRead_ = false;
  bool judgedAny_ = false;
  std::string_view lastDirectory_;
  uint32_t lastDisk_ = 0;
};

}  // namespace

int SigningPlan::SharedLane() const {
  for (size_t i = 0; i < lanes.size(); ++i)
    if (!lanes[i].physicalOrder) return static_cast<int>(i);
  return -1;
}

SigningPlan PlanSigning(const FSortListT& list) {
  SigningPlan plan;
  if (platform::ThreadsFromEnvironment() == 1) return plan;  // the record-by-record pass, as asked
  StorageJudge judge;
  if (judge.NothingRotates()) {
    plan.lanes = {LanePlan{platform::ReadingThreads(false), false}};
    return plan;
  }
  std::vector<uint32_t> laneDisks;  // the storage of each lane, in the order first met
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr || !NeedsReading(*node)) continue;
    const uint32_t disk = judge.DiskOf(*node);
    auto lane = std::find(laneDisks.begin(), laneDisks.end(), disk);
    if (lane == laneDisks.end()) {
      if (laneDisks.size() < kMostLanes || disk == 0) {
        laneDisks.push_back(disk);
        lane = laneDisks.end() - 1;
      } else {
        lane = std::find_if(laneDisks.rbegin(), laneDisks.rend(), [](uint32_t d) { return d != 0; })
                   .base() -
               1;
      }
    }
    const auto number = static_cast<uint8_t>(lane - laneDisks.begin());
    // Every record before the second lane met is of the first.
    if (plan.laneOf.empty() && number != 0) plan.laneOf.assign(static_cast<size_t>(count), 0);
    if (!plan.laneOf.empty()) plan.laneOf[static_cast<size_t>(i)] = number;
  }
  if (laneDisks.empty()) {
    plan.lanes = {LanePlan{platform::ReadingThreads(false), false}};
    return plan;
  }
  plan.lanes.clear();
  for (const uint32_t disk : laneDisks)
    plan.lanes.push_back({platform::ReadingThreads(disk != 0), disk != 0});
  return plan;
}
