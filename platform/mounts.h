// Mounted file systems and the drive letters mapped onto them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fsType;
  bool pseudo = false;  // a pseudo file system (proc, sysfs ...): never entered
  bool drive = false;   // real storage or a network share: gets a drive letter
};

// File system types whose "files" are not data (proc, sysfs, devtmpfs, devpts, cgroup,
// debugfs, tracefs ...): never entered, from a drive or a search path.
bool IsPseudoFileSystem(std::string_view fsType);
// Memory and image file systems (tmpfs, ramfs, squashfs, overlay ...): entered from a
// search path, but no drive letter (the root file system is C: whatever its type).
bool IsMemoryFileSystem(std::string_view fsType);

// Decodes the octal escapes (\040 ...) the mount tables write blanks, tabs, newlines and
// backslashes as.
std::string DecodeMountField(std::string_view field);
// A small file of /proc or /sys read whole; empty when it cannot be read.
std::string ReadKernelFile(const std::string& path);

// Parses mount table text in the /proc/self/mounts form (octal escapes such as \040
// decoded). Lines that do not have the fields are skipped.
std::vector<MountEntry> ParseMounts(std::string_view text);
// The current process's mount table.
std::vector<MountEntry> ReadMounts();

// One mount as /proc/self/mountinfo describes it: what /proc/self/mounts tells, and also
// the file system's device, the folder of it that is mounted, and its own options.
struct MountInfoEntry {
  uint64_t device = 0;  // the file system's device number, as stat shows it on its folders
  std::string root;     // the folder of the file system mounted here ("/": all of it)
  std::string mountPoint;
  std::string fsType;
  std::string source;
  std::string superOptions;  // the file system's own options, escapes left as they stand
};

// Parses text in the /proc/self/mountinfo form: the fields up to the mount point and
// those after the " - " separator (octal escapes decoded, the options excepted). Lines
// without them are skipped.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);
// The current process's mount table in that form.
std::vector<MountInfoEntry> ReadMountInfo();

// True when the file system holding `path` may show under its own device the files of
// another file system (an overlay, FUSE, a network share), or is of a type not known
// here, or cannot be asked: a file there and a file elsewhere with other device numbers
// are not told apart by those numbers alone.
bool FileSystemMayAlias(const std::string& path);

// Drive letters over a mount list: C: is "/", D: onwards the other mounts marked `drive`
// in table order (a mount point mounted over again keeps its first letter). Empty when
// the letter has no file system (A: and B: never have one). Letters are taken in either
// case. The mount point is answered as it stands, without a trailing '/' (except "/").
std::string DriveRoot(char letter, const std::vector<MountEntry>& mounts);
std::string DriveRoot(char letter);

// The mount point holding a path: the longest mount point that is the path or a
// directory above it. The path should be absolute; "/" when nothing else matches.
std::string DriveKeyOf(const std::string& path, const std::vector<MountEntry>& mounts);
std::string DriveKeyOf(const std::string& path);

// The device of the file system holding `path` (absolute) by a table in the mountinfo form:
// that of the mount whose mount point is the longest at or above the path (of two mounts on
// one point, the later, which is the one seen there); false when no mount holds it.
bool MountedDeviceOf(const std::string& path, const std::vector<MountInfoEntry>& table,
                     uint64_t& device);

}  // namespace platform
