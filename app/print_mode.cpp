// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/search_run.h"
#include "app/switches.h"
#include "catalog/archive_member.h"
#include "catalog/deletion_check.h"
#include "catalog/fetch_ahead.h"
#include "catalog/grouping.h"
#include "platform/file.h"
#include "platform/read_buffer.h"
#include "platform/storage.h"
#include "platform/threads.h"
#include "platform/utf8.h"

namespace app {

namespace {

void AppendHex(std::string& buffer, const char* form, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, form, value);
  buffer += text;
}

// Names written so that one line always names one file and no name reaches the terminal
// raw: a backslash is written "\\", a newline "\n", every other control character (C0,
// DEL and the C1 controls) as "\xNN" for each of its bytes. ">>" stands between an
// archive and its member only, so every '>' of a run of two or more in a name is written
// "\x3e", as is a '>' that would touch the member mark (`markBefore`: the mark comes
// just before the text, `markAfter`: just after it).
bool PlainPrintable(char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '>'; }

void AppendEscapedText(std::string& buffer, std::string_view text, bool markBefore, bool markAfter) {
  for (size_t at = 0; at < text.size();) {
    // Most paths are printable ASCII throughout: such a stretch goes in at once.
    size_t plain = at;
    while (plain < text.size() && PlainPrintable(text[plain])) ++plain;
    if (plain > at) {
      buffer.append(text.substr(at, plain - at));
      at = plain;
      continue;
    }
    if (text[at] == '>') {
      size_t end = at;
      while (end < text.size() && text[end] == '>') ++end;
      const bool escaped = end - at >= 2 || (at == 0 && markBefore) || (end == text.size() && markAfter);
      for (; at < end; ++at) buffer += escaped ? "\\x3e" : ">";
      continue;
    }
    const std::string_view rest = text.substr(at);
    char32_t code = 0;
    size_t length = utf8::Decode(rest, code);
    if (length == 0) length = 1, code = 0xFFFD;  // a stray byte passes as it is
    if (code == '\\') {
      buffer += "\\\\";
    } else if (code == '\n') {
      buffer += "\\n";
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      for (size_t i = 0; i < length; ++i) AppendHex(buffer, "\\x%02x", static_cast<unsigned char>(rest[i]));
    } else {
      buffer.append(rest.substr(0, length));
    }
    at += length;
  }
}

// A path of a plain file as one line.
void AppendEscapedLine(std::string& buffer, std::string_view path) {
  AppendEscapedText(buffer, path, false, false);
  buffer += '\n';
}

// A record's name as one line: a member as its archive's path, the mark and its name.
void AppendPrintedName(std::string& buffer, const FNodeT& node) {
  std::string archive;
  std::string member;
  if (!SplitMemberName(node, archive, member)) return AppendEscapedLine(buffer, node.FullName);
  AppendEscapedText(buffer, archive, false, true);
  buffer += kMemberMark;
  AppendEscapedText(buffer, member, true, false);
  buffer += '\n';
}

// A skipped path as one line, a member's as its printed name is.
void AppendSkippedName(std::string& buffer, std::string_view path, size_t memberMark) {
  if (memberMark == SkippedFiles::kNotAMember) return AppendEscapedLine(buffer, path);
  AppendEscapedText(buffer, path.substr(0, memberMark), false, true);
  buffer += kMemberMark;
  AppendEscapedText(buffer, path.substr(memberMark + kMemberMark.size()), true, false);
  buffer += '\n';
}

// A path as a JSON string. Bytes that are not well-formed UTF-8 become the lone
// surrogates U+DC80..U+DCFF (as Python's "surrogateescape" decodes them), so the exact
// bytes can be recovered; control characters are escaped.
void AppendJsonString(std::string& buffer, std::string_view path) {
  buffer += '"';
  while (!path.empty()) {
    char32_t code = 0;
    const size_t length = utf8::Decode(path, code);
    if (length == 0) {
      AppendHex(buffer, "\\udc%02x", static_cast<unsigned char>(path[0]));
      path.remove_prefix(1);
      continue;
    }
    if (code == '"') buffer += "\\\"";
    else if (code == '\\') buffer += "\\\\";
    else if (code == '\n') buffer += "\\n";
    else if (code == '\t') buffer += "\\t";
    else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) AppendHex(buffer, "\\u%04x", static_cast<unsigned>(code));
    else buffer.append(path.substr(0, length));
    path.remove_prefix(length);
  }
  buffer += '"';
}

const char* MethodKey(int method) {
  switch (method) {
    case kMethodFileName: return "name";
    case kMethodFileSize: return "size";
    default: return "signature";
  }
}

// A name in a JSON group's "paths": a plain file's path as a string; a member as an object
// that says so, its printed name beside its archive's path and its name in the archive.
void AppendJsonPath(std::string& buffer, const FNodeT& node) {
  std::string archive;
  std::string member;
  if (!SplitMemberName(node, archive, member)) return AppendJsonString(buffer, node.FullName);
  buffer += "{\"path\": ";
  AppendJsonString(buffer, node.FullName);
  buffer += ", \"archive\": ";
  AppendJsonString(buffer, archive);
  buffer += ", \"member\": ";
  AppendJsonString(buffer, member);
  buffer += '}';
}

// Appends one group; answers whether it printed anything. The NUL form is read by tools
// that hand every name to the file system (xargs -0 rm), so it holds plain files only and
// leaves out a group with fewer than two of them.
bool AppendGroup(std::string& buffer, const std::vector<const FNodeT*>& group, PrintFormat format, int method,
                 bool first) {
  switch (format) {
    case PrintFormat::Nul: {
      const auto plain = std::count_if(group.begin(), group.end(),
                                       [](const FNodeT* node) { return !node->IsArchiveMember(); });
      if (plain < 2) return false;
      for (const FNodeT* node : group) {
        if (!node->IsArchiveMember()) buffer.append(node->FullName).push_back('\0');
      }
      buffer += '\0';
      return true;
    }
    case PrintFormat::Json: {
      const FNodeT& lead = *group.front();
      buffer += "{\"method\": \"";
      buffer += MethodKey(method);
      buffer += "\", \"size\": " + std::to_string(lead.DiskSize) + ", \"signature\": ";
      if (lead.HasSignature()) AppendHex(buffer, "\"%08x\"", static_cast<uint32_t>(lead.Signature()));
      else buffer += "null";
      buffer += ", \"paths\": [";
      for (size_t i = 0; i < group.size(); ++i) {
        if (i > 0) buffer += ", ";
        AppendJsonPath(buffer, *group[i]);
      }
      buffer += "]}\n";
      return true;
    }
    default:
      // One empty line between two groups.
      if (!first) buffer += '\n';
      for (const FNodeT* node : group) AppendPrintedName(buffer, *node);
      return true;
  }
}

// Reading buffers of one thread, kept for its life: a check compares many small files.
constexpr size_t kCompareChunk = kByteCheckChunk;
struct CompareBuffers {
  platform::ReadBuffer a = platform::MakeReadBuffer(kCompareChunk);
  platform::ReadBuffer b = platform::MakeReadBuffer(kCompareChunk);
};

CompareBuffers& ThreadBuffers() {
  thread_local CompareBuffers buffers;
  return buffers;
}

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

// How two open files compared, read from their starts; a file that cannot be read (or
// taken back to its start) is no answer either way and is said to be the one.
enum class Comparison { Same, Different, FirstUnreadable, SecondUnreadable };

// Files of other lengths differ at the latest where the shorter one ends.
Comparison CompareBytes(ComparedFile& a, ComparedFile& b) {
  CompareBuffers& buffers = ThreadBuffers();
  if (!a.Rewind()) return Comparison::FirstUnreadable;
  if (!b.Rewind()) return Comparison::SecondUnreadable;
  a.atStart = b.atStart = false;
  for (;;) {
    const int64_t gotA = a.file.Read(buffers.a.get(), kCompareChunk);
    if (gotA < 0) return Comparison::FirstUnreadable;
    const int64_t gotB = b.file.Read(buffers.b.get(), kCompareChunk);
    if (gotB < 0) return Comparison::SecondUnreadable;
    if (gotA != gotB) return Comparison::Different;
    if (std::memcmp(buffers.a.get(), buffers.b.get(), static_cast<size_t>(gotA)) != 0) return Comparison::Different;
    // Read answers fewer bytes than asked for only at the end of the file.
    if (static_cast<size_t>(gotA) < kCompareChunk) return Comparison::Same;
  }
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

// Compares a file with a class's first file, opened again if it was not kept open;
// `headStatus` gets the reason when that first file is the one that failed.
Comparison CompareWithHead(const std::vector<std::unique_ptr<FNodeT>>& slots, ClassHead& head, ComparedFile& file,
                           int32_t& headStatus) {
  ComparedFile reopened;
  ComparedFile* first = &head.first;
  if (!head.first.file.IsOpen()) {
    first = &reopened;
    if (!reopened.file.Open(slots[head.at]->FullName, platform::OpenMode::ReadData)) {
      headStatus = reopened.file.Status();
      return Comparison::FirstUnreadable;
    }
  }
  const Comparison result = CompareBytes(*first, file);
  if (result == Comparison::FirstUnreadable) headStatus = first->file.Status();
  return result;
}

// A class's first file failed with `status`: it is skipped, and the next file of the class
// before position `upTo` takes its place (one that no longer opens is skipped too).
// Answers false when none is left.
bool NextHead(const std::vector<std::unique_ptr<FNodeT>>& slots, std::vector<int32_t>& verdicts, ClassHead& head,
              int32_t number, size_t upTo, int32_t status) {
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
    switch (CompareWithHead(slots, head, file, headStatus)) {
      case Comparison::Same:
        return static_cast<int32_t>(c);
      case Comparison::Different:
        ++c;
        break;
      case Comparison::SecondUnreadable:
        return Skipped(file.file.Status());
      case Comparison::FirstUnreadable:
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
// Touches nothing but the group's records (reading) and verdicts.
void SortPlainFiles(const std::vector<std::unique_ptr<FNodeT>>& slots, GroupSpan group,
                    std::vector<int32_t>& verdicts) {
  thread_local std::vector<ClassHead> heads;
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

// Sorts every group's plain files on `threads` threads. Each thread takes the next group
// not yet taken, the groups with the most bytes first, so that no thread is left reading a
// large group alone at the end.
void SortPlainFilesOfAll(const std::vector<std::unique_ptr<FNodeT>>& slots, const std::vector<GroupSpan>& groups,
                         std::vector<int32_t>& verdicts, unsigned threads) {
  if (threads <= 1 || groups.size() < 2) {
    for (const GroupSpan& group : groups) SortPlainFiles(slots, group, verdicts);
    return;
  }
  std::vector<std::pair<int64_t, uint32_t>> order;  // bytes to read, group
  order.reserve(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const GroupSpan& group = groups[g];
    const auto records = static_cast<int64_t>(group.end - group.begin);
    order.emplace_back(slots[group.begin]->DiskSize * records, static_cast<uint32_t>(g));
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::unique_ptr<platform::WorkerPool> pool;
  try {
    pool = std::make_unique<platform::WorkerPool>(static_cast<unsigned>(std::min<size_t>(threads, groups.size())));
  } catch (const std::system_error&) {
    // The system would start no thread (a limit on processes or address space).
    for (const GroupSpan& group : groups) SortPlainFiles(slots, group, verdicts);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  for (unsigned t = 0; t < pool->Size(); ++t) {
    pool->Submit([&] {
      try {
        for (size_t i; !outOfMemory.load() && (i = next.fetch_add(1, std::memory_order_relaxed)) < order.size();) {
          SortPlainFiles(slots, groups[order[i].second], verdicts);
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

// The main thread's working lists for KeepClasses, kept from one group to the next.
struct ClassScratch {
  std::vector<size_t> firsts;                      // position of each class's first file
  std::vector<uint32_t> counts;                    // files of each class, members included
  std::vector<std::pair<size_t, int32_t>> members;  // position, class joined (-1: none)
  std::vector<std::pair<int32_t, size_t>> byClass;  // place in the class order, position
  SpareSeparators separators;                       // the list's own, used again
};

// Puts one checked group's classes of two files or more into `kept`, each after a
// separator unless it comes first: a class's plain files in list order, then the archive
// members whose unarchived bytes are those of its first file. Members equal to no plain
// file stay together as one class of their own, alike by their listed size and CRC.
void KeepClasses(std::vector<std::unique_ptr<FNodeT>>& slots, GroupSpan group, const std::vector<int32_t>& verdicts,
                 ClassScratch& scratch, std::vector<std::unique_ptr<FNodeT>>& kept) {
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
  for (const auto& [i, home] : members) byClass.emplace_back(home >= 0 ? 2 * home + 1 : 2 * classes, i);
  std::stable_sort(byClass.begin(), byClass.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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

void KeepByteIdenticalGroups(FSortListT& catalogue, SkippedFiles& skipped, unsigned threads) {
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
  SortPlainFilesOfAll(slots, groups, verdicts, threads);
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

bool PrintGroups(const FSortListT& catalogue, std::ostream& out, PrintFormat format, int method) {
  // Collected in one buffer and written in large pieces: a list can hold millions of lines.
  constexpr size_t kFlushAt = 1 << 20;
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  const int count = catalogue.Count();
  bool printedAny = false;
  std::vector<const FNodeT*> group;
  // Written only where a group ends, so that a run ended early (memory exhausted, output
  // closed) leaves nothing but whole groups behind.
  auto closeGroup = [&]() -> bool {
    if (group.empty()) return true;
    printedAny = AppendGroup(buffer, group, format, method, !printedAny) || printedAny;
    group.clear();
    if (buffer.size() < kFlushAt) return true;
    const bool written = static_cast<bool>(out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())));
    buffer.clear();
    return written;
  };
  for (int i = 0; i < count; ++i) {
    FetchRecordsAhead(catalogue, i, count);
    const FNodeT* node = catalogue.Nth(i);
    if (node == nullptr) continue;
    // Separators before the first group, after the last or in a row make no empty group.
    if (node->IsSeparator()) {
      if (!closeGroup()) return false;
      continue;
    }
    group.push_back(node);
  }
  if (!closeGroup()) return false;
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return static_cast<bool>(out);
}

unsigned ByteCheckThreads(const std::vector<uint64_t>& devices) {
  if (const unsigned asked = platform::ThreadsFromEnvironment()) return asked;
  return platform::ReadingThreads(
      std::any_of(devices.begin(), devices.end(), platform::IsRotatingStorage));
}

bool RunPrintMode(std::ostream& out, std::ostream& err) {
  TSearchRun run(/*printing=*/true);
  // Each file or folder left out is named as it is met, so a script can tell the result
  // is incomplete, and why.
  run.Skipped().SetListener([&err](std::string_view path, SkipReason reason, size_t memberMark) {
    std::string line = SkipReasonText(reason);
    AppendSkippedName(line, path, memberMark);
    err << line << std::flush;
  });
  if (!run.Build()) return false;
  // A script deletes what it reads: a content group holds only files with the very same
  // bytes here, whatever the signatures said (a CRC-32 collision, GIFs of one colour
  // table). Groups by name or by size are what was asked for, printed as that method
  // formed them (the JSON form names the method).
  if (Settings.CompareMethod == kMethodSignature)
    KeepByteIdenticalGroups(run.Catalogue(), run.Skipped(), ByteCheckThreads(run.WalkedDevices()));
  // Output that could not be written (a reader that went away) ends the run unsuccessfully
  // but quietly: there is no one left to tell.
  const bool written = PrintGroups(run.Catalogue(), out, SelectedPrintFormat(), Settings.CompareMethod);
  return written && run.Completed() && run.Skipped().Total() == 0;
}

}  // namespace app
