// What kind of storage a file lies on, and where its data starts on the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace platform {

// Whether a file system device (a file's st_dev) lies on a physical rotating disk. Judged
// from the kernel's block device tree: a partition by its disk, device-mapper and md
// devices by the devices below them, virtual disks (virtio, Xen) and loop devices never
// rotating whatever their flag says. Anything that cannot be read answers false. Answers
// are kept per device for the life of the process; safe to ask from any thread.
bool IsRotatingStorage(uint64_t dev);

// The rotating disk a file system device lies on, as a number from 1 that is the same for
// every device on that disk (its partitions, a device-mapper device over one of them); 0
// when the device does not rotate. A stack over several rotating disks is taken for the
// first of them by name. Kept and safe as IsRotatingStorage.
uint32_t RotatingDiskOf(uint64_t dev);

// The mount table the storage is judged by: the process's (/proc/self/mountinfo), or the
// one ScopedStorageRoots installed.
std::vector<MountInfoEntry> StorageMountTable();

// The first physical block (byte offset on the device) of a file's data, by FIEMAP; false
// when the file system does not tell (tmpfs, empty file, data not yet placed, error). Only
// a regular file is asked, never through a link at the end of the path; any path length.
bool FirstPhysicalBlock(const std::string& path, uint64_t& block);

// Reads the block device tree under `sysRoot` (instead of /sys) and the mount table from
// `mountinfoPath` (instead of /proc/self/mountinfo) for its lifetime, with the answers
// kept so far forgotten on the way in and out (tests; one at a time).
class ScopedStorageRoots {
 public:
  ScopedStorageRoots(const std::string& sysRoot, const std::string& mountinfoPath);
  ~ScopedStorageRoots();
  ScopedStorageRoots(const ScopedStorageRoots&) = delete;
  ScopedStorageRoots& operator=(const ScopedStorageRoots&) = delete;
};

}  // namespace platform
