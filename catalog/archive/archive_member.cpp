// Archive members on disk: whether an archive still holds a member as listed, a member's
// contents compared with a file, and deleting a member from its archive.
#include "catalog/archive/archive_member.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "catalog/archive/archive_keeper.h"
#include "catalog/archive/archive_listing.h"
#include "catalog/compare/byte_compare.h"
#include "config/settings.h"
#include "exec/redir_exec.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/file_folder.h"
#include "platform/process.h"
#include "platform/program_file.h"

namespace {

constexpr int32_t kStatusAccessDenied = 5;
constexpr int kReadWaitMs = 100;

// The archive a member lives in, as it was listed; false for a record that has none.
bool OriginOf(const FNodeT& member, std::string& archive, std::string& name) {
  return member.Member && member.Archive && SplitMemberName(member, archive, name);
}

// A member line reduced to what the deletion must leave as it was.
using EntryKey = std::tuple<std::string, int64_t, int32_t>;

std::vector<EntryKey> KeysOf(const std::vector<ListedMember>& entries, const std::string& without,
                             bool& found) {
  std::vector<EntryKey> keys;
  for (const ListedMember& entry : entries) {
    if (entry.name == without) {
      found = true;
      continue;
    }
    keys.emplace_back(entry.name, entry.size, entry.crc);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// After the deletion: the listing holds every other member of the old one, each with its
// size and CRC, and nothing else; the named member was there and is gone.
bool OnlyMemberGone(const ArchiveEntries& before, const ArchiveEntries& after,
                    const std::string& name) {
  if (!before.listed || !after.listed) return false;
  bool wasThere = false;
  bool stillThere = false;
  const std::vector<EntryKey> expected = KeysOf(before.entries, name, wasThere);
  const std::vector<EntryKey> left = KeysOf(after.entries, name, stillThere);
  return wasThere && !stillThere && left == expected;
}

// The listing of the file now at `archive`.
ArchiveEntries ListedNow(const std::string& archive) {
  platform::File file;
  if (!file.Open(archive, platform::OpenMode::ReadData)) return {};
  return ReadArchiveEntries(file.Fd());
}

// What the unarchiver streams, gathered into whole pieces for the comparison.
class StreamedBytes final : public ByteSource {
 public:
  explicit StreamedBytes(platform::CapturedProgram& program) : program_(program) {}
  int64_t Fill(unsigned char* into, size_t size) override {
    size_t got = 0;
    while (got < size && !ended_) {
      TickBusy();
      const int64_t n =
          program_.ReadSome(reinterpret_cast<char*>(into) + got, size - got, kReadWaitMs);
      if (n < 0) continue;  // nothing came yet
      if (n == 0) ended_ = true;
      got += static_cast<size_t>(n);
    }
    total_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
  }
  // The bytes streamed so far.
  int64_t Total() const { return total_; }

 private:
  platform::CapturedProgram& program_;
  bool ended_ = false;
  int64_t total_ = 0;
};

}  // namespace

const ArchiveEntries& ArchiveListings::Of(const std::string& archivePath) {
  const auto known = read_.find(archivePath);
  if (known != read_.end()) return known->second;
  ArchiveEntries listing;
  platform::File archive;
  // unzip takes an archive name as a pattern: it is named through a descriptor.
  if (archive.Open(archivePath, platform::OpenMode::ReadData))
    listing = ReadArchiveEntries(archive.Fd());
  return read_.emplace(archivePath, std::move(listing)).first->second;
}

bool MemberStillListed(const FNodeT& member, ArchiveListings& listings) {
  std::string archive;
  std::string name;
  if (!OriginOf(member, archive, name)) return false;
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(archive, entry, status) || entry.type != platform::EntryType::Regular ||
      static_cast<int64_t>(entry.size) != member.Archive->size ||
      entry.mtime != member.Archive->mtime)
    return false;
  for (const ListedMember& listed : listings.Of(member.Archive->path).entries)
    if (listed.name == name && listed.size == member.DiskSize && member.HasCrc &&
        listed.crc == member.Crc)
      return true;
  return false;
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
  if (!program.Start(*unzip, {"-p", tRedirExec::kPassedFdPath, UnzipLiteralPattern(name)}, status,
                     held.Fd()))
    return false;
  StreamedBytes streamed(program);
  FileBytes onDisk(file);
  // A difference ends the comparison there: the destructor stops unzip.
  return CompareBytes(streamed, onDisk, member.DiskSize) == ByteComparison::Same &&
         program.Finish() == 0 && streamed.Total() == member.DiskSize;
}

int32_t DeleteArchiveMember(const FNodeT& member) {
  std::string archive;
  std::string name;
  if (!SplitMemberName(member, archive, name)) return kStatusAccessDenied;
  std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) {
    ReportError(GetMsg(kMsgProgramNotStarted), "", true);
    return kStatusAccessDenied;
  }
  // The archive as it is now stays at hand until the archiver's work has proved itself.
  platform::UniqueFd folder;
  std::string leaf;
  int32_t status = 0;
  ArchiveKeeper keeper;
  if (!platform::OpenFolderOf(archive, folder, leaf, status) ||
      !keeper.Keep(folder.Get(), leaf, status))
    return kStatusAccessDenied;
  const platform::UniqueFd kept(keeper.OpenKept());
  const ArchiveEntries before = kept.Valid() ? ReadArchiveEntries(kept.Get()) : ArchiveEntries{};
  if (!before.listed) return kStatusAccessDenied;

  if (BusyWindow != nullptr) {
    BusyWindow->SetTitle(GetMsg(kMsgDeletingMember));
    TickBusy();
  }
  std::vector<std::string> args = SplitAtBlanks(Settings.DeleteOptions.View());
  args.push_back(archive);
  if (Settings.ArchiverFamily == kFamilyInfoZip) {
    // Info-ZIP zip takes member names as patterns (its -nw still lets '?' match any
    // character): the name goes with each wildcard escaped, which zip takes literally;
    // "--" keeps a name that begins with '-' from being read as an option.
    args.push_back("--");
    args.push_back(UnzipLiteralPattern(name));
  } else {
    args.push_back(name);
  }
  std::string tail;
  for (const std::string& arg : args) tail += (tail.empty() ? "" : " ") + arg;
  LogLine(GetMsg(kMsgArchiverCommand) + Settings.ZipProgram.Str() + " " + tail, 1);

  const bool started = runner->Execute(Settings.ZipProgram.Str(), args);
  while (!runner->Terminated()) LogLine(GetMsg(kMsgArchiverLine) + NextLine(*runner), 1);
  if (BusyWindow != nullptr) BusyWindow->Hide();
  // The archiver's word alone is not trusted: only the member may be gone from the listing.
  if (started && runner->ReturnCode() == 0 && OnlyMemberGone(before, ListedNow(archive), name))
    return 0;
  if (!keeper.PutBack(status)) {
    LogLine(GetMsg(kMsgArchiveNotPutBack) + archive + " " + keeper.HiddenName(), 1);
    return kStatusAccessDenied;
  }
  if (started && runner->ReturnCode() == 0) LogLine(GetMsg(kMsgArchivePutBack) + archive, 1);
  return kStatusAccessDenied;
}
