// Replacing one of the program's own files without ever harming a file that is not its own.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/errno_status.h"
#include "platform/file.h"
#include "platform/io_faults_internal.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Links followed at most on the way to the file, as the system itself allows.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

uid_t EffectiveUid() {
  const int64_t pretended = internal::PretendedUid();
  return pretended >= 0 ? static_cast<uid_t>(pretended) : ::geteuid();
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// Whether the user may write the file. Its write bits decide even for root, who could
// write it anyway: a file made read-only was made so to keep it as it is.
bool Writable(const std::string& path, const struct stat& st) {
  const uid_t uid = EffectiveUid();
  bool allowed;
  if (uid == 0) {
    allowed = (st.st_mode & 0222) != 0;
  } else if (st.st_uid == uid) {
    allowed = (st.st_mode & S_IWUSR) != 0;
  } else if (InGroup(st.st_gid)) {
    allowed = (st.st_mode & S_IWGRP) != 0;
  } else {
    allowed = (st.st_mode & S_IWOTH) != 0;
  }
  // The system has the last word (access lists, read-only mounts), unless a test pretends
  // to be someone else.
  if (allowed && internal::PretendedUid() < 0) {
    allowed = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  return allowed;
}

// The file a path leads to. Every link on the way must be the user's, and so must a file
// reached through one.
struct Target {
  std::string path;
  bool exists = false;
  bool throughLink = false;
  struct stat st {};
};

enum class Resolved { Ok, Foreign, Failed };

Resolved Resolve(const std::string& path, Target& target, int32_t& status) {
  const uid_t uid = EffectiveUid();
  std::string hop = path;
  bool throughLink = false;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (::lstat(hop.c_str(), &st) != 0) {
      if (errno == ENOENT && !throughLink) {
        target.path = hop;
        target.exists = false;
        return Resolved::Ok;
      }
      if (errno == ENOENT) return Resolved::Foreign;  // a link to nothing: nobody's file
      status = StatusFromErrno(errno);
      return Resolved::Failed;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (throughLink && st.st_uid != uid) return Resolved::Foreign;
      target.path = hop;
      target.exists = true;
      target.throughLink = throughLink;
      target.st = st;
      return Resolved::Ok;
    }
    if (st.st_uid != uid) return Resolved::Foreign;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(hop.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) {
      status = StatusFromErrno(n < 0 ? errno : ENAMETOOLONG);
      return Resolved::Failed;
    }
    const std::string next(buffer.data(), static_cast<size_t>(n));
    if (next.empty()) return Resolved::Foreign;
    if (next.front() == '/') {
      hop = next;
    } else {
      const std::string dir = JustDirName(hop);
      hop = (dir.empty() ? std::string() : AddTrailingSeparator(dir)) + next;
    }
    throughLink = true;
  }
  status = StatusFromErrno(ELOOP);
  return Resolved::Failed;
}

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<uint64_t>(MonotonicMs()) * 0x9E3779B97F4A7C15ull ^
           static_cast<uint64_t>(::getpid());
  }
  return bits;
}

// A new file beside the target under a name nobody uses, created exclusively, so no file
// that is already there (a user's own GEMELLIX.INI.tmp, a planted link) is ever opened.
bool CreateBeside(const Target& target, File& file, std::string& name, int32_t& status) {
  if (internal::CreateOwnFileFault()) {
    status = StatusFromErrno(EACCES);
    return false;
  }
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // An existing file's copy stays private until it has the old file's mode; a new file
  // gets the usual mode (less the umask).
  const uint32_t permissions = target.exists ? 0600 : 0666;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    uint64_t bits = RandomBits();
    name = target.path;
    name.push_back('.');
    for (int i = 0; i < 8; ++i, bits /= 62) name.push_back(kLetters[bits % 62]);
    errno = 0;
    if (file.Open(name, OpenMode::CreateNew, permissions)) return true;
    if (errno != EEXIST) break;
  }
  status = file.Status();
  return false;
}

void SyncFolderOf(const std::string& path) {
  const std::string dir = JustDirName(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool WriteAndSync(File& file, std::string_view contents, int32_t& status) {
  if (!file.Write(contents.data(), contents.size())) {
    status = file.Status();
    return false;
  }
  if (::fsync(file.Fd()) != 0) {
    status = StatusFromErrno(errno);
    return false;
  }
  return true;
}

// Writes the contents over the old file where it lies, for a folder that takes no new
// file. Only the very file that was checked is written.
bool RewriteInPlace(const Target& target, std::string_view contents, int32_t& status) {
  File file;
  if (!file.Open(target.path, OpenMode::OwnRewrite)) {
    status = file.Status();
    return false;
  }
  struct stat st;
  if (::fstat(file.Fd(), &st) != 0 || st.st_dev != target.st.st_dev ||
      st.st_ino != target.st.st_ino) {
    status = StatusFromErrno(EACCES);
    return false;
  }
  bool ok = WriteAndSync(file, contents, status);
  if (ok && !file.Truncate(static_cast<int64_t>(contents.size()))) {
    status = file.Status();
    ok = false;
  }
  if (!file.Close() && ok) {
    status = file.Status();
    ok = false;
  }
  return ok;
}

ReplaceResult Refuse(int32_t& status) {
  status = StatusFromErrno(EACCES);
  return ReplaceResult::Refused;
}

}  // namespace

OwnPathResult ResolveOwnPath(const std::string& path, OwnPath& found, int32_t& status) {
  status = 0;
  Target target;
  found = OwnPath{};
  found.user = EffectiveUid();
  switch (Resolve(path, target, status)) {
    case Resolved::Ok: break;
    case Resolved::Foreign: return OwnPathResult::Foreign;
    case Resolved::Failed: return OwnPathResult::Failed;
  }
  found.path = target.path;
  found.exists = target.exists;
  found.throughLink = target.throughLink;
  return OwnPathResult::Ok;
}

ReplaceResult ReplaceOwnFile(const std::string& path, std::string_view contents, int32_t& status,
                             const std::function<bool(File&)>& acceptOld) {
  status = 0;
  Target target;
  switch (Resolve(path, target, status)) {
    case Resolved::Ok: break;
    case Resolved::Foreign: return Refuse(status);
    case Resolved::Failed: return ReplaceResult::NotCreated;
  }
  if (target.exists) {
    if (!S_ISREG(target.st.st_mode) || !Writable(target.path, target.st)) return Refuse(status);
    if (acceptOld) {
      File old;
      if (!old.Open(target.path, OpenMode::OwnRead) || !acceptOld(old)) return Refuse(status);
    }
  }

  File file;
  std::string name;
  int32_t createStatus = 0;
  if (!CreateBeside(target, file, name, createStatus)) {
    status = createStatus;
    if (!target.exists) return ReplaceResult::NotCreated;
    int32_t rewriteStatus = 0;
    if (!RewriteInPlace(target, contents, rewriteStatus)) {
      status = rewriteStatus;
      return ReplaceResult::WriteFailed;
    }
    return ReplaceResult::RewrittenInPlace;
  }
  auto discard = [&](int32_t why) {
    if (file.IsOpen()) file.Close();
    ::unlink(name.c_str());
    status = why;
  };
  if (target.exists) {
    ::fchmod(file.Fd(), target.st.st_mode & 07777);
    struct stat made;
    const bool sameOwner = ::fstat(file.Fd(), &made) == 0 && made.st_uid == target.st.st_uid &&
                           made.st_gid == target.st.st_gid;
    if (!sameOwner && ::fchown(file.Fd(), target.st.st_uid, target.st.st_gid) != 0) {
      // Another user's file that we may write keeps its owner only when written in place.
      discard(0);
      if (!RewriteInPlace(target, contents, status)) return ReplaceResult::WriteFailed;
      return ReplaceResult::Replaced;
    }
  }
  int32_t failure = 0;
  if (!WriteAndSync(file, contents, failure)) {
    discard(failure);
    return ReplaceResult::WriteFailed;
  }
  if (!file.Close()) {
    discard(file.Status());
    return ReplaceResult::WriteFailed;
  }
  if (!RenameFile(name, target.path, failure)) {
    discard(failure);
    return ReplaceResult::WriteFailed;
  }
  // Make the rename itself durable; a failure here no longer endangers either version.
  SyncFolderOf(target.path);
  return ReplaceResult::Replaced;
}

}  // namespace platform
