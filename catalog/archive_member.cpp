// Archive members on disk: whether an archive still holds a member as listed, a member's
// contents compared with a file, and deleting a member from its archive.
#include "catalog/archive_member.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "catalog/archive_listing.h"
#include "config/settings.h"
#include "exec/redir_exec.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/program_file.h"

namespace {

constexpr int32_t kMsgNoRunner = 186;
constexpr int32_t kMsgDeletingMember = 341;
constexpr int32_t kMsgArchiverCommand = 342;
constexpr int32_t kMsgArchiverLine = 355;
constexpr int32_t kStatusAccessDenied = 5;
constexpr size_t kCompareChunk = 1 << 16;
constexpr int kReadWaitMs = 100;

// A member name as a pattern of Info-ZIP unzip that matches only itself: its wildcard
// characters and a leading '-' (which would start an option) escaped with '\'.
std::string LiteralPattern(const std::string& name) {
  std::string pattern;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || (i == 0 && c == '-'))
      pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

// The archive a member lives in, as it was listed; false for a record that has none.
bool OriginOf(const FNodeT& member, std::string& archive, std::string& name) {
  return member.Member && member.Archive && SplitMemberName(member, archive, name);
}

// Whether the archive's listing shows `name` with the member's size and CRC.
bool ListingShows(const FNodeT& member, const std::string& name) {
  bool seen = false;
  ReadArchiveListing(member.Archive->path, [&](const ListedMember& listed) {
    if (listed.name == name && listed.size == member.DiskSize && member.HasCrc &&
        listed.crc == member.Crc)
      seen = true;
    return true;
  });
  return seen;
}

// Reads exactly `size` bytes of a file, or fewer at its end.
int64_t ReadFull(platform::File& file, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const int64_t n = file.Read(buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

}  // namespace

bool MemberStillListed(const FNodeT& member) {
  std::string archive;
  std::string name;
  if (!OriginOf(member, archive, name)) return false;
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(archive, entry, status) || entry.type != platform::EntryType::Regular ||
      static_cast<int64_t>(entry.size) != member.Archive->size ||
      entry.mtime != member.Archive->mtime)
    return false;
  return ListingShows(member, name);
}

bool MemberContentsEqual(const FNodeT& member, const std::string& path) {
  std::string archive;
  std::string name;
  if (!OriginOf(member, archive, name) || Settings.ArchiverFamily != kFamilyInfoZip) return false;
  const std::optional<std::string> unzip = platform::FindProgram(Settings.UnzipProgram.View());
  if (!unzip) return false;
  platform::File held;
  platform::File file;
  if (!held.Open(archive, platform::OpenMode::ReadData) ||
      !file.Open(path, platform::OpenMode::ReadData) || file.Size() != member.DiskSize)
    return false;
  // The archive is named through its descriptor: unzip takes an archive name as a pattern.
  platform::CapturedProgram program;
  int32_t status = 0;
  if (!program.Start(*unzip, {"-p", tRedirExec::kPassedFdPath, LiteralPattern(name)}, status,
                     held.Fd()))
    return false;
  std::vector<char> streamed(kCompareChunk);
  std::vector<char> onDisk(kCompareChunk);
  int64_t total = 0;
  for (;;) {
    TickBusy();
    const int64_t got = program.ReadSome(streamed.data(), streamed.size(), kReadWaitMs);
    if (got < 0) continue;
    if (got == 0) break;
    const int64_t read = ReadFull(file, onDisk.data(), static_cast<size_t>(got));
    if (read != got || std::memcmp(streamed.data(), onDisk.data(), static_cast<size_t>(got)) != 0)
      return false;  // the destructor stops unzip
    total += got;
  }
  char extra = 0;
  return program.Finish() == 0 && total == member.DiskSize && ReadFull(file, &extra, 1) == 0;
}

int32_t DeleteArchiveMember(const FNodeT& member) {
  std::string archive;
  std::string name;
  if (!SplitMemberName(member, archive, name)) return kStatusAccessDenied;
  std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) {
    ReportError(GetMsg(kMsgNoRunner), "", true);
    return kStatusAccessDenied;
  }
  if (BusyWindow != nullptr) {
    BusyWindow->SetTitle(GetMsg(kMsgDeletingMember));
    TickBusy();
  }
  std::vector<std::string> args = SplitAtBlanks(Settings.DeleteOptions.View());
  if (Settings.ArchiverFamily == kFamilyInfoZip) {
    // Info-ZIP zip takes member names as patterns unless told otherwise; "--" keeps a name
    // that begins with '-' from being read as an option.
    args.push_back("-nw");
    args.push_back(archive);
    args.push_back("--");
  } else {
    args.push_back(archive);
  }
  args.push_back(name);
  std::string tail;
  for (const std::string& arg : args) tail += (tail.empty() ? "" : " ") + arg;
  LogLine(GetMsg(kMsgArchiverCommand) + Settings.ZipProgram.Str() + " " + tail, 1);

  const bool started = runner->Execute(Settings.ZipProgram.Str(), args);
  while (!runner->Terminated()) LogLine(GetMsg(kMsgArchiverLine) + NextLine(*runner), 1);
  if (BusyWindow != nullptr) BusyWindow->Hide();
  // The archiver's word alone is not trusted: the member must be gone from the listing.
  if (!started || runner->ReturnCode() != 0) return kStatusAccessDenied;
  bool stillThere = false;
  ReadArchiveListing(archive, [&](const ListedMember& listed) {
    stillThere = stillThere || listed.name == name;
    return true;
  });
  return stillThere ? kStatusAccessDenied : 0;
}
