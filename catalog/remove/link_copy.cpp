// Replacing a duplicate by a hard link to its kept copy, or by the kept copy's blocks.
#include "catalog/remove/link_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion_check.h"
#include "catalog/walk/pending_link.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/errno_status.h"
#include "platform/file_folder.h"

namespace {

// The most one deduplication call is asked to share; the kernel may share less per call.
constexpr uint64_t kShareStep = 16u << 20;

LinkedHook linkedHook = nullptr;

// A file of the check: its folder open, its name there, and how it looked.
struct Place {
  platform::UniqueFd folder;
  std::string leaf;
  struct stat st {};
};

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Looks at the entry again, no link followed: a regular file as its record describes it.
bool LooksAsRecorded(const Place& place, const FNodeT& node, struct stat& st) {
  if (::fstatat(place.folder.Get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  return S_ISREG(st.st_mode) && static_cast<int64_t>(st.st_size) == node.DiskSize &&
         StampFromUnix(st.st_mtim.tv_sec) == node.Stamp;
}

// Opens the folder of a record's file and looks at the file as its record describes it.
bool Locate(const FNodeT& node, Place& place) {
  int32_t status = 0;
  return platform::OpenFolderOf(node.FullName, place.folder, place.leaf, status) &&
         LooksAsRecorded(place, node, place.st);
}

// Opens the file for reading, no link followed, and makes sure it is the inode looked at.
platform::UniqueFd OpenChecked(const Place& place) {
  platform::UniqueFd fd(::openat(place.folder.Get(), place.leaf.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (fd.Valid() && (::fstat(fd.Get(), &st) != 0 || !SameInode(st, place.st))) fd.Reset();
  return fd;
}

int32_t ErrnoStatus(int err) { return platform::StatusFromErrno(err); }

LinkOutcome Refused(LinkRefusal why, int32_t status = 0) {
  LinkOutcome outcome;
  outcome.refused = why;
  outcome.status = status;
  return outcome;
}

// The hard link: made under a hidden name, checked, then renamed over the file's name.
LinkRefusal Link(Place& file, const FNodeT& node, Place& kept, const FNodeT& keptNode,
                 int32_t& status) {
  const int dir = file.folder.Get();
  const std::string hidden = FreshPendingLinkName(dir);
  // Flags 0: a kept copy that became a symbolic link is linked as the link, and the check
  // below finds another inode.
  if (::linkat(kept.folder.Get(), kept.leaf.c_str(), dir, hidden.c_str(), 0) != 0) {
    const int err = errno;
    if (err == EXDEV) return LinkRefusal::NoKeptCopy;
    if (err == ENOENT) return LinkRefusal::KeptChanged;
    status = ErrnoStatus(err);
    return LinkRefusal::Failed;
  }
  const auto dropHidden = [&] { ::unlinkat(dir, hidden.c_str(), 0); };
  struct stat linked;
  if (::fstatat(dir, hidden.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameInode(linked, kept.st) || !LooksAsRecorded(kept, keptNode, kept.st) ||
      !SameInode(kept.st, linked)) {
    dropHidden();
    return LinkRefusal::KeptChanged;
  }
  struct stat now;
  if (!LooksAsRecorded(file, node, now) || !SameInode(now, file.st)) {
    dropHidden();
    return LinkRefusal::Changed;
  }
  if (linkedHook != nullptr && !linkedHook(PathThroughDescriptor(dir, hidden)))
    return LinkRefusal::Failed;
  if (::renameat(dir, hidden.c_str(), dir, file.leaf.c_str()) != 0) {
    status = ErrnoStatus(errno);
    dropHidden();
    return LinkRefusal::Failed;
  }
  if (::fstatat(dir, file.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(now, kept.st))
    return LinkRefusal::NotLinked;
  return LinkRefusal::None;
}

}  // namespace

// The kernel compares each range and shares it only where it is equal.
LinkRefusal ShareBlocks(int fileFd, int keptFd, uint64_t size, int32_t& status) {
  // The request and its one destination, in one block as the kernel reads them.
  constexpr size_t kWords = (sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info) + 7) / 8;
  uint64_t offset = 0;
  while (offset < size) {
    uint64_t words[kWords] = {};
    auto* range = reinterpret_cast<file_dedupe_range*>(words);
    file_dedupe_range_info& info = range->info[0];
    range->src_offset = offset;
    range->src_length = std::min(kShareStep, size - offset);
    range->dest_count = 1;
    info.dest_fd = fileFd;
    info.dest_offset = offset;
    if (::ioctl(keptFd, FIDEDUPERANGE, range) != 0) {
      const int err = errno;
      if (err == EOPNOTSUPP || err == ENOTTY || err == EINVAL) return LinkRefusal::Unsupported;
      if (err == EXDEV) return LinkRefusal::NoKeptCopy;
      status = ErrnoStatus(err);
      return LinkRefusal::Failed;
    }
    if (info.status == FILE_DEDUPE_RANGE_DIFFERS) return LinkRefusal::NoMatch;
    if (info.status < 0) {
      const int err = -info.status;
      if (err == EOPNOTSUPP || err == ENOTTY || err == EINVAL) return LinkRefusal::Unsupported;
      if (err == EXDEV) return LinkRefusal::NoKeptCopy;
      status = ErrnoStatus(err);
      return LinkRefusal::Failed;
    }
    if (info.bytes_deduped == 0) {
      status = ErrnoStatus(EIO);
      return LinkRefusal::Failed;
    }
    offset += info.bytes_deduped;
  }
  return LinkRefusal::None;
}

namespace {

// The member of a group at 0-based position i, or null for a separator or past the list.
const FNodeT* MemberAt(const FSortListT& list, int i) {
  const FNodeT* node = list.Nth(i);
  return node != nullptr && !node->IsSeparator() ? node : nullptr;
}

}  // namespace

int32_t LinkRefusalMsg(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::NotCopies: return kMsgLinkRefusedNotCopies;
    case LinkRefusal::Member: return kMsgLinkRefusedMember;
    case LinkRefusal::NoKeptCopy: return kMsgLinkRefusedNoKeptCopy;
    case LinkRefusal::Changed: return kMsgLinkRefusedChanged;
    case LinkRefusal::KeptChanged: return kMsgLinkRefusedKeptChanged;
    case LinkRefusal::SameFile: return kMsgLinkRefusedSameFile;
    case LinkRefusal::NoMatch: return kMsgLinkRefusedNoMatch;
    case LinkRefusal::Unsupported: return kMsgLinkRefusedUnsupported;
    case LinkRefusal::Failed: return kMsgLinkRefusedFailed;
    case LinkRefusal::NotLinked: return kMsgLinkNotLinked;
    default: return -1;
  }
}

void SetLinkedHook(LinkedHook hook) { linkedHook = hook; }

int KeptCopyFor(const FSortListT& list, int n, const std::vector<bool>& chosen) {
  const FNodeT* node = MemberAt(list, n - 1);
  if (node == nullptr || node->IsArchiveMember()) return -1;
  struct stat own;
  if (::lstat(node->FullName.c_str(), &own) != 0) return -1;
  int first = n - 1;
  while (first > 0 && MemberAt(list, first - 1) != nullptr) --first;
  for (int i = first; MemberAt(list, i) != nullptr; ++i) {
    const FNodeT* other = MemberAt(list, i);
    const bool isChosen = static_cast<size_t>(i) < chosen.size() && chosen[static_cast<size_t>(i)];
    if (i == n - 1 || isChosen || other->DelFlag || other->IsArchiveMember()) continue;
    struct stat st;
    if (::lstat(other->FullName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == own.st_dev)
      return i;
  }
  return -1;
}

bool MetadataDiffers(const FSortListT& list, int n, int kept) {
  const FNodeT* node = MemberAt(list, n - 1);
  const FNodeT* keptNode = MemberAt(list, kept);
  if (node == nullptr || keptNode == nullptr) return false;
  struct stat a;
  struct stat b;
  if (::lstat(node->FullName.c_str(), &a) != 0 || ::lstat(keptNode->FullName.c_str(), &b) != 0)
    return false;
  return a.st_uid != b.st_uid || a.st_gid != b.st_gid || (a.st_mode & 07777) != (b.st_mode & 07777);
}

LinkOutcome ReplaceByKeptCopy(const FSortListT& list, int n, int kept, int method, LinkKind kind) {
  if (method != kMethodSignature) return Refused(LinkRefusal::NotCopies);
  const FNodeT* node = MemberAt(list, n - 1);
  if (node == nullptr) return Refused(LinkRefusal::Changed);
  if (node->IsArchiveMember()) return Refused(LinkRefusal::Member);
  const FNodeT* keptNode = kept != n - 1 ? MemberAt(list, kept) : nullptr;
  if (keptNode == nullptr) return Refused(LinkRefusal::NoKeptCopy);
  if (keptNode->IsArchiveMember()) return Refused(LinkRefusal::Member);

  LinkOutcome outcome;
  outcome.keptPath = keptNode->FullName;
  // A failed look or read only keeps the file; it is no failure of the run.
  const int32_t savedStatus = LastStatus;
  const auto finish = [&](LinkRefusal why) {
    LastStatus = savedStatus;
    outcome.refused = why;
    return outcome;
  };
  Place file;
  if (!Locate(*node, file)) return finish(LinkRefusal::Changed);
  Place keptPlace;
  if (!Locate(*keptNode, keptPlace)) return finish(LinkRefusal::KeptChanged);
  if (SameInode(file.st, keptPlace.st)) return finish(LinkRefusal::SameFile);
  if (file.st.st_dev != keptPlace.st.st_dev) return finish(LinkRefusal::NoKeptCopy);

  const platform::UniqueFd fileFd = OpenChecked(file);
  if (!fileFd.Valid()) return finish(LinkRefusal::Changed);
  const platform::UniqueFd keptFd = OpenChecked(keptPlace);
  if (!keptFd.Valid()) return finish(LinkRefusal::KeptChanged);
  // Read through the folders' descriptors, whatever the paths' length; the steps after
  // look at the inodes again.
  if (!SameContents(PathThroughDescriptor(file.folder.Get(), file.leaf),
                    PathThroughDescriptor(keptPlace.folder.Get(), keptPlace.leaf)))
    return finish(LinkRefusal::NoMatch);

  if (kind == LinkKind::HardLink)
    return finish(Link(file, *node, keptPlace, *keptNode, outcome.status));
  return finish(ShareBlocks(fileFd.Get(), keptFd.Get(), static_cast<uint64_t>(file.st.st_size),
                            outcome.status));
}
