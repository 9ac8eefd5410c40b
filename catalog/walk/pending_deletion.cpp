// Hidden names of files whose deletion is under way, and putting such files back.
#include "catalog/walk/pending_deletion.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errno_status.h"
#include "platform/io_faults_internal.h"

namespace {

// Parks a file under a hidden name by renaming it and later undoes that, either within the same
// run through ParkedFile or from the directory entry alone through RestorePendingDeletion. Park
// tries a prefixed name first and falls back to a new folder holding the file; Unpark, MoveTo and
// Finish act only while a file is parked, then drop the folder. Renames work relative to open
// directory descriptors, so the caller's descriptor has to stay open from Park until the last of
// these calls.
bool StartsWith(std::string_view text, std::string_view prefix) {
  // The strict comparison rejects a bare prefix, so the remainder OriginalNameOf cuts out is never
  // empty for a name of the file form.
  return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool IsFolderForm(std::string_view name) { return StartsWith(name, kPendingFolderPrefix); }

bool IsFileForm(std::string_view name) { return StartsWith(name, kPendingFilePrefix); }

bool NameExists(int dirFd, const std::string& name) {
  struct stat st;
  // Only ENOENT counts as absent. Any other failure is reported as a name in use, which keeps the
  // plain rename in RenameNoReplace from running; a dangling symbolic link counts as present too.
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames without ever replacing an entry; 0 or the errno of the failure (EEXIST when the
// target is taken). File systems without RENAME_NOREPLACE get a look first.
int RenameNoReplace(int fromFd, const std::string& from, int toFd, const std::string& to) {
  if (const int err = platform::internal::RenameFault()) return err;
  if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean the flag or the call is unsupported; others, EEXIST included, are the
  // real answer and go back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (NameExists(toFd, to)) return EEXIST;
  return ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0 ? 0 : errno;
}

RestoreResult Outcome(RestoreOutcome outcome, std::string name, int err = 0) {
  RestoreResult result;
  result.outcome = outcome;
  result.originalName = std::move(name);
  if (err != 0) result.status = platform::StatusFromErrno(err);
  return result;
}

RestoreResult RestoreRename(int fromFd, const std::string& from, int dirFd,
                            const std::string& original) {
  const int err = RenameNoReplace(fromFd, from, dirFd, original);
  if (err == 0) return Outcome(RestoreOutcome::Restored, original);
  if (err == EEXIST) return Outcome(RestoreOutcome::NameTaken, original);
  return Outcome(RestoreOutcome::Failed, original, err);
}

// The first entry of a folder other than "." and ".."; empty when there is none.
bool FirstEntry(int folderFd, std::string& name, int& err) {
  // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
  // and folderFd stays usable for the rename that follows.
  const int readFd = ::dup(folderFd);
  if (readFd < 0) {
    err = errno;
    return false;
  }
  DIR* dir = ::fdopendir(readFd);
  if (dir == nullptr) {
    err = errno;
    ::close(readFd);
    return false;
  }
  name.clear();
  // readdir returns null both at the end and on an error; only errno tells them apart, so it has
  // to be zero beforehand.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    name = entry->d_name;
    break;
  }
  // Taken before closedir, which may change errno. True with an empty name therefore means a
  // folder that was read and found empty.
  err = name.empty() ? errno : 0;
  ::closedir(dir);
  return err == 0;
}

RestoreResult RestoreFromFolder(int dirFd, const std::string& folderName) {
  const int folderFd =
      ::openat(dirFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) return Outcome(RestoreOutcome::Failed, "", errno);
  std::string name;
  int err = 0;
  RestoreResult result;
  if (!FirstEntry(folderFd, name, err)) {
    result = Outcome(RestoreOutcome::Failed, "", err);
  } else if (name.empty()) {
    result = Outcome(RestoreOutcome::Cleared, "");
  } else {
    // The file kept its own name inside the folder, so source and target names are the same and
    // only the directory changes.
    result = RestoreRename(folderFd, name, dirFd, name);
  }
  ::close(folderFd);
  // The folder goes once it is empty; a taken name leaves it (and the file) in place.
  if (result.outcome == RestoreOutcome::Restored || result.outcome == RestoreOutcome::Cleared) {
    // After Restored the file is already back, so a folder that cannot be removed does not turn
    // the result into a failure.
    if (::unlinkat(dirFd, folderName.c_str(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY &&
        errno != EEXIST && result.outcome == RestoreOutcome::Cleared) {
      result = Outcome(RestoreOutcome::Failed, "", errno);
    }
  }
  return result;
}

}  // namespace

bool IsPendingDeletionName(std::string_view entryName) {
  return IsFileForm(entryName) || IsFolderForm(entryName);
}

std::string PendingDeletionName(std::string_view name) {
  // The prefix takes 14 bytes, so with a NAME_MAX of 255 a name of 241 bytes still fits and one of
  // 242 gives an empty result, which sends Park to the folder form.
  if (name.empty() || kPendingFilePrefix.size() + name.size() > NAME_MAX) return {};
  std::string hidden;
  hidden.reserve(kPendingFilePrefix.size() + name.size());
  hidden.append(kPendingFilePrefix);
  hidden.append(name);
  return hidden;
}

std::string OriginalNameOf(std::string_view hiddenName) {
  if (!IsFileForm(hiddenName)) return {};
  return std::string(hiddenName.substr(kPendingFilePrefix.size()));
}

RestoreResult RestorePendingDeletion(int dirFd, const std::string& entryName) {
  if (IsFolderForm(entryName)) return RestoreFromFolder(dirFd, entryName);
  const std::string original = OriginalNameOf(entryName);
  if (original.empty()) return Outcome(RestoreOutcome::NotPending, "");
  return RestoreRename(dirFd, entryName, dirFd, original);
}

namespace {

constexpr int kFolderAttempts = 16;

std::string FolderFormName() {
  static std::mt19937 generator{std::random_device{}()};
  // Eight hex digits and the terminator: the generator yields 32-bit values, and %08x pads small
  // ones, so 0x1a2b becomes 00001a2b.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(generator()));
  return std::string(kPendingFolderPrefix) + digits;
}

}  // namespace

// Closes only the folder this object opened; dirFd_ belongs to the caller. A file still parked
// stays under its hidden name.
ParkedFile::~ParkedFile() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

int ParkedFile::HolderFd() const { return folderFd_ >= 0 ? folderFd_ : dirFd_; }

std::string ParkedFile::PathInFolder() const {
  return folder_.empty() ? hidden_ : folder_ + "/" + hidden_;
}

bool ParkedFile::Park(int dirFd, const std::string& name, int32_t& status) {
  dirFd_ = dirFd;
  name_ = name;
  hidden_ = PendingDeletionName(name);
  // A name too long for the file form is treated like a taken one, so both cases go on to the
  // folder form below.
  int err = hidden_.empty() ? EEXIST : RenameNoReplace(dirFd, name, dirFd, hidden_);
  if (err == 0) {
    parked_ = true;
    return true;
  }
  if (err != EEXIST) {
    status = platform::StatusFromErrno(err);
    return false;
  }
  // The folder form: a folder of our own beside the file, holding it under its own name.
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    folder_ = FolderFormName();
    if (::mkdirat(dirFd, folder_.c_str(), 0700) == 0) break;
    // Only a name collision is worth another random name, and the sixteenth one ends the attempts.
    if (errno != EEXIST || attempt + 1 == kFolderAttempts) {
      status = platform::StatusFromErrno(errno);
      // The name is forgotten because no folder of ours exists under it; RemoveFolder would
      // otherwise try to remove someone else's.
      folder_.clear();
      return false;
    }
  }
  folderFd_ = ::openat(dirFd, folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  err = folderFd_ < 0 ? errno : RenameNoReplace(dirFd, name, folderFd_, name);
  if (err != 0) {
    status = platform::StatusFromErrno(err);
    RemoveFolder();
    return false;
  }
  // Must match HolderFd, which now returns the folder: inside it the file carries its own name,
  // not the prefixed one.
  hidden_ = name;
  parked_ = true;
  return true;
}

// Does nothing for the file form. AT_REMOVEDIR removes only an empty directory, so callers move or
// unlink the file first.
void ParkedFile::RemoveFolder() {
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  if (!folder_.empty()) ::unlinkat(dirFd_, folder_.c_str(), AT_REMOVEDIR);
  folder_.clear();
}

bool ParkedFile::Unpark(int32_t& status) {
  if (!parked_) return true;
  const int err = RenameNoReplace(HolderFd(), hidden_, dirFd_, name_);
  if (err != 0) {
    status = platform::StatusFromErrno(err);
    return false;
  }
  parked_ = false;
  RemoveFolder();
  return true;
}

bool ParkedFile::MoveTo(int dirFd, const std::string& name, int32_t& status, bool& nameTaken) {
  nameTaken = false;
  // Unlike Unpark and Finish, having nothing parked counts as failure here, since no file can
  // reach the target; status is left unchanged.
  if (!parked_) return false;
  if (::renameat2(HolderFd(), hidden_.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
    nameTaken = errno == EEXIST;
    status = platform::StatusFromErrno(errno);
    return false;
  }
  parked_ = false;
  RemoveFolder();
  return true;
}

bool ParkedFile::Finish(int32_t& status) {
  if (!parked_) return true;
  int err = platform::internal::RemoveFault();
  if (err == 0 && ::unlinkat(HolderFd(), hidden_.c_str(), 0) != 0) err = errno;
  if (err != 0) {
    status = platform::StatusFromErrno(err);
    return false;
  }
  // From here on a repeated Finish or Unpark returns true without touching any file.
  parked_ = false;
  RemoveFolder();
  return true;
}
