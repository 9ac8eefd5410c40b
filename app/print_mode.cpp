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
#include <vector>

#include "app/search_run.h"
#include "app/switches.h"
#include "catalog/archive_member.h"
#include "catalog/deletion_check.h"
#include "catalog/grouping.h"
#include "platform/file.h"
#include "platform/threads.h"

namespace app {

namespace {

void AppendHex(std::string& buffer, const char* form, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, form, value);
  buffer += text;
}

// The length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none; `code` gets its code point.
size_t Utf8SequenceAt(std::string_view s, char32_t& code) {
  const auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// One path as one line that never reaches the terminal raw: a backslash is written "\\",
// a newline "\n", every other control character (C0, DEL and the C1 controls) as "\xNN"
// for each of its bytes.
void AppendEscapedLine(std::string& buffer, std::string_view path) {
  while (!path.empty()) {
    char32_t code = 0;
    size_t length = Utf8SequenceAt(path, code);
    if (length == 0) length = 1, code = 0xFFFD;  // a stray byte passes as it is
    if (code == '\\') {
      buffer += "\\\\";
    } else if (code == '\n') {
      buffer += "\\n";
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      for (size_t i = 0; i < length; ++i) AppendHex(buffer, "\\x%02x", static_cast<unsigned char>(path[i]));
    } else {
      buffer.append(path.substr(0, length));
    }
    path.remove_prefix(length);
  }
  buffer += '\n';
}

// A path as a JSON string. Bytes that are not well-formed UTF-8 become the lone
// surrogates U+DC80..U+DCFF (as Python's "surrogateescape" decodes them), so the exact
// bytes can be recovered; control characters are escaped.
void AppendJsonString(std::string& buffer, std::string_view path) {
  buffer += '"';
  while (!path.empty()) {
    char32_t code = 0;
    const size_t length = Utf8SequenceAt(path, code);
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

void AppendGroup(std::string& buffer, const std::vector<const FNodeT*>& group, PrintFormat format, int method,
                 bool first) {
  switch (format) {
    case PrintFormat::Nul:
      for (const FNodeT* node : group) buffer.append(node->FullName).push_back('\0');
      buffer += '\0';
      break;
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
        AppendJsonString(buffer, group[i]->FullName);
      }
      buffer += "]}\n";
      break;
    }
    default:
      // One empty line between two groups.
      if (!first) buffer += '\n';
      for (const FNodeT* node : group) AppendEscapedLine(buffer, node->FullName);
      break;
  }
}

// Reading buffers of one thread, kept for its life: a check compares many small files.
constexpr size_t kCompareChunk = size_t{256} << 10;
struct CompareBuffers {
  std::unique_ptr<char[]> a{new char[kCompareChunk]};
  std::unique_ptr<char[]> b{new char[kCompareChunk]};
};

CompareBuffers& ThreadBuffers() {
  thread_local CompareBuffers buffers;
  return buffers;
}

// Whether two open files hold the same bytes, read from their starts.
bool SameBytes(platform::File& a, platform::File& b) {
  CompareBuffers& buffers = ThreadBuffers();
  if (!a.Seek(0) || !b.Seek(0)) return false;
  for (;;) {
    const int64_t gotA = a.Read(buffers.a.get(), kCompareChunk);
    const int64_t gotB = b.Read(buffers.b.get(), kCompareChunk);
    if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
    if (std::memcmp(buffers.a.get(), buffers.b.get(), static_cast<size_t>(gotA)) != 0) return false;
    // Read answers fewer bytes than asked for only at the end of the file.
    if (static_cast<size_t>(gotA) < kCompareChunk) return true;
  }
}

// Files of a group whose bytes are the same. The first one's file is kept open for the
// comparisons, for the first few classes of a group (their number is all but always one;
// a group of many classes must not run out of descriptors).
constexpr size_t kClassesKeptOpen = 8;
struct ByteClass {
  std::vector<std::unique_ptr<FNodeT>> nodes;
  int64_t size = -1;
  platform::File first;
};

bool BelongsTo(ByteClass& byteClass, platform::File& file, int64_t size) {
  if (size < 0 || size != byteClass.size) return false;
  if (byteClass.first.IsOpen()) return SameBytes(byteClass.first, file);
  platform::File first;
  return first.Open(byteClass.nodes.front()->FullName, platform::OpenMode::ReadData) && first.Size() == size &&
         SameBytes(first, file);
}

// One group of the catalogue as it is checked: its records in list order; afterwards the
// classes of its plain files, its archive members and the files that could not be opened.
struct CheckedGroup {
  std::vector<std::unique_ptr<FNodeT>> records;
  std::vector<std::vector<std::unique_ptr<FNodeT>>> classes;
  std::vector<std::unique_ptr<FNodeT>> members;
  std::vector<std::pair<std::string, SkipReason>> unopened;
};

// Sorts a group's plain files into classes of byte-identical files, in the order of each
// class's first file; archive members are set aside. Touches nothing but the group.
void SortPlainFiles(CheckedGroup& group) {
  std::vector<ByteClass> classes;
  for (std::unique_ptr<FNodeT>& node : group.records) {
    if (node->IsArchiveMember()) {
      group.members.push_back(std::move(node));
      continue;
    }
    platform::File file;
    if (!file.Open(node->FullName, platform::OpenMode::ReadData)) {
      group.unopened.emplace_back(node->FullName, SkipReasonFor(file.Status()));
      continue;
    }
    const int64_t size = file.Size();
    auto home = std::find_if(classes.begin(), classes.end(),
                             [&](ByteClass& byteClass) { return BelongsTo(byteClass, file, size); });
    if (home != classes.end()) {
      home->nodes.push_back(std::move(node));
      continue;
    }
    ByteClass& fresh = classes.emplace_back();
    fresh.nodes.push_back(std::move(node));
    fresh.size = size;
    if (classes.size() <= kClassesKeptOpen) fresh.first = std::move(file);
  }
  group.records.clear();
  for (ByteClass& byteClass : classes) group.classes.push_back(std::move(byteClass.nodes));
}

// Sorts every group's plain files on `threads` threads. Each thread takes the next group
// not yet taken, the groups with the most bytes first, so that no thread is left reading a
// large group alone at the end.
void SortPlainFilesOfAll(std::vector<CheckedGroup>& groups, unsigned threads) {
  if (threads <= 1 || groups.size() < 2) {
    for (CheckedGroup& group : groups) SortPlainFiles(group);
    return;
  }
  std::vector<std::pair<int64_t, size_t>> order;  // bytes to read, group
  order.reserve(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& records = groups[i].records;
    order.emplace_back(records.front()->DiskSize * static_cast<int64_t>(records.size()), i);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  platform::WorkerPool pool(static_cast<unsigned>(std::min<size_t>(threads, groups.size())));
  for (unsigned t = 0; t < pool.Size(); ++t) {
    pool.Submit([&] {
      try {
        for (size_t i; !outOfMemory.load() && (i = next.fetch_add(1, std::memory_order_relaxed)) < order.size();) {
          SortPlainFiles(groups[order[i].second]);
        }
      } catch (const std::bad_alloc&) {
        outOfMemory.store(true);
      }
    });
  }
  pool.Drain();
  // Memory that ran out on a worker runs out for the run, as it would have on this thread.
  if (outOfMemory.load()) throw std::bad_alloc();
}

// An archive member joins the first class of plain files whose bytes are what the
// unarchiver streams for it; members equal to no plain file stay together as one class of
// their own, alike by their listed size and CRC. Classes of one file are dropped.
void PlaceMembers(CheckedGroup& group) {
  std::vector<std::unique_ptr<FNodeT>> unmatchedMembers;
  for (auto& member : group.members) {
    auto home = std::find_if(group.classes.begin(), group.classes.end(), [&](const auto& byteClass) {
      return MemberContentsEqual(*member, byteClass.front()->FullName);
    });
    if (home != group.classes.end()) home->push_back(std::move(member));
    else unmatchedMembers.push_back(std::move(member));
  }
  if (!unmatchedMembers.empty()) group.classes.push_back(std::move(unmatchedMembers));
  std::erase_if(group.classes, [](const auto& byteClass) { return byteClass.size() < 2; });
}

}  // namespace

void KeepByteIdenticalGroups(FSortListT& catalogue, SkippedFiles& skipped) {
  std::vector<std::unique_ptr<FNodeT>> slots = catalogue.TakeAll();
  std::vector<CheckedGroup> groups(1);
  for (std::unique_ptr<FNodeT>& node : slots) {
    if (!node) continue;
    if (!node->IsSeparator()) groups.back().records.push_back(std::move(node));
    else if (!groups.back().records.empty()) groups.emplace_back();
  }
  if (groups.back().records.empty()) groups.pop_back();
  slots.clear();
  // The files are read on worker threads; what the user is told of, and the archive
  // members (read by running the unarchiver), are done here, group by group in order.
  SortPlainFilesOfAll(groups, platform::DefaultWorkerThreads());
  std::vector<std::unique_ptr<FNodeT>> kept;
  for (CheckedGroup& group : groups) {
    for (const auto& [path, reason] : group.unopened) skipped.Add(path, reason);
    PlaceMembers(group);
    for (auto& byteClass : group.classes) {
      if (!kept.empty()) kept.push_back(FNodeT::MakeSeparator());
      for (auto& node : byteClass) kept.push_back(std::move(node));
    }
  }
  catalogue.PutAll(std::move(kept));
}

bool PrintGroups(const FSortListT& catalogue, std::ostream& out, PrintFormat format, int method) {
  // Collected in one buffer and written in large pieces: a list can hold millions of lines.
  constexpr size_t kFlushAt = 1 << 20;
  // After the final sort the records lie scattered over memory: each one, and then its
  // path, is fetched a few lines ahead of the one being written.
  constexpr int kRecordAhead = 16;
  constexpr int kPathAhead = 8;
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  const int count = catalogue.Count();
  bool printedAny = false;
  std::vector<const FNodeT*> group;
  // Written only where a group ends, so that a run ended early (memory exhausted, output
  // closed) leaves nothing but whole groups behind.
  auto closeGroup = [&]() -> bool {
    if (group.empty()) return true;
    AppendGroup(buffer, group, format, method, !printedAny);
    printedAny = true;
    group.clear();
    if (buffer.size() < kFlushAt) return true;
    const bool written = static_cast<bool>(out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())));
    buffer.clear();
    return written;
  };
  for (int i = 0; i < count; ++i) {
    if (i + kRecordAhead < count) __builtin_prefetch(catalogue.Nth(i + kRecordAhead));
    if (i + kPathAhead < count) {
      if (const FNodeT* ahead = catalogue.Nth(i + kPathAhead)) __builtin_prefetch(ahead->FullName.data());
    }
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

bool RunPrintMode(std::ostream& out, std::ostream& err) {
  TSearchRun run(/*printing=*/true);
  // Each file or folder left out is named as it is met, so a script can tell the result
  // is incomplete, and why.
  run.Skipped().SetListener([&err](std::string_view path, SkipReason reason) {
    std::string line = SkipReasonText(reason);
    AppendEscapedLine(line, path);
    err << line << std::flush;
  });
  if (!run.Build()) return false;
  // A script deletes what it reads: only files with the very same bytes make a group here,
  // whatever the signatures said (a CRC-32 collision, GIFs of one colour table).
  KeepByteIdenticalGroups(run.Catalogue(), run.Skipped());
  // Output that could not be written (a reader that went away) ends the run unsuccessfully
  // but quietly: there is no one left to tell.
  const bool written = PrintGroups(run.Catalogue(), out, SelectedPrintFormat(), Settings.CompareMethod);
  return written && run.Completed() && run.Skipped().Total() == 0;
}

}  // namespace app
