// The check before a deletion: the file unchanged since the scan, and a surviving equal copy.
#include "catalog/remove/deletion_check.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "catalog/archive/archive_member.h"
#include "catalog/compare/byte_compare.h"
#include "catalog/group/grouping.h"
#include "catalog/sign/signature.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/errno_status.h"
#include "platform/file.h"
#include "platform/file_folder.h"
#include "platform/io_faults_internal.h"
#include "platform/mounts.h"

namespace {

constexpr int64_t kProbeStep = 86400;  // whole days: file systems with coarse times keep it

// A path the system calls take whatever the length of the real one: a path longer than
// PATH_MAX is reached through a descriptor of its folder.
class ReachablePath {
 public:
  explicit ReachablePath(const std::string& path) : path_(path) {
    if (path.size() < PATH_MAX) return;
    std::string leaf;
    int32_t status = 0;
    if (platform::OpenFolderOf(path, folder_, leaf, status))
      path_ = PathThroughDescriptor(folder_.Get(), leaf);
  }
  const std::string& Get() const { return path_; }

 private:
  platform::UniqueFd folder_;
  std::string path_;
};

// The file that holds a record's data: the archive for a member, else the file itself.
std::string HoldingFile(const FNodeT& node) {
  std::string archive;
  std::string member;
  return SplitMemberName(node, archive, member) ? archive : node.FullName;
}

bool StatRegular(const std::string& path, platform::DirEntry& entry) {
  int32_t status = 0;
  return platform::StatPath(path, entry, status) && entry.type == platform::EntryType::Regular;
}

bool SameFileOnDisk(const platform::DirEntry& a, const platform::DirEntry& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

// The file at `path` is still what its record describes. A member cannot be looked at in
// place: its archive must be unchanged and still list it as recorded.
bool StillAsRecorded(const FNodeT& node, const std::string& path, platform::DirEntry& entry,
                     ArchiveListings& listings) {
  if (!StatRegular(path, entry)) return false;
  if (node.IsArchiveMember()) return MemberStillListed(node, listings);
  return static_cast<int64_t>(entry.size) == node.DiskSize &&
         StampFromUnix(entry.mtime) == node.Stamp;
}

// One record of the check with the path its file is reached by now.
struct Side {
  const FNodeT& node;
  const std::string& path;  // the file itself, or a member's archive
};

bool BothPictures(const Side& doomed, const Side& other) {
  return doomed.node.Kind == kKindGif && other.node.Kind == kKindGif &&
         !doomed.node.IsArchiveMember() && !other.node.IsArchiveMember();
}

// Members are compared in the archive's terms: two members by their listed size and CRC,
// a member and a plain file byte for byte against what the unarchiver streams.
bool EqualBySignatureTest(const Side& doomed, const Side& other, PictureMatch match) {
  const bool doomedMember = doomed.node.IsArchiveMember();
  const bool otherMember = other.node.IsArchiveMember();
  if (doomedMember && otherMember)
    return doomed.node.HasCrc && other.node.HasCrc && doomed.node.Crc == other.node.Crc &&
           doomed.node.DiskSize == other.node.DiskSize;
  if (doomedMember) return MemberContentsEqual(doomed.node, other.path);
  if (otherMember) return MemberContentsEqual(other.node, doomed.path);
  if (BothPictures(doomed, other) && match == PictureMatch::SameColours) {
    const int32_t a = GIFSignature(doomed.path);
    return a != -1 && a == GIFSignature(other.path);
  }
  return SameContents(doomed.path, other.path);
}

bool EqualByGroupTest(const Side& doomed, const Side& other, const platform::DirEntry& otherEntry,
                      int method, PictureMatch match) {
  switch (method) {
    case kMethodFileName: return SameName(doomed.node, other.node);
    case kMethodFileSize: {
      // The size method compares sizes on disk, GIFs' too: a member's is its recorded
      // length, any other file's its size on disk now.
      const int64_t size = other.node.IsArchiveMember() ? other.node.DiskSize
                                                        : static_cast<int64_t>(otherEntry.size);
      return size == doomed.node.DiskSize;
    }
    default: return EqualBySignatureTest(doomed, other, match);
  }
}

// A failed read during the check only keeps the file; it is no failure of the run.
struct RestoreStatus {
  int32_t value = LastStatus;
  ~RestoreStatus() { LastStatus = value; }
};

// The positions of the group around 0-based position `at`: the records between separators.
void GroupBounds(const FSortListT& list, int at, int& first, int& last) {
  first = at;
  while (first > 0 && list.Nth(first - 1) != nullptr && !list.Nth(first - 1)->IsSeparator())
    --first;
  last = at;
  while (last + 1 < list.Count() && list.Nth(last + 1) != nullptr &&
         !list.Nth(last + 1)->IsSeparator())
    ++last;
}

// Another member of the group that is on disk as another file, with how it looked.
struct Candidate {
  const FNodeT* node;
  std::unique_ptr<ReachablePath> path;
  platform::DirEntry before;
};

std::vector<Candidate> OtherCopiesOnDisk(const FSortListT& list, int n, const FNodeT& doomed,
                                         const platform::DirEntry& doomedEntry,
                                         ArchiveListings& listings, int copy) {
  std::vector<Candidate> found;
  int first = copy;
  int last = copy;
  if (copy == kWholeGroup) GroupBounds(list, n - 1, first, last);
  for (int i = first; i <= last; ++i) {
    if (i == n - 1) continue;
    const FNodeT* other = list.Nth(i);
    if (other == nullptr || other->IsSeparator() || other->DelFlag) continue;
    Candidate candidate{other, std::make_unique<ReachablePath>(HoldingFile(*other)), {}};
    if (!StatRegular(candidate.path->Get(), candidate.before)) continue;
    // A member counts while its archive still lists it as recorded.
    if (other->IsArchiveMember() && !MemberStillListed(*other, listings)) continue;
    // The same file reached under another name is no second copy.
    if (!doomed.IsArchiveMember() && !other->IsArchiveMember() &&
        SameFileOnDisk(candidate.before, doomedEntry))
      continue;
    found.push_back(std::move(candidate));
  }
  return found;
}

// Moves a parked file's last-write time for its lifetime, then puts both its times back
// to the nanosecond. A copy whose time moved too is this same file.
class TimeProbe {
 public:
  TimeProbe(int dirFd, const std::string& name, const std::vector<Candidate>& others)
      : dirFd_(dirFd), name_(name) {
    if (::fstatat(dirFd, name.c_str(), &saved_, AT_SYMLINK_NOFOLLOW) != 0) return;
    // A time no other copy shows already.
    int64_t probe = saved_.st_mtim.tv_sec;
    bool clash = true;
    while (clash) {
      probe -= kProbeStep;
      clash = false;
      for (const Candidate& other : others) clash = clash || other.before.mtime == probe;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(probe), 0}};
    // Only the owner may set times; without the probe the rename alone has to tell.
    if (::utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return;
    moved_ = true;
    struct stat now;
    if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_mtim.tv_sec != saved_.st_mtim.tv_sec) {
      probed_ = now.st_mtim.tv_sec;
      active_ = true;
    }
  }
  ~TimeProbe() {
    int32_t ignored = 0;
    Restore(ignored);
  }
  // Puts the parked file's times back; false with `status` set when they stay moved.
  bool Restore(int32_t& status) {
    if (!moved_) return true;
    moved_ = false;
    const struct timespec times[2] = {saved_.st_atim, saved_.st_mtim};
    int err = platform::internal::RestoreTimesFault();
    if (err == 0 && ::utimensat(dirFd_, name_.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      err = errno;
    if (err == 0) return true;
    status = platform::StatusFromErrno(err);
    return false;
  }
  TimeProbe(const TimeProbe&) = delete;
  TimeProbe& operator=(const TimeProbe&) = delete;

  // True when the probe was made: a copy's time tells whether it is this file.
  bool Made() const { return active_; }
  // True when the copy's time followed the parked file's.
  bool MovedWith(const Candidate& other, const platform::DirEntry& now) const {
    return active_ && now.mtime == probed_ && other.before.mtime != probed_;
  }

 private:
  int dirFd_;
  std::string name_;
  struct stat saved_ {};
  bool moved_ = false;
  bool active_ = false;
  int64_t probed_ = 0;
};

// Without the time probe, two names on different devices are told apart by those devices
// only where neither file system can show another's files.
bool MayBeTheSameFile(const std::string& pathA, const platform::DirEntry& a,
                      const std::string& pathB, const platform::DirEntry& b) {
  if (a.dev == b.dev) return false;
  return platform::FileSystemMayAlias(pathA) || platform::FileSystemMayAlias(pathB);
}

// The answer of a check once the other copies on disk are known: `now[i]` is how copy i
// looks now, or null when it no longer counts. A GIF that found no copy with its bytes
// but one with its colours is OnlyColours.
KeepReason Verdict(const Side& doomed, const std::vector<Candidate>& others,
                   const std::vector<const platform::DirEntry*>& now, int method,
                   PictureMatch match) {
  const auto anyEqual = [&](PictureMatch test) {
    for (size_t i = 0; i < others.size(); ++i) {
      if (now[i] == nullptr) continue;
      const Side other{*others[i].node, others[i].path->Get()};
      if (EqualByGroupTest(doomed, other, *now[i], method, test)) return true;
    }
    return false;
  };
  if (others.empty()) return KeepReason::NoOtherCopy;
  if (anyEqual(match)) return KeepReason::None;
  const bool picture = doomed.node.Kind == kKindGif && !doomed.node.IsArchiveMember();
  if (method == kMethodSignature && match == PictureMatch::SameBytes && picture &&
      anyEqual(PictureMatch::SameColours))
    return KeepReason::OnlyColours;
  return KeepReason::NoMatch;
}

}  // namespace

int32_t KeepReasonMsg(KeepReason reason) {
  switch (reason) {
    case KeepReason::Changed: return kMsgKeptChanged;
    case KeepReason::NoOtherCopy: return kMsgKeptNoOtherCopy;
    case KeepReason::NoMatch: return kMsgKeptNoMatch;
    case KeepReason::SameFile: return kMsgKeptSameFile;
    case KeepReason::OnlyColours: return kMsgKeptOnlyColours;
    case KeepReason::NoTrash: return kMsgKeptNoTrash;
    case KeepReason::Unproven: return kMsgKeptUnproven;
    default: return -1;
  }
}

std::string PathThroughDescriptor(int dirFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

bool SameContents(const std::string& pathA, const std::string& pathB) {
  platform::File a;
  platform::File b;
  if (!a.Open(pathA, platform::OpenMode::ReadData) || !b.Open(pathB, platform::OpenMode::ReadData))
    return false;
  const int64_t size = a.Size();
  if (size < 0 || size != b.Size()) return false;
  // A file that grows meanwhile is still read to its end.
  FileBytes bytesA(a);
  FileBytes bytesB(b);
  return CompareBytes(bytesA, bytesB, size) == ByteComparison::Same;
}

KeepReason CheckBeforeDeletion(const FSortListT& list, int n, int method, PictureMatch match,
                               int copy) {
  const FNodeT* doomed = list.Nth(n - 1);
  if (doomed == nullptr || doomed->IsSeparator()) return KeepReason::Changed;
  RestoreStatus restore;
  // Each archive of the group is listed once for the whole check.
  ArchiveListings listings;
  const ReachablePath doomedPath(HoldingFile(*doomed));
  platform::DirEntry doomedEntry;
  if (!StillAsRecorded(*doomed, doomedPath.Get(), doomedEntry, listings))
    return KeepReason::Changed;

  const std::vector<Candidate> others =
      OtherCopiesOnDisk(list, n, *doomed, doomedEntry, listings, copy);
  std::vector<const platform::DirEntry*> now;
  for (const Candidate& other : others) now.push_back(&other.before);
  return Verdict(Side{*doomed, doomedPath.Get()}, others, now, method, match);
}

KeepReason CheckAfterParking(const FSortListT& list, int n, int method, int holderFd,
                             const std::string& parkedName, PictureMatch match, int copy,
                             int32_t* timesStatus) {
  const FNodeT* doomed = list.Nth(n - 1);
  if (doomed == nullptr || doomed->IsSeparator() || doomed->IsArchiveMember())
    return KeepReason::Changed;
  RestoreStatus restore;
  ArchiveListings listings;
  const std::string parkedPath = PathThroughDescriptor(holderFd, parkedName);
  platform::DirEntry parkedEntry;
  if (!StillAsRecorded(*doomed, parkedPath, parkedEntry, listings)) return KeepReason::Changed;

  const std::vector<Candidate> others =
      OtherCopiesOnDisk(list, n, *doomed, parkedEntry, listings, copy);
  if (others.empty()) return KeepReason::NoOtherCopy;
  // Which copies are other files, and how they look now: the probe is over before the
  // contents are compared, so the moved time lasts only for a few system calls.
  std::vector<platform::DirEntry> now(others.size());
  std::vector<bool> present(others.size(), false);
  bool sawItself = false;
  bool unproven = false;
  {
    TimeProbe probe(holderFd, parkedName, others);
    for (size_t i = 0; i < others.size(); ++i) {
      if (!StatRegular(others[i].path->Get(), now[i])) continue;
      if (probe.MovedWith(others[i], now[i])) {
        sawItself = true;
        continue;
      }
      // A proof that cannot be made is none: such a copy does not count.
      if (!probe.Made() && !others[i].node->IsArchiveMember() &&
          MayBeTheSameFile(parkedPath, parkedEntry, others[i].path->Get(), now[i])) {
        unproven = true;
        continue;
      }
      present[i] = true;
    }
    int32_t restoreStatus = 0;
    if (!probe.Restore(restoreStatus) && timesStatus != nullptr) *timesStatus = restoreStatus;
  }
  std::vector<const platform::DirEntry*> seen(others.size(), nullptr);
  bool sawOther = false;
  for (size_t i = 0; i < others.size(); ++i) {
    if (!present[i]) continue;
    sawOther = true;
    seen[i] = &now[i];
  }
  if (!sawOther) {
    if (sawItself) return KeepReason::SameFile;
    return unproven ? KeepReason::Unproven : KeepReason::NoOtherCopy;
  }
  return Verdict(Side{*doomed, parkedPath}, others, seen, method, match);
}

GroupContents CompareWithGroup(const FSortListT& list, int n) {
  GroupContents result;
  const FNodeT* node = list.Nth(n - 1);
  if (node == nullptr || node->IsSeparator() || node->IsArchiveMember()) return result;
  RestoreStatus restore;
  const ReachablePath path(node->FullName);
  platform::DirEntry entry;
  if (!StatRegular(path.Get(), entry)) return result;
  ArchiveListings listings;
  for (const Candidate& other : OtherCopiesOnDisk(list, n, *node, entry, listings, kWholeGroup)) {
    if (other.node->IsArchiveMember()) continue;
    ++result.others;
    if (SameContents(path.Get(), other.path->Get())) ++result.identical;
  }
  return result;
}
