// Rotating-disk detection from the kernel's block device tree, and a file's first block.
#include "platform/storage.h"

#include <dirent.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/mounts.h"

namespace platform {
namespace {

// Device-mapper and md stacks deeper than this are taken for a loop in the tree.
constexpr int kMostStackDepth = 16;

constexpr const char* kSysRoot = "/sys";
constexpr const char* kMountinfoPath = "/proc/self/mountinfo";

struct StorageState {
  std::mutex mutex;
  std::string sysRoot = kSysRoot;
  std::string mountinfoPath = kMountinfoPath;
  std::unordered_map<uint64_t, uint32_t> disks;  // answers so far, by device (0: not rotating)
  std::vector<std::string> rotatingDisks;        // disk number - 1 -> its directory
};

StorageState& State() {
  static StorageState state;
  return state;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ParentOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || slash == 0 ? "/" : path.substr(0, slash));
}

// The path with every link resolved, or empty when it leads nowhere.
std::string Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real ? std::string(real.get()) : std::string();
}

// md arrays are md0, md127, md_d0 ...
bool IsMdName(std::string_view name) {
  return name.size() > 2 && StartsWith(name, "md") &&
         (name[2] == '_' || (name[2] >= '0' && name[2] <= '9'));
}

// Virtual disks report rotating whatever backs them (virtio and Xen set the flag by
// default), and a loop device's flag says nothing of the file it maps: none of them is
// taken for a spinning disk.
bool IsNeverRotating(std::string_view name) {
  return StartsWith(name, "loop") || StartsWith(name, "vd") || StartsWith(name, "xvd");
}

std::string RotatingDiskBelow(const std::string& dir, int depth);

// A stacked device rotates when anything below it does: the first rotating disk found
// below it, or empty.
std::string AnySlaveRotating(const std::string& disk, int depth) {
  const std::string slaves = disk + "/slaves";
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, CloseDir> list(::opendir(slaves.c_str()));
  if (!list) return std::string();
  std::vector<std::string> below;
  while (const dirent* entry = ::readdir(list.get())) {
    if (entry->d_name[0] != '.') below.push_back(Resolved(slaves + "/" + entry->d_name));
  }
  // In name order, so that a stack over several disks is always taken for the same one.
  std::sort(below.begin(), below.end());
  for (const std::string& dir : below) {
    if (dir.empty()) continue;
    std::string rotating = RotatingDiskBelow(dir, depth + 1);
    if (!rotating.empty()) return rotating;
  }
  return std::string();
}

// Judges a block device by its directory in the device tree (links resolved): the
// directory of the rotating disk it lies on (a partition's disk), or empty when it does
// not rotate. NVMe, mmc, zram, nbd and rbd devices and anything else go by their flag; no
// flag means not rotating.
std::string RotatingDiskBelow(const std::string& dir, int depth) {
  if (depth > kMostStackDepth) return std::string();
  const std::string disk = Exists(dir + "/partition") ? ParentOf(dir) : dir;
  const std::string name = BaseName(disk);
  if (StartsWith(name, "dm-") || IsMdName(name)) return AnySlaveRotating(disk, depth);
  if (IsNeverRotating(name)) return std::string();
  const std::string flag = ReadKernelFile(disk + "/queue/rotational");
  return flag == "1\n" || flag == "1" ? disk : std::string();
}

// The block device a file system without one of its own (major 0: btrfs and its
// subvolumes, among tmpfs, overlay, NFS, FUSE ...) is mounted from, as its directory in
// the device tree; empty when no mount of `majorMinor` comes from a /dev/ device.
std::string MountSourceDevice(const std::string& sysRoot, const std::string& mountinfoPath,
                              const std::string& majorMinor) {
  const std::string table = ReadKernelFile(mountinfoPath);
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    const std::string_view line(table.data() + start, end - start);
    start = end + 1;
    // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS
    std::vector<std::string_view> fields;
    for (size_t from = 0; from < line.size();) {
      size_t to = line.find(' ', from);
      if (to == std::string_view::npos) to = line.size();
      if (to > from) fields.push_back(line.substr(from, to - from));
      from = to + 1;
    }
    if (fields.size() < 3 || fields[2] != majorMinor) continue;
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    const std::string source = DecodeMountField(fields[dash + 2]);
    if (!StartsWith(source, "/dev/")) continue;
    // /dev/mapper/name and /dev/disk/by-... are links to the device node itself.
    const std::string node = Resolved(source);
    const std::string dir =
        Resolved(sysRoot + "/class/block/" + BaseName(node.empty() ? source : node));
    if (!dir.empty()) return dir;
  }
  return std::string();
}

// The directory of the rotating disk a file system device lies on, or empty.
std::string JudgeStorage(const std::string& sysRoot, const std::string& mountinfoPath,
                         uint64_t dev) {
  const unsigned major = ::major(static_cast<dev_t>(dev));
  const std::string majorMinor =
      std::to_string(major) + ":" + std::to_string(::minor(static_cast<dev_t>(dev)));
  const std::string dir = major == 0 ? MountSourceDevice(sysRoot, mountinfoPath, majorMinor)
                                     : Resolved(sysRoot + "/dev/block/" + majorMinor);
  return dir.empty() ? std::string() : RotatingDiskBelow(dir, 0);
}

void SetRoots(const std::string& sysRoot, const std::string& mountinfoPath) {
  StorageState& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.sysRoot = sysRoot;
  state.mountinfoPath = mountinfoPath;
  state.disks.clear();
  state.rotatingDisks.clear();
}

}  // namespace

uint32_t RotatingDiskOf(uint64_t dev) {
  StorageState& state = State();
  // Judged under the lock: a handful of small reads, once per device per process.
  const std::lock_guard<std::mutex> lock(state.mutex);
  const auto known = state.disks.find(dev);
  if (known != state.disks.end()) return known->second;
  const std::string disk = JudgeStorage(state.sysRoot, state.mountinfoPath, dev);
  uint32_t number = 0;
  if (!disk.empty()) {
    const auto found = std::find(state.rotatingDisks.begin(), state.rotatingDisks.end(), disk);
    number = static_cast<uint32_t>(found - state.rotatingDisks.begin()) + 1;
    if (found == state.rotatingDisks.end()) state.rotatingDisks.push_back(disk);
  }
  state.disks.emplace(dev, number);
  return number;
}

bool IsRotatingStorage(uint64_t dev) { return RotatingDiskOf(dev) != 0; }

std::vector<MountInfoEntry> StorageMountTable() {
  std::string path;
  {
    StorageState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    path = state.mountinfoPath;
  }
  return ParseMountInfo(ReadKernelFile(path));
}

bool FirstPhysicalBlock(const std::string& path, uint64_t& block) {
  File file;
  if (!file.Open(path, OpenMode::ReadData)) return false;
  // One extent is enough: the first one mapped holds the data's start.
  alignas(struct fiemap) unsigned char
      buffer[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
  auto* map = reinterpret_cast<struct fiemap*>(buffer);
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 1;
  if (::ioctl(file.Fd(), FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) return false;
  const struct fiemap_extent& first = map->fm_extents[0];
  // Data still waiting in memory for its place on the disk has no address yet.
  if (first.fe_flags & FIEMAP_EXTENT_UNKNOWN) return false;
  block = first.fe_physical;
  return true;
}

ScopedStorageRoots::ScopedStorageRoots(const std::string& sysRoot,
                                       const std::string& mountinfoPath) {
  SetRoots(sysRoot, mountinfoPath);
}

ScopedStorageRoots::~ScopedStorageRoots() { SetRoots(kSysRoot, kMountinfoPath); }

}  // namespace platform
