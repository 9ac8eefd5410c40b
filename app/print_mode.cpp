// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/search_run.h"
#include "app/switches.h"
#include "catalog/group/byte_identity.h"
#include "catalog/group/grouping.h"
#include "catalog/records/fetch_ahead.h"
#include "catalog/sign/byte_twins.h"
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

void AppendEscapedText(std::string& buffer, std::string_view text, bool markBefore,
                       bool markAfter) {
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
      const bool escaped =
          end - at >= 2 || (at == 0 && markBefore) || (end == text.size() && markAfter);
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
      for (size_t i = 0; i < length; ++i)
        AppendHex(buffer, "\\x%02x", static_cast<unsigned char>(rest[i]));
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
    else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
      AppendHex(buffer, "\\u%04x", static_cast<unsigned>(code));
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
bool AppendGroup(std::string& buffer, const std::vector<const FNodeT*>& group, PrintFormat format,
                 int method, bool first) {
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
      if (lead.HasSignature())
        AppendHex(buffer, "\"%08x\"", static_cast<uint32_t>(lead.Signature()));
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

void AppendJsonFolder(std::string& buffer, const std::vector<const FolderEntry*>& folders,
                      int method, const FolderEntry* holder) {
  buffer += "{\"method\": \"";
  buffer += MethodKey(method);
  buffer += "\", \"folders\": [";
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) buffer += ", ";
    AppendJsonString(buffer, folders[i]->path);
  }
  buffer += "], \"files\": " + std::to_string(folders.front()->files);
  buffer += ", \"bytes\": " + std::to_string(folders.front()->bytes);
  if (holder != nullptr) {
    buffer += ", \"contained_in\": ";
    AppendJsonString(buffer, holder->path);
  }
  buffer += "}\n";
}

}  // namespace

bool PrintFolderCopies(const FolderCopies& copies, std::ostream& out, PrintFormat format,
                       int method) {
  std::string buffer;
  bool first = true;
  for (const FolderCopyGroup& group : copies.groups) {
    switch (format) {
      case PrintFormat::Nul:
        for (const FolderEntry& folder : group.folders) buffer.append(folder.path).push_back('\0');
        buffer += '\0';
        break;
      case PrintFormat::Json: {
        std::vector<const FolderEntry*> folders;
        for (const FolderEntry& folder : group.folders) folders.push_back(&folder);
        AppendJsonFolder(buffer, folders, method, nullptr);
        break;
      }
      default:
        if (!first) buffer += '\n';
        for (const FolderEntry& folder : group.folders) AppendEscapedLine(buffer, folder.path);
        break;
    }
    first = false;
  }
  // A contained folder is no copy: only the form that can say so names it.
  if (format == PrintFormat::Json) {
    for (const ContainedFolder& contained : copies.contained) {
      AppendJsonFolder(buffer, {&contained.folder}, method, &contained.holder);
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return static_cast<bool>(out);
}

namespace {

// A list is printed in slices of this many places, formatted side by side on the worker
// threads and written in order; a shorter list is printed on the calling thread alone.
constexpr int kPrintSlice = 8192;

// The first separator at or after place `i`, or `count`.
int SeparatorFrom(const FSortListT& catalogue, int i, int count) {
  for (; i < count; ++i) {
    const FNodeT* node = catalogue.Nth(i);
    if (node != nullptr && node->IsSeparator()) return i;
  }
  return count;
}

// Formats the groups that begin in slice `slice`: from the first separator at or after
// its start (the list's start for the first slice) to the first at or after the next
// slice's start, so that each group is formatted whole, by the slice it begins in. Every
// group is formatted as one that follows another. True when any group was printed.
bool FormatSlice(const FSortListT& catalogue, int count, int slice, PrintFormat format, int method,
                 std::string& buffer) {
  const int begin = slice == 0 ? 0 : SeparatorFrom(catalogue, slice * kPrintSlice, count);
  const int end = SeparatorFrom(catalogue, std::min(count, (slice + 1) * kPrintSlice), count);
  bool printed = false;
  std::vector<const FNodeT*> group;
  auto closeGroup = [&] {
    if (group.empty()) return;
    printed = AppendGroup(buffer, group, format, method, false) || printed;
    group.clear();
  };
  for (int i = begin; i < end; ++i) {
    FetchRecordsAhead(catalogue, i, end);
    const FNodeT* node = catalogue.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      closeGroup();
      continue;
    }
    group.push_back(node);
  }
  closeGroup();
  return printed;
}

// PrintGroups on the calling thread alone.
bool PrintGroupsInTurn(const FSortListT& catalogue, std::ostream& out, PrintFormat format,
                       int method) {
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
    const bool written =
        static_cast<bool>(out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())));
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

}  // namespace

bool PrintGroups(const FSortListT& catalogue, std::ostream& out, PrintFormat format, int method,
                 unsigned threads) {
  const int count = catalogue.Count();
  std::unique_ptr<platform::WorkerPool> pool;
  if (threads > 1 && count >= 2 * kPrintSlice) {
    try {
      pool = std::make_unique<platform::WorkerPool>(threads - 1);
    } catch (const std::system_error&) {
      // No thread to be had: printed on this one.
    }
  }
  if (!pool) return PrintGroupsInTurn(catalogue, out, format, method);
  // A round formats as many slices as there are threads, and writes them in order before
  // the next: the output waiting in memory stays a few slices' worth. Each slice holds
  // whole groups, so a write that fails leaves nothing but whole groups behind.
  const int slices = (count + kPrintSlice - 1) / kPrintSlice;
  const unsigned perRound = pool->Size() + 1;
  std::vector<std::string> buffers(perRound);
  std::vector<uint8_t> printed(perRound, 0);  // one byte a slice: written apart
  // Only the lines format marks where a group follows another (with an empty line).
  const bool emptyLineBefore = format != PrintFormat::Nul && format != PrintFormat::Json;
  bool printedAny = false;
  for (int first = 0; first < slices; first += static_cast<int>(perRound)) {
    const size_t inRound = std::min<size_t>(perRound, static_cast<size_t>(slices - first));
    const bool formatted = platform::RunEach(*pool, inRound, [&](size_t i) {
      buffers[i].clear();
      const bool any =
          FormatSlice(catalogue, count, first + static_cast<int>(i), format, method, buffers[i]);
      printed[i] = any ? 1 : 0;
    });
    if (!formatted) throw std::bad_alloc();  // memory ran out as it would have on this thread
    for (size_t i = 0; i < inRound; ++i) {
      if (!printed[i]) continue;
      std::string_view text = buffers[i];
      if (!printedAny && emptyLineBefore) text.remove_prefix(1);  // the first group's
      printedAny = true;
      if (!out.write(text.data(), static_cast<std::streamsize>(text.size()))) return false;
    }
  }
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
  // The byte check learns from the signature pass which files of one size hold the same
  // bytes, where it read them together: those are not read a second time.
  ByteTwins twins;
  const bool contentGroups = Settings.CompareMethod == kMethodSignature;
  if (contentGroups) SetByteTwins(&twins);
  const bool built = run.Build();
  SetByteTwins(nullptr);
  if (!built) return false;
  // A script deletes what it reads: a content group holds only files with the very same
  // bytes here, whatever the signatures said (a CRC-32 collision, GIFs of one colour
  // table). Groups by name or by size are what was asked for, printed as that method
  // formed them (the JSON form names the method).
  if (contentGroups)
    KeepByteIdenticalGroups(run.Catalogue(), run.Skipped(), ByteCheckThreads(run.WalkedDevices()),
                            &twins);
  // Output that could not be written (a reader that went away) ends the run unsuccessfully
  // but quietly: there is no one left to tell.
  bool written = false;
  if (FoldersSelected()) {
    const FolderCopies copies = FindFolderCopies(run.Catalogue(), run.Folders(), run.Roots());
    written = PrintFolderCopies(copies, out, SelectedPrintFormat(), Settings.CompareMethod);
  } else {
    written = PrintGroups(run.Catalogue(), out, SelectedPrintFormat(), Settings.CompareMethod,
                          platform::DefaultWorkerThreads());
  }
  return written && run.Completed() && run.Skipped().Total() == 0;
}

}  // namespace app
