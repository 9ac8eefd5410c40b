// The trash: finding the trash folder of a file's file system, the info file, the move.
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/errno_status.h"
#include "platform/file_folder.h"

namespace platform {
namespace {

// Moves files into a freedesktop.org trash and back by renaming within one file system. OpenFor
// picks or creates the trash folder and keeps open handles on its "files" and "info" folders, so
// it has to succeed before Put. Put then reserves a name by creating the info file and hands the
// rename to the caller's function, undoing the reservation when that fails. top_ links the two:
// OpenFor sets it, and Put reads it to choose between a relative and a full path. RestoreFromTrash
// needs no TrashFolder, just the location and name recorded earlier.
constexpr int kNameTries = 1000;

// Opens (creating with mode 0700 when missing) the folder `name` below `parent`, never
// through a link; false with `status` set.
bool OpenOrMake(int parent, const std::string& name, UniqueFd& dir, int32_t& status) {
  // Making the folder first and accepting EEXIST avoids a gap between a check and the creation.
  // EEXIST does not prove that a folder stands there; the open that follows decides that.
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    status = StatusFromErrno(errno);
    return false;
  }
  return OpenSubdirectory(parent, name, dir, status);
}

// Opens the folders of an absolute path from the root, creating the missing ones.
bool OpenOrMakePath(const std::string& path, UniqueFd& dir, int32_t& status) {
  UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.Valid()) {
    status = StatusFromErrno(errno);
    return false;
  }
  // Each part is opened relative to the folder before it. Empty parts and "." are skipped, so
  // "/home//u/" opens "home" and then "u".
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    UniqueFd next;
    if (!OpenOrMake(current.Get(), part, next, status)) return false;
    current = std::move(next);
  }
  dir = std::move(current);
  return true;
}

// Owned by us, and only by us: what a trash folder of our own must be.
bool OursAlone(int fd) {
  // The mask 077 covers every group and other permission: 0700 passes, while 0750 leaves 050 and
  // fails.
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string HomeTrashPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over in favour of HOME. With no absolute path in either,
  // the empty result sends OpenFor to a top-folder trash.
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/Trash";
}

// The device of the nearest existing folder on the way to `path`.
bool DeviceOfNearest(std::string path, dev_t& device) {
  // The home trash may not exist yet, so its device is taken from the closest ancestor that does:
  // missing "/home/u/.local/share/Trash" is shortened part by part, perhaps to "/home/u".
  struct stat st {};
  while (!path.empty()) {
    if (::stat(path.c_str(), &st) == 0) {
      device = st.st_dev;
      return true;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    path.resize(slash == 0 ? 1 : slash);
    if (path == "/") return ::stat("/", &st) == 0 && ((device = st.st_dev), true);
  }
  return false;
}

// The topmost folder above `path` on device `device`.
std::string TopFolder(const std::string& path, dev_t device) {
  // Climbs while the parent is still on `device`. For "/mnt/usb/a/b.txt" with a file system
  // mounted at "/mnt/usb", it goes from "/mnt/usb/a" to "/mnt/usb" and stops there, as "/mnt" is
  // on another device.
  std::string top = path.substr(0, path.rfind('/'));
  if (top.empty()) return "/";
  for (;;) {
    const size_t slash = top.rfind('/');
    const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) return top;
    if (parent == "/") return "/";
    top = parent;
  }
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string EscapeTrashPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte is taken as unsigned so that the shift gives a table index from 0 to 15. A blank
  // becomes "%20", and the two bytes of "é" become "%C3%A9".
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TrashInfoText(const std::string& escapedPath, const std::tm& when) {
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &when);
  return "[Trash Info]\nPath=" + escapedPath + "\nDeletionDate=" + date + "\n";
}

bool TrashFolder::OpenFor(int dirFd, const std::string& path, int32_t& status) {
  struct stat fileSt {};
  // The device comes from the open folder; a rename cannot cross file systems, so it decides which
  // trash will do.
  if (::fstat(dirFd, &fileSt) != 0) {
    status = StatusFromErrno(errno);
    return false;
  }
  const std::string home = HomeTrashPath();
  dev_t homeDevice = 0;
  UniqueFd trash;
  if (!home.empty() && DeviceOfNearest(home, homeDevice) && homeDevice == fileSt.st_dev) {
    // Once the home trash is on the right device, a failure to open it is final; the top-folder
    // trash is not tried instead.
    if (!OpenOrMakePath(home, trash, status)) return false;
    location_ = home;
    // An empty top_ tells Put to record the full path.
    top_.clear();
  } else {
    top_ = TopFolder(path, fileSt.st_dev);
    UniqueFd topFd;
    if (!OpenDirectoryPath(top_, topFd, status)) return false;
    const std::string uid = std::to_string(::getuid());
    // $top/.Trash, shared by the users of the file system, must be a real folder with the
    // sticky bit; each user has a folder of their own in it.
    UniqueFd shared;
    // Failures around the shared folder go here and not to the caller, since the user's own
    // ".Trash-" folder is still to be tried.
    int32_t ignored = 0;
    struct stat st {};
    if (OpenSubdirectory(topFd.Get(), ".Trash", shared, ignored) &&
        ::fstat(shared.Get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 &&
        OpenOrMake(shared.Get(), uid, trash, ignored) && OursAlone(trash.Get())) {
      location_ = (top_ == "/" ? "" : top_) + "/.Trash/" + uid;
    } else if (OpenOrMake(topFd.Get(), ".Trash-" + uid, trash, status) && OursAlone(trash.Get())) {
      location_ = (top_ == "/" ? "" : top_) + "/.Trash-" + uid;
    } else {
      // OursAlone sets no status, so a folder refused for its owner or mode gets EACCES where
      // status is still 0.
      if (status == 0) status = StatusFromErrno(EACCES);
      return false;
    }
  }
  if (!OpenOrMake(trash.Get(), "files", files_, status)) return false;
  if (!OpenOrMake(trash.Get(), "info", info_, status)) return false;
  return true;
}

bool TrashFolder::Put(const std::string& path, const MoveFn& move, int32_t& status) {
  // A top-folder trash names its files relative to the top folder, the home trash by
  // their full paths.
  std::string named = path;
  // With top_ "/mnt/usb", the path "/mnt/usb/a/b.txt" is recorded as "a/b.txt". The root is a case
  // of its own because it already ends in the slash to be removed.
  if (!top_.empty()) named = top_ == "/" ? path.substr(1) : path.substr(top_.size() + 1);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = TrashInfoText(EscapeTrashPath(named), local);

  const std::string base = FileNameOf(path);
  // The first try uses the plain name, later ones a number from 2 to 1000 before the last
  // extension: "photo.jpg", then "photo.2.jpg". A name whose only dot comes first gets it at the
  // end, as in ".bashrc.2".
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = base;
    if (attempt > 0) {
      const size_t dot = base.rfind('.');
      const std::string suffix = "." + std::to_string(attempt + 1);
      name = dot == std::string::npos || dot == 0 ? base + suffix
                                                  : base.substr(0, dot) + suffix + base.substr(dot);
    }
    const std::string infoName = name + ".trashinfo";
    // O_EXCL makes creating the info file the claim on the name: of two processes trashing the
    // same name, one gets EEXIST and goes on to the next number.
    UniqueFd info(::openat(info_.Get(), infoName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!info.Valid()) {
      if (errno == EEXIST) continue;
      status = StatusFromErrno(errno);
      return false;
    }
    // The text is written in full and flushed before the move, so the file does not leave its
    // place before its original path is recorded.
    const bool written =
        ::write(info.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(info.Get()) == 0;
    info.Reset();
    if (!written) {
      status = StatusFromErrno(errno != 0 ? errno : EIO);
      ::unlinkat(info_.Get(), infoName.c_str(), 0);
      return false;
    }
    bool nameTaken = false;
    if (move(files_.Get(), name, status, nameTaken)) {
      placed_ = name;
      return true;
    }
    ::unlinkat(info_.Get(), infoName.c_str(), 0);
    // Only a taken name is worth another try; other failures would end the same way under a new
    // number. The status of the failed try is cleared before the next.
    if (!nameTaken) return false;
    status = 0;
  }
  status = StatusFromErrno(EEXIST);
  return false;
}

bool RestoreFromTrash(const std::string& location, const std::string& name, const std::string& path,
                      bool& nameTaken, int32_t& status) {
  nameTaken = false;
  UniqueFd trash;
  UniqueFd files;
  UniqueFd folder;
  std::string leaf;
  if (!OpenDirectoryPath(location, trash, status) ||
      !OpenSubdirectory(trash.Get(), "files", files, status) ||
      !OpenFolderOf(path, folder, leaf, status))
    return false;
  // RENAME_NOREPLACE lets the kernel check and rename in one step, so a file already at the path
  // is not overwritten.
  if (::renameat2(files.Get(), name.c_str(), folder.Get(), leaf.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    // A file system without the flag: a look first, then a plain rename.
    if (err == EINVAL || err == ENOSYS) {
      struct stat st {};
      // Only ENOENT shows the name to be free. Any other outcome of the look counts as taken, and
      // the plain rename, which would replace a file, is not reached.
      if (::fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        err = EEXIST;
      } else {
        err = ::renameat(files.Get(), name.c_str(), folder.Get(), leaf.c_str()) == 0 ? 0 : errno;
      }
    }
    if (err != 0) {
      nameTaken = err == EEXIST;
      status = StatusFromErrno(err);
      return false;
    }
  }
  UniqueFd info;
  // The file is already back by now, so trouble with its info file is kept out of `status`.
  int32_t ignored = 0;
  if (OpenSubdirectory(trash.Get(), "info", info, ignored))
    ::unlinkat(info.Get(), (name + ".trashinfo").c_str(), 0);
  return true;
}

}  // namespace platform
