// The byte check of content groups: each group split into its classes of byte-identical files.
#include "catalog/group/byte_identity.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/archive/archive_member.h"
#include "catalog/compare/byte_compare.h"
#include "catalog/group/grouping.h"
#include "catalog/sign/byte_twins.h"
#include "platform/file.h"
#include "platform/threads.h"

namespace {

// A file open for comparing, and whether it is still at its start.
struct ComparedFile {
  platform::File file;
  bool atStart = true;

  bool Rewind() {
    if (atStart) return true;
    atStart = file.Seek(0);
    return atStart;
  }
};

// How two open files compared, read from their starts; a file that cannot be taken back
// to its start is unreadable. `expectedSize` is the larger of their records' sizes.
ByteComparison CompareFromStarts(ComparedFile& a, ComparedFile& b, int64_t expectedSize) {
  if (!a.Rewind()) return ByteComparison::FirstUnreadable;
  if (!b.Rewind()) return ByteComparison::SecondUnreadable;
  a.atStart = b.atStart = false;
  FileBytes bytesA(a.file);
  FileBytes bytesB(b.file);
  return CompareBytes(bytesA, bytesB, expectedSize);
}

// What the byte check found for one record: the number of its class of byte-identical
// files within its group (0, 1, ... in the order of each class's first file), or one of
// these.
constexpr int32_t kArchiveMember = -1;  // compared afterwards, on the main thread
constexpr int32_t kSkipped = -2;        // and below: kSkipped - the SkipReason

int32_t Skipped(int32_t status) { return kSkipped - static_cast<int32_t>(SkipReasonFor(status)); }
SkipReason ReasonSkipped(int32_t verdict) { return static_cast<SkipReason>(kSkipped - verdict); }

// A group: the records between two separators, as positions in the list.
struct GroupSpan {
  size_t begin;
  size_t end;
};

// The first file of a class of a group (its position in the list; kNoFile once every file
// of the class turned out unreadable). It is kept open for the comparisons, for the first
// few classes of a group (their number is all but always one; a group of many classes
// must not run out of descriptors).
constexpr size_t kClassesKeptOpen = 8;
constexpr size_t kNoFile = static_cast<size_t>(-1);
struct ClassHead {
  size_t at;
  ComparedFile first;
};

// Compares the file at position `i` with a class's first file, opened again if it was not kept open;
// `headStatus` gets the reason when that first file is the one that failed.
ByteComparison CompareWithHead(const std::vector<std::unique_ptr<FNodeT>>& slots, ClassHead& head,
                               size_t i, ComparedFile& file, int32_t& headStatus) {
  ComparedFile reopened;
  ComparedFile* first = &head.first;
  if (!head.first.file.IsOpen()) {
    first = &reopened;
    if (!reopened.file.Open(slots[head.at]->FullName, platform::OpenMode::ReadData)) {
      headStatus = reopened.file.Status();
      return ByteComparison::FirstUnreadable;
    }
  }
  const int64_t expectedSize = std::max(slots[head.at]->DiskSize, slots[i]->DiskSize);
  const ByteComparison result = CompareFromStarts(*first, file, expectedSize);
  if (result == ByteComparison::FirstUnreadable) headStatus = first->file.Status();
  return result;
}

// A class's first file failed with `status`: it is skipped, and the next file of the class
// before position `upTo` takes its place (one that no longer opens is skipped too).
// Answers false when none is left.
bool NextHead(const std::vector<std::unique_ptr<FNodeT>>& slots, std::vector<int32_t>& verdicts,
              ClassHead& head, int32_t number, size_t upTo, int32_t status) {
  const bool keepOpen = head.first.file.IsOpen();
  verdicts[head.at] = Skipped(status);
  head.first = ComparedFile();
  for (size_t j = head.at + 1; j < upTo; ++j) {
    if (verdicts[j] != number) continue;
    ComparedFile next;
    if (!next.file.Open(slots[j]->FullName, platform::OpenMode::ReadData)) {
      verdicts[j] = Skipped(next.file.Status());
      continue;
    }
    head.at = j;
    if (keepOpen) head.first = std::move(next);
    return true;
  }
  head.at = kNoFile;
  return false;
}

// The verdict of the open file at position `i`: the class among `heads` whose bytes it
// holds, a new class when it matches none, or skipped when it cannot be read. A class's
// first file that fails on the way is skipped and replaced (`headsMoved` says so).
int32_t ClassOf(const std::vector<std::unique_ptr<FNodeT>>& slots, std::vector<int32_t>& verdicts,
                std::vector<ClassHead>& heads, size_t i, ComparedFile& file, bool& headsMoved) {
  for (size_t c = 0; c < heads.size();) {
    ClassHead& head = heads[c];
    if (head.at == kNoFile) {
      ++c;
      continue;
    }
    int32_t headStatus = 0;
    switch (CompareWithHead(slots, head, i, file, headStatus)) {
      case ByteComparison::Same: return static_cast<int32_t>(c);
      case ByteComparison::Different: ++c; break;
      case ByteComparison::SecondUnreadable: return Skipped(file.file.Status());
      case ByteComparison::FirstUnreadable:
        // Compared again with the class's next file, if any.
        headsMoved = true;
        NextHead(slots, verdicts, head, static_cast<int32_t>(c), i, headStatus);
        break;
    }
  }
  heads.push_back({i, heads.size() < kClassesKeptOpen ? std::move(file) : ComparedFile()});
  return static_cast<int32_t>(heads.size() - 1);
}

// Numbers a group's classes again in the order of their first files, as KeepClasses
// takes them, once first files were replaced or classes emptied.
void RenumberClasses(GroupSpan group, std::vector<int32_t>& verdicts, size_t classes) {
  std::vector<int32_t> renumbered(classes, -1);
  int32_t next = 0;
  for (size_t i = group.begin; i < group.end; ++i) {
    int32_t& verdict = verdicts[i];
    if (verdict < 0) continue;
    int32_t& number = renumbered[static_cast<size_t>(verdict)];
    if (number < 0) number = next++;
    verdict = number;
  }
}

// Gives every plain file of the group its class; archive members are left for later.
// Touches nothing but the group's records (reading) and verdicts. `heads` is the calling
// thread's working list, kept from one group to the next (a thread_local one would have its
// destructor registered with an allocation that aborts the process when memory is short).
void SortPlainFiles(const std::vector<std::unique_ptr<FNodeT>>& slots, GroupSpan group,
                    std::vector<int32_t>& verdicts, std::vector<ClassHead>& heads) {
  heads.clear();
  bool headsMoved = false;
  for (size_t i = group.begin; i < group.end; ++i) {
    const FNodeT& node = *slots[i];
    if (node.IsArchiveMember()) {
      verdicts[i] = kArchiveMember;
      continue;
    }
    ComparedFile file;
    if (!file.file.Open(node.FullName, platform::OpenMode::ReadData)) {
      verdicts[i] = Skipped(file.file.Status());
      continue;
    }
    verdicts[i] = ClassOf(slots, verdicts, heads, i, file, headsMoved);
  }
  if (headsMoved) RenumberClasses(group, verdicts, heads.size());
  heads.clear();  // closes the files
}

// Sorts every group's plain files on this thread, one group after the other.
void SortPlainFilesInTurn(const std::vector<std::unique_ptr<FNodeT>>& slots,
                          const std::vector<GroupSpan>& groups, std::vector<int32_t>& verdicts) {
  std::vector<ClassHead> heads;
  for (const GroupSpan& group : groups) SortPlainFiles(slots, group, verdicts, heads);
}

// Sorts every group's plain files on `threads` threads. Each thread takes the next group
// not yet taken, the groups with the most bytes first, so that no thread is left reading a
// large group alone at the end.
void SortPlainFilesOfAll(const std::vector<std::unique_ptr<FNodeT>>& slots,
                         const std::vector<GroupSpan>& groups, std::vector<int32_t>& verdicts,
                         unsigned threads) {
  if (threads <= 1 || groups.size() < 2) {
    SortPlainFilesInTurn(slots, groups, verdicts);
    return;
  }
  std::vector<std::pair<int64_t, uint32_t>> order;  // bytes to read, group
  order.reserve(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const GroupSpan& group = groups[g];
    const auto records = static_cast<int64_t>(group.end - group.begin);
    order.emplace_back(slots[group.begin]->DiskSize * records, static_cast<uint32_t>(g));
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::unique_ptr<platform::WorkerPool> pool;
  try {
    pool = std::make_unique<platform::WorkerPool>(
        static_cast<unsigned>(std::min<size_t>(threads, groups.size())));
  } catch (const std::system_error&) {
    // The system would start no thread (a limit on processes or address space).
    SortPlainFilesInTurn(slots, groups, verdicts);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  for (unsigned t = 0; t < pool->Size(); ++t) {
    pool->Submit([&] {
      try {
        std::vector<ClassHead> heads;
        for (size_t i; !outOfMemory.load() &&
                       (i = next.fetch_add(1, std::memory_order_relaxed)) < order.size();) {
          SortPlainFiles(slots, groups[order[i].second], verdicts, heads);
        }
      } catch (const std::bad_alloc&) {
        outOfMemory.store(true);
      }
    });
  }
  pool->Drain();
  // Memory that ran out on a worker runs out for the run, as it would have on this thread.
  if (outOfMemory.load()) throw std::bad_alloc();
}

// Gives every plain file of the group its class from the twins the signature pass noted,
// when all of them were read in one step: the classes in the order of their first files,
// as comparing them would number them. False, touching nothing, when any was not.
bool SortPlainFilesByTwins(const std::vector<std::unique_ptr<FNodeT>>& slots, GroupSpan group,
                           std::vector<int32_t>& verdicts, ByteTwins& twins,
                           std::vector<uint32_t>& found, std::vector<uint32_t>& labels) {
  // Each plain file's twin is looked up once: the labels found, in the group's order.
  found.clear();
  uint32_t read = 0;
  for (size_t i = group.begin; i < group.end; ++i) {
    if (slots[i]->IsArchiveMember()) continue;
    const ByteTwin* twin = twins.Find(slots[i].get());
    if (twin == nullptr || (read != 0 && twin->read != read)) return false;
    read = twin->read;
    found.push_back(twin->label);
  }
  if (read == 0) return false;  // archive members only
  labels.clear();
  size_t next = 0;
  for (size_t i = group.begin; i < group.end; ++i) {
    if (slots[i]->IsArchiveMember()) {
      verdicts[i] = kArchiveMember;
      continue;
    }
    const uint32_t label = found[next++];
    const auto known = std::find(labels.begin(), labels.end(), label);
    verdicts[i] = static_cast<int32_t>(known - labels.begin());
    if (known == labels.end()) labels.push_back(label);
  }
  return true;
}

// The main thread's working lists for KeepClasses, kept from one group to the next.
struct ClassScratch {
  std::vector<size_t> firsts;                       // position of each class's first file
  std::vector<uint32_t> counts;                     // files of each class, members included
  std::vector<std::pair<size_t, int32_t>> members;  // position, class joined (-1: none)
  std::vector<std::pair<int32_t, size_t>> byClass;  // place in the class order, position
  SpareSeparators separators;                       // the list's own, used again
};

// Puts one checked group's classes of two files or more into `kept`, each after a
// separator unless it comes first: a class's plain files in list order, then the archive
// members whose unarchived bytes are those of its first file. Members equal to no plain
// file stay together as one class of their own, alike by their listed size and CRC.
void KeepClasses(std::vector<std::unique_ptr<FNodeT>>& slots, GroupSpan group,
                 const std::vector<int32_t>& verdicts, ClassScratch& scratch,
                 std::vector<std::unique_ptr<FNodeT>>& kept) {
  auto& [firsts, counts, members, byClass, separators] = scratch;
  firsts.clear();
  counts.clear();
  members.clear();
  for (size_t i = group.begin; i < group.end; ++i) {
    const int32_t verdict = verdicts[i];
    if (verdict >= 0) {
      if (static_cast<size_t>(verdict) == firsts.size()) {
        firsts.push_back(i);
        counts.push_back(0);
      }
      ++counts[static_cast<size_t>(verdict)];
    } else if (verdict == kArchiveMember) {
      members.emplace_back(i, -1);
    }
  }
  uint32_t unmatched = 0;
  for (auto& [i, home] : members) {
    const auto first = std::find_if(firsts.begin(), firsts.end(), [&, i = i](size_t at) {
      return MemberContentsEqual(*slots[i], slots[at]->FullName);
    });
    if (first == firsts.end()) {
      ++unmatched;
      continue;
    }
    home = static_cast<int32_t>(first - firsts.begin());
    ++counts[static_cast<size_t>(home)];
  }
  const auto classes = static_cast<int32_t>(firsts.size());
  auto startClass = [&kept, &spare = scratch.separators] {
    if (!kept.empty()) kept.push_back(spare.Take());
  };
  if (classes == 1 && members.empty()) {  // all but always
    if (counts[0] < 2) return;
    startClass();
    for (size_t i = group.begin; i < group.end; ++i) {
      if (verdicts[i] == 0) kept.push_back(std::move(slots[i]));
    }
    return;
  }
  // Class c's plain files come at 2c, its members at 2c + 1, the unmatched members last.
  byClass.clear();
  for (size_t i = group.begin; i < group.end; ++i) {
    if (verdicts[i] >= 0) byClass.emplace_back(2 * verdicts[i], i);
  }
  for (const auto& [i, home] : members)
    byClass.emplace_back(home >= 0 ? 2 * home + 1 : 2 * classes, i);
  std::stable_sort(byClass.begin(), byClass.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t run = 0; run < byClass.size();) {
    const int32_t c = byClass[run].first / 2;
    size_t end = run;
    while (end < byClass.size() && byClass[end].first / 2 == c) ++end;
    if ((c < classes ? counts[static_cast<size_t>(c)] : unmatched) >= 2) {
      startClass();
      for (size_t k = run; k < end; ++k) kept.push_back(std::move(slots[byClass[k].second]));
    }
    run = end;
  }
}

}  // namespace

void KeepByteIdenticalGroups(FSortListT& catalogue, SkippedFiles& skipped, unsigned threads,
                             ByteTwins* twins) {
  std::vector<std::unique_ptr<FNodeT>> slots = catalogue.TakeAll();
  std::erase(slots, nullptr);
  ClassScratch scratch;
  std::vector<GroupSpan> groups;
  auto isSeparator = [&slots](size_t i) {
    constexpr size_t kAhead = 16;  // the records lie scattered over memory
    if (i + kAhead < slots.size()) __builtin_prefetch(slots[i + kAhead].get());
    return slots[i]->IsSeparator();
  };
  for (size_t i = 0; i < slots.size();) {
    for (; i < slots.size() && isSeparator(i); ++i) scratch.separators.Keep(std::move(slots[i]));
    const size_t begin = i;
    while (i < slots.size() && !isSeparator(i)) ++i;
    if (i > begin) groups.push_back({begin, i});
  }
  // The files are read on worker threads; what the user is told of, and the archive
  // members (read by running the unarchiver), are done here, group by group in order.
  std::vector<int32_t> verdicts(slots.size(), 0);  // every record of a group gets its own
  std::vector<GroupSpan> toRead;
  if (twins != nullptr) {
    std::vector<uint32_t> found;
    std::vector<uint32_t> labels;
    for (const GroupSpan& group : groups) {
      if (!SortPlainFilesByTwins(slots, group, verdicts, *twins, found, labels))
        toRead.push_back(group);
    }
  }
  SortPlainFilesOfAll(slots, twins != nullptr ? toRead : groups, verdicts, threads);
  std::vector<std::unique_ptr<FNodeT>> kept;
  kept.reserve(slots.size());
  for (const GroupSpan& group : groups) {
    for (size_t i = group.begin; i < group.end; ++i) {
      if (verdicts[i] <= kSkipped) skipped.Add(slots[i]->FullName, ReasonSkipped(verdicts[i]));
    }
    KeepClasses(slots, group, verdicts, scratch, kept);
  }
  catalogue.PutAll(std::move(kept));
}
