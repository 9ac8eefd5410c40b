// The check before a deletion: the file unchanged since the scan, and a surviving equal copy.
#include "catalog/deletion_check.h"

#include <cstring>
#include <vector>

#include "catalog/grouping.h"
#include "catalog/signature.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace {

constexpr int32_t kMsgKeptChanged = 402;
constexpr int32_t kMsgKeptNoOtherCopy = 403;
constexpr int32_t kMsgKeptNoMatch = 404;
constexpr size_t kCompareChunk = 1 << 20;

// The file that holds a record's data: the archive for a member, else the file itself.
std::string HoldingFile(const FNodeT& node) {
  const size_t mark = node.FullName.find(kMemberMark);
  return mark == std::string::npos ? node.FullName : node.FullName.substr(0, mark);
}

bool StatRegular(const std::string& path, platform::DirEntry& entry) {
  int32_t status = 0;
  return platform::StatPath(path, entry, status) && entry.type == platform::EntryType::Regular;
}

// The file is still what its record describes. A member cannot be looked at in place: its
// archive must still be there.
bool StillAsRecorded(const FNodeT& node, platform::DirEntry& entry) {
  if (!StatRegular(HoldingFile(node), entry)) return false;
  if (node.IsArchiveMember()) return true;
  return static_cast<int64_t>(entry.size) == node.DiskSize &&
         StampFromUnix(entry.mtime) == node.Stamp;
}

// The CRC of a plain file read now; -1 when it cannot be read.
int32_t FreshCrc(const std::string& path) { return FileCRC(nullptr, path); }

bool EqualBySignatureTest(const FNodeT& doomed, const FNodeT& other) {
  const bool doomedMember = doomed.IsArchiveMember();
  const bool otherMember = other.IsArchiveMember();
  if (doomedMember && otherMember) return doomed.Crc != -1 && doomed.Crc == other.Crc;
  if (doomedMember) return doomed.Crc != -1 && FreshCrc(other.FullName) == doomed.Crc;
  if (otherMember) return other.Crc != -1 && FreshCrc(doomed.FullName) == other.Crc;
  if (doomed.Kind == kKindGif && other.Kind == kKindGif) {
    const int32_t a = GIFSignature(doomed.FullName);
    return a != -1 && a == GIFSignature(other.FullName);
  }
  return SameContents(doomed.FullName, other.FullName);
}

bool EqualByGroupTest(const FNodeT& doomed, const FNodeT& other,
                      const platform::DirEntry& otherEntry, int method) {
  switch (method) {
    case kMethodFileName:
      return SameName(doomed, other);
    case kMethodFileSize: {
      // A member's size is its recorded length, a GIF's compared size always 1; any other
      // file's is its size on disk now.
      int64_t size = static_cast<int64_t>(otherEntry.size);
      if (other.IsArchiveMember() || other.Kind == kKindGif) size = other.CmpSize;
      return size == doomed.CmpSize;
    }
    default:
      return EqualBySignatureTest(doomed, other);
  }
}

}  // namespace

int32_t KeepReasonMsg(KeepReason reason) {
  switch (reason) {
    case KeepReason::Changed:
      return kMsgKeptChanged;
    case KeepReason::NoOtherCopy:
      return kMsgKeptNoOtherCopy;
    case KeepReason::NoMatch:
      return kMsgKeptNoMatch;
    default:
      return -1;
  }
}

bool SameContents(const std::string& pathA, const std::string& pathB) {
  platform::File a;
  platform::File b;
  if (!a.Open(pathA, platform::OpenMode::ReadData) || !b.Open(pathB, platform::OpenMode::ReadData))
    return false;
  const int64_t size = a.Size();
  if (size < 0 || size != b.Size()) return false;
  std::vector<char> bufA(kCompareChunk);
  std::vector<char> bufB(kCompareChunk);
  for (;;) {
    const int64_t gotA = a.Read(bufA.data(), bufA.size());
    const int64_t gotB = b.Read(bufB.data(), bufB.size());
    if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
    if (gotA == 0) return true;
    if (std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(gotA)) != 0) return false;
  }
}

KeepReason CheckBeforeDeletion(const FSortListT& list, int n, int method) {
  const FNodeT* doomed = list.Nth(n - 1);
  if (doomed == nullptr || doomed->IsSeparator()) return KeepReason::Changed;
  // A failed read here only keeps the file; it is no failure of the run.
  const int32_t savedStatus = LastStatus;
  struct RestoreStatus {
    int32_t value;
    ~RestoreStatus() { LastStatus = value; }
  } restore{savedStatus};

  platform::DirEntry doomedEntry;
  if (!StillAsRecorded(*doomed, doomedEntry)) return KeepReason::Changed;

  // The group: the records between the separators around position n.
  int first = n - 1;
  while (first > 0 && list.Nth(first - 1) != nullptr && !list.Nth(first - 1)->IsSeparator()) --first;
  int last = n - 1;
  while (last + 1 < list.Count() && list.Nth(last + 1) != nullptr &&
         !list.Nth(last + 1)->IsSeparator())
    ++last;

  bool anyOnDisk = false;
  for (int i = first; i <= last; ++i) {
    if (i == n - 1) continue;
    const FNodeT* other = list.Nth(i);
    if (other == nullptr || other->DelFlag) continue;
    platform::DirEntry otherEntry;
    if (!StatRegular(HoldingFile(*other), otherEntry)) continue;
    // The same file reached under another name is no second copy.
    if (!doomed->IsArchiveMember() && !other->IsArchiveMember() &&
        otherEntry.dev == doomedEntry.dev && otherEntry.ino == doomedEntry.ino)
      continue;
    anyOnDisk = true;
    if (EqualByGroupTest(*doomed, *other, otherEntry, method)) return KeepReason::None;
  }
  return anyOnDisk ? KeepReason::NoMatch : KeepReason::NoOtherCopy;
}
