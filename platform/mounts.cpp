// Mounted file systems and the drive letters mapped onto them.
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <iterator>

namespace platform {
namespace {

// Turns the kernel's mount table into a list of entries and answers two questions over it: which
// mount point a drive letter stands for, and which mount point holds a path. ReadMounts reads the
// table text, ParseMounts splits it into lines and decodes and classifies each entry, and
// ReadMounts then takes the drive mark from mounts that are not directories. Letters are not
// stored: DriveRoot counts them off from table order, so the same list must be passed wherever
// letters have to agree. The type tables are matched by exact name.
constexpr std::string_view kPseudoTypes[] = {
    "proc",      "sysfs",     "devtmpfs", "devpts",    "cgroup",     "cgroup2",   "debugfs",
    "tracefs",   "securityfs", "pstore",  "bpf",       "mqueue",     "hugetlbfs", "configfs",
    "fusectl",   "binfmt_misc", "autofs", "efivarfs",  "rpc_pipefs", "nsfs",      "selinuxfs",
    "nfsd",      "rootfs",    "devfs",    "usbfs",     "fuse.gvfsd-fuse", "fuse.portal"};

constexpr std::string_view kMemoryTypes[] = {"tmpfs", "ramfs", "squashfs", "erofs",
                                             "overlay", "aufs"};

// File systems that live on no local block device but hold real data.
constexpr std::string_view kNetworkTypes[] = {
    "nfs",       "nfs4",       "cifs",       "smb3",     "smbfs",          "fuse.sshfs",
    "sshfs",     "9p",         "virtiofs",   "ceph",     "fuse.glusterfs", "glusterfs",
    "davfs",     "fuse.rclone", "zfs",       "afs"};

template <size_t N>
bool OneOf(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

}  // namespace

// Decoding is a single pass, so a backslash that was itself decoded never starts a new escape:
// \134040 gives the text \040, not a blank.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // A first digit of at most 3 keeps the value within one byte. \040 gives 0 * 64 + 4 * 8 + 0
      // = 32, a blank; anything else stays as written.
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

// Reads until end of file instead of asking for a size first, since files in /proc commonly report
// a size of 0.
std::string ReadKernelFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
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
  // The root needs its own case: the test below would look for a '/' right after the first one and
  // turn down "/home".
  if (dir == "/") return !path.empty() && path.front() == '/';
  if (path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  // The prefix must end at a component boundary, so "/mnt/ab" is not within "/mnt/a".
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
    // Needs device, mount point and type; whatever follows them on the line is ignored.
    if (count < fields.size()) continue;

    MountEntry m;
    // Decoded only after the split, or a blank inside a name would break the field in two.
    m.device = DecodeMountField(fields[0]);
    m.mountPoint = DecodeMountField(fields[1]);
    m.fsType = DecodeMountField(fields[2]);
    if (m.mountPoint.empty() || m.mountPoint.front() != '/') continue;
    m.pseudo = IsPseudoFileSystem(m.fsType);
    // The root comes first, so an overlay root is still a drive. The memory check is needed beside
    // HasStorage, which would accept a squashfs image on /dev/loop0.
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
    // A failed stat leaves the mark as it was.
    if (::stat(m.mountPoint.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) m.drive = false;
  }
  return mounts;
}

std::string DriveRoot(char letter, const std::vector<MountEntry>& mounts) {
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  if (upper < 'C' || upper > 'Z') return {};
  if (upper == 'C') return "/";
  std::vector<const std::string*> lettered;
  for (const MountEntry& m : mounts) {
    if (!m.drive || m.mountPoint == "/") continue;
    const bool seen = std::any_of(lettered.begin(), lettered.end(),
                                  [&](const std::string* p) { return *p == m.mountPoint; });
    // With "/", "/data", "/data" again and "/usb", D: is "/data" and E: is "/usb".
    if (!seen) lettered.push_back(&m.mountPoint);
  }
  const size_t index = static_cast<size_t>(upper - 'D');
  return index < lettered.size() ? *lettered[index] : std::string{};
}

// The table is read anew on each call, so a letter can move when mounts change.
std::string DriveRoot(char letter) { return DriveRoot(letter, ReadMounts()); }

std::string DriveKeyOf(const std::string& path, const std::vector<MountEntry>& mounts) {
  const std::string* best = nullptr;
  for (const MountEntry& m : mounts) {
    // Every mount counts here, pseudo ones too, so the key may be a mount point without a letter.
    // "/mnt/a/x" under "/" and "/mnt/a" gives "/mnt/a".
    if (IsWithin(path, m.mountPoint) && (!best || m.mountPoint.size() > best->size()))
      best = &m.mountPoint;
  }
  return best ? *best : std::string("/");
}

std::string DriveKeyOf(const std::string& path) { return DriveKeyOf(path, ReadMounts()); }

}  // namespace platform
