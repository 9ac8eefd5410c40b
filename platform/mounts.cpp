// Mounted file systems and the drive letters mapped onto them.
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <iterator>

namespace platform {
namespace {

// Reads the kernel's two mount tables and answers questions about paths and drive letters from
// them. Text from ReadKernelFile is cut into lines and fields, decoded, and turned into MountEntry
// or MountInfoEntry records in table order, an order that the letters and the choice between
// stacked mounts depend on. The type lists here decide which mounts are pseudo and which become
// drives. Lookups work on a table the caller passes in; the shorter overloads read a fresh one on
// each call. No state is kept between calls.
constexpr std::string_view kPseudoTypes[] = {
    "proc",    "sysfs",       "devtmpfs", "devpts",   "cgroup",          "cgroup2",    "debugfs",
    "tracefs", "securityfs",  "pstore",   "bpf",      "mqueue",          "hugetlbfs",  "configfs",
    "fusectl", "binfmt_misc", "autofs",   "efivarfs", "rpc_pipefs",      "nsfs",       "selinuxfs",
    "nfsd",    "rootfs",      "devfs",    "usbfs",    "fuse.gvfsd-fuse", "fuse.portal"};

constexpr std::string_view kMemoryTypes[] = {"tmpfs", "ramfs",   "squashfs",
                                             "erofs", "overlay", "aufs"};

// File systems that live on no local block device but hold real data.
constexpr std::string_view kNetworkTypes[] = {
    "nfs",      "nfs4", "cifs",           "smb3",      "smbfs", "fuse.sshfs",  "sshfs", "9p",
    "virtiofs", "ceph", "fuse.glusterfs", "glusterfs", "davfs", "fuse.rclone", "zfs",   "afs"};

// File systems that keep their own files on their own device: a file there is no other
// file system's file seen again (statfs magic numbers).
constexpr uint64_t kSelfContainedMagics[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x4D44,      // vfat, msdos
    0x2011BAB0,  // exfat
    0x5346544E,  // ntfs
    0x7366746E,  // ntfs3
    0xF2F52010,  // f2fs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
    0x73717368,  // squashfs
    0xE0F5E1E2,  // erofs
    0x9660,      // iso9660
    0x15013346,  // udf
    0x4244,      // hfs
    0x482B,      // hfsplus
    0x3434,      // nilfs2
    0x72B6,      // jffs2
    0x24051905,  // ubifs
};

template <size_t N>
bool OneOf(const std::string_view (&list)[N], std::string_view value) {
  // Whole names are compared, with no prefix matching, which is why both "sshfs" and "fuse.sshfs"
  // have to be listed.
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Three more characters must follow the backslash. Anything that is not a full escape is
    // copied unchanged, backslash included.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // A first digit of at most 3 keeps the value within one byte: \377 is 255. For \040 the sum
      // is 0 * 64 + 4 * 8 + 0 = 32, a blank.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string ReadKernelFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  // Reads until end of file instead of asking for a size, since /proc files report a size of 0. An
  // interrupted read is repeated; any other error ends the loop and keeps what was read so far.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

namespace {

bool HasStorage(const MountEntry& m) {
  if (m.device.rfind("/dev/", 0) == 0) return true;
  if (OneOf(kNetworkTypes, m.fsType)) return true;
  // host:/export (NFS) and //server/share (SMB) name a share whatever the type says.
  return m.device.rfind("//", 0) == 0 || m.device.find(":/") != std::string::npos;
}

// True when `path` is `dir` or lies below it.
bool IsWithin(std::string_view path, std::string_view dir) {
  // The root needs its own case: the boundary test below would look for a '/' at index 1 of the
  // path, and "/home" has an 'h' there.
  if (dir == "/") return !path.empty() && path.front() == '/';
  if (path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  // The prefix must end at a component boundary, so "/mnt/usb2" is not within "/mnt/usb".
  return path.size() == dir.size() || path[dir.size()] == '/';
}

}  // namespace

bool IsPseudoFileSystem(std::string_view fsType) { return OneOf(kPseudoTypes, fsType); }

bool IsMemoryFileSystem(std::string_view fsType) { return OneOf(kMemoryTypes, fsType); }

std::vector<MountEntry> ParseMounts(std::string_view text) {
  std::vector<MountEntry> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves the view empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    std::array<std::string_view, 3> fields;
    size_t count = 0;
    while (count < fields.size()) {
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const size_t stop = line.find_first_of(" \t");
      fields[count++] = line.substr(0, stop);
      line = stop == std::string_view::npos ? std::string_view{} : line.substr(stop);
    }
    // Blank and short lines are dropped here; whatever follows the third field is ignored.
    if (count < fields.size()) continue;

    MountEntry m;
    m.device = DecodeMountField(fields[0]);
    m.mountPoint = DecodeMountField(fields[1]);
    m.fsType = DecodeMountField(fields[2]);
    if (m.mountPoint.empty() || m.mountPoint.front() != '/') continue;
    m.pseudo = IsPseudoFileSystem(m.fsType);
    // The root is a drive even when it is an overlay. For other mounts the memory types are ruled
    // out before the device is considered, so a squashfs image on /dev/loop0 gets no letter
    // although its device is under /dev/.
    m.drive = m.mountPoint == "/" || (!m.pseudo && !IsMemoryFileSystem(m.fsType) && HasStorage(m));
    mounts.push_back(std::move(m));
  }
  return mounts;
}

std::vector<MountEntry> ReadMounts() {
  std::vector<MountEntry> mounts = ParseMounts(ReadKernelFile("/proc/self/mounts"));
  // Containers bind single files (/etc/hosts ...) from the root device: those are no
  // drives. Only local devices are checked, so a hung network share cannot block us.
  for (MountEntry& m : mounts) {
    if (!m.drive || m.mountPoint == "/" || m.device.rfind("/dev/", 0) != 0) continue;
    struct stat st;
    // A mount point that cannot be examined keeps its mark; only one known to be something other
    // than a folder loses it.
    if (::stat(m.mountPoint.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) m.drive = false;
  }
  return mounts;
}

namespace {

// The next field of a mountinfo line (fields are divided by single blanks).
std::string_view NextField(std::string_view& line) {
  // Consumes the field and its one blank from the caller's view, so the calls must follow the
  // order of the fields. Two blanks in a row give an empty field, unlike in ParseMounts.
  const size_t stop = line.find(' ');
  const std::string_view field = line.substr(0, stop);
  line = stop == std::string_view::npos ? std::string_view{} : line.substr(stop + 1);
  return field;
}

// "major:minor" as the device number stat answers.
bool ParseDevice(std::string_view text, uint64_t& device) {
  const size_t colon = text.find(':');
  // Both numbers must be present: ":1" and "8:" are refused.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  uint64_t parts[2] = {0, 0};
  const std::string_view digits[2] = {text.substr(0, colon), text.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    for (const char c : digits[i]) {
      if (c < '0' || c > '9' || parts[i] > (UINT32_MAX / 10)) return false;
      parts[i] = parts[i] * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  device = makedev(static_cast<unsigned>(parts[0]), static_cast<unsigned>(parts[1]));
  return true;
}

bool ParseMountInfoLine(std::string_view line, MountInfoEntry& m) {
  NextField(line);  // mount id
  NextField(line);  // parent id
  if (!ParseDevice(NextField(line), m.device)) return false;
  m.root = DecodeMountField(NextField(line));
  m.mountPoint = DecodeMountField(NextField(line));
  NextField(line);  // per-mount options
  // Optional fields, as many as there are, up to the separator.
  for (;;) {
    // A line that ends before the "-" is malformed. In "25 1 8:2 / /home rw shared:7 - ext4
    // /dev/sda2 rw" the loop passes over "shared:7" and stops after "-", leaving the type next.
    if (line.empty()) return false;
    if (NextField(line) == "-") break;
  }
  m.fsType = DecodeMountField(NextField(line));
  m.source = DecodeMountField(NextField(line));
  // Left undecoded because ParseOverlayLayers must still tell a ':' written as \072 from one that
  // divides folders.
  m.superOptions = std::string(NextField(line));
  // The source may be empty; the root, an absolute mount point and the type are required.
  return !m.root.empty() && !m.mountPoint.empty() && m.mountPoint.front() == '/' &&
         !m.fsType.empty();
}

}  // namespace

std::vector<MountInfoEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    MountInfoEntry m;
    // A refused line may have filled part of the entry, which is then thrown away.
    if (ParseMountInfoLine(line, m)) mounts.push_back(std::move(m));
  }
  return mounts;
}

std::vector<MountInfoEntry> ReadMountInfo() {
  return ParseMountInfo(ReadKernelFile("/proc/self/mountinfo"));
}

bool FileSystemMayAlias(const std::string& path) {
  struct statfs fs;
  // When the system gives no answer, the cautious one is returned: numbers alone prove nothing.
  if (::statfs(path.c_str(), &fs) != 0) return true;
  // Where f_type is a signed 32-bit value, widening 0x9123683E would set the upper half and miss
  // the table; the mask removes those bits.
  const uint64_t magic = static_cast<uint64_t>(fs.f_type) & 0xFFFFFFFFu;
  return std::find(std::begin(kSelfContainedMagics), std::end(kSelfContainedMagics), magic) ==
         std::end(kSelfContainedMagics);
}

std::string DriveRoot(char letter, const std::vector<MountEntry>& mounts) {
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // plain char can hold.
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  if (upper < 'C' || upper > 'Z') return {};
  if (upper == 'C') return "/";
  // Holds pointers into `mounts`, valid for this call only; the answer is returned as a copy.
  std::vector<const std::string*> lettered;
  for (const MountEntry& m : mounts) {
    if (!m.drive || m.mountPoint == "/") continue;
    // Repeats are skipped so they use up no letter: /mnt/a, /mnt/b, /mnt/a, /mnt/c give D:, E: and
    // F: for a, b and c.
    const bool seen = std::any_of(lettered.begin(), lettered.end(),
                                  [&](const std::string* p) { return *p == m.mountPoint; });
    if (!seen) lettered.push_back(&m.mountPoint);
  }
  const size_t index = static_cast<size_t>(upper - 'D');
  return index < lettered.size() ? *lettered[index] : std::string{};
}

std::string DriveRoot(char letter) { return DriveRoot(letter, ReadMounts()); }

std::string DriveKeyOf(const std::string& path, const std::vector<MountEntry>& mounts) {
  const std::string* best = nullptr;
  for (const MountEntry& m : mounts) {
    // Every mount counts here, pseudo ones and those without a letter too. With "/", "/mnt" and
    // "/mnt/usb" in the table, "/mnt/usb/x" gives "/mnt/usb".
    if (IsWithin(path, m.mountPoint) && (!best || m.mountPoint.size() > best->size()))
      best = &m.mountPoint;
  }
  return best ? *best : std::string("/");
}

std::string DriveKeyOf(const std::string& path) { return DriveKeyOf(path, ReadMounts()); }

bool MountedDeviceOf(const std::string& path, const std::vector<MountInfoEntry>& table,
                     uint64_t& device) {
  const MountInfoEntry* best = nullptr;
  for (const MountInfoEntry& m : table) {
    // Of two mounts on one point, the later is the one seen there.
    if (IsWithin(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
      best = &m;
  }
  // `device` is left untouched when no mount holds the path.
  if (best == nullptr) return false;
  device = best->device;
  return true;
}

}  // namespace platform
