// The printing mode: the search run without a screen, its groups written on standard output.
#include "app/print_mode.h"

#include <cstdio>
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

// Splits one group into its classes of byte-identical files, of two files or more. A file
// that cannot be opened is named as skipped and left out. An archive member joins the first
// class of plain files whose bytes are what the unarchiver streams for it; members equal to
// no plain file stay together as one class of their own, alike by their listed size and CRC.
std::vector<std::vector<std::unique_ptr<FNodeT>>> ByteClasses(std::vector<std::unique_ptr<FNodeT>> group,
                                                              SkippedFiles& skipped) {
  std::vector<std::vector<std::unique_ptr<FNodeT>>> classes;
  std::vector<std::unique_ptr<FNodeT>> members;
  for (std::unique_ptr<FNodeT>& node : group) {
    if (node->IsArchiveMember()) {
      members.push_back(std::move(node));
      continue;
    }
    platform::File probe;
    if (!probe.Open(node->FullName, platform::OpenMode::ReadData)) {
      skipped.Add(node->FullName, SkipReasonFor(probe.Status()));
      continue;
    }
    probe.Close();
    bool placed = false;
    for (auto& byteClass : classes) {
      if (SameContents(byteClass.front()->FullName, node->FullName)) {
        byteClass.push_back(std::move(node));
        placed = true;
        break;
      }
    }
    if (!placed) classes.emplace_back().push_back(std::move(node));
  }
  std::vector<std::unique_ptr<FNodeT>> unmatchedMembers;
  for (auto& member : members) {
    bool placed = false;
    for (auto& byteClass : classes) {
      if (MemberContentsEqual(*member, byteClass.front()->FullName)) {
        byteClass.push_back(std::move(member));
        placed = true;
        break;
      }
    }
    if (!placed) unmatchedMembers.push_back(std::move(member));
  }
  if (!unmatchedMembers.empty()) classes.push_back(std::move(unmatchedMembers));
  std::erase_if(classes, [](const auto& byteClass) { return byteClass.size() < 2; });
  return classes;
}

}  // namespace

void KeepByteIdenticalGroups(FSortListT& catalogue, SkippedFiles& skipped) {
  std::vector<std::unique_ptr<FNodeT>> slots = catalogue.TakeAll();
  std::vector<std::unique_ptr<FNodeT>> kept;
  kept.reserve(slots.size());  // more only where a group splits
  std::vector<std::unique_ptr<FNodeT>> group;
  SpareSeparators spare;
  auto closeGroup = [&] {
    if (group.empty()) return;
    for (auto& byteClass : ByteClasses(std::move(group), skipped)) {
      if (!kept.empty()) kept.push_back(spare.Take());
      for (auto& node : byteClass) kept.push_back(std::move(node));
    }
    group.clear();
  };
  for (std::unique_ptr<FNodeT>& node : slots) {
    if (!node) continue;
    if (node->IsSeparator()) {
      spare.Keep(std::move(node));
      closeGroup();
    } else {
      group.push_back(std::move(node));
    }
  }
  closeGroup();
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
