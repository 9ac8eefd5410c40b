// ListArchive: the archive step of the scan; a ZIP archive and, from its listing, each member.
#include <algorithm>
#include <memory>

#include "catalog/archive/archive_listing.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/progress.h"
#include "catalog/walk/scan.h"
#include "catalog/seams/skipped_files.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/paths.h"

namespace {

constexpr int kLogEveryFile = 3;

// Notes a member skipped for `reason` in the run's tally (if any), named as the archive's
// path, the member mark and the name the listing shows.
void NoteSkippedMember(std::string_view archive, std::string_view shownName, SkipReason reason) {
  SkippedFiles* skipped = CurrentSkippedFiles();
  if (skipped == nullptr) return;
  std::string path(archive);
  path += kMemberMark;
  path += shownName;
  skipped->Add(path, reason, archive.size());
}

}  // namespace

bool ListArchive(TScanRun& run, const platform::DirEntry& entry, const std::string& directory) {
  // The archive file itself always gets its record.
  std::unique_ptr<FNodeT> node = FNodeT::FromEntry(directory, entry, -1, 0);
  if (!node) return false;
  const bool readOnly = node->ReadOnlyAttr;
  const ArchiveRef origin =
      ArchiveRef::Make({node->FullName, static_cast<int64_t>(entry.size), entry.mtime});
  run.Catalogue().InsertionSort(std::move(node), run.Merge());

  const std::string folder = platform::AddTrailingSeparator(directory);
  const std::string prefix = entry.name + std::string(kMemberMark);
  const std::string foundText = GetMsg(kMsgScanning);
  const std::string logText = GetMsg(kMsgArchiveMemberLog);
  return ReadArchiveListing(origin->path, [&](const ListedMember& member) {
    // A member is a file like any other: the size range takes it in or leaves it out.
    if (!run.Filters().TakesSize(static_cast<uint64_t>(std::max<int64_t>(member.size, 0)))) return true;
    const std::string name = prefix + member.name;
    if (Settings.ShowProgress) {
      if (ProgressLine* line = CurrentProgressLine())
        line->Show(foundText + folder + name + " " + std::to_string(member.size),
                   ProgressKind::Member);
    }
    if (CurrentLogLevel() >= kLogEveryFile) LogLine(logText + member.name, kLogEveryFile);
    std::unique_ptr<FNodeT> record = FNodeT::Make(directory, name, member.size, member.stamp,
                                                  readOnly, false, -1, member.packedSize);
    if (!record) return false;  // the run was stopped: the listing is stopped too
    record->SetCrc(member.crc);  // -1 (0xFFFFFFFF) is a true CRC here
    record->Member = true;
    record->Archive = origin;
    run.Catalogue().InsertionSort(std::move(record), run.Merge());
    return true;
  }, [&](const std::string& shownName) {
    // Never catalogued under a name that is not its own: counted as left out instead.
    NoteSkippedMember(origin->path, shownName, SkipReason::UnclearName);
  });
}
