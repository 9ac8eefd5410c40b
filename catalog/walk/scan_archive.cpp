// ListArchive: the archive step of the scan; a ZIP archive and, from its listing, each member.
#include <algorithm>
#include <memory>
#include <system_error>

#include "catalog/archive/archive_listing.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/archives_ahead.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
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

// Hands a listing collected on a worker on as ReadArchiveListing hands its own, with the
// same answer.
bool HandOnListing(const CollectedListing& listed, const MemberSink& onMember,
                   const UnclearSink& onUnclear) {
  if (!listed.runnerMade) {
    LastStatus = listed.status;
    ReportError(GetMsg(kMsgProgramNotStarted), "", true);
    return false;
  }
  for (const ListingItem& item : listed.items) {
    if (item.unclear) {
      onUnclear(item.member.name);
    } else if (!onMember(item.member)) {
      return false;
    }
  }
  return !listed.stopped;
}

}  // namespace

void OfferArchives(TScanRun& run, const Listing& listing, const std::string& directory) {
  if (!run.archivesAhead_) {
    if (run.archivesAheadTried_ || run.threads_ <= 1) return;
    run.archivesAheadTried_ = true;
    try {
      run.archivesAhead_ = std::make_unique<ArchivesAhead>(std::min(run.threads_, kArchiveListers));
    } catch (const std::system_error&) {
      return;  // no thread for it: the walk lists every archive itself
    }
  }
  run.archivesAhead_->Offer(listing, directory, run.masks_);
}

void StopArchivesAhead(TScanRun& run) {
  if (run.archivesAhead_) run.archivesAhead_->StopAll();
}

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
  const auto onMember = [&](const ListedMember& member) {
    // A member is a file like any other: the size range takes it in or leaves it out.
    if (!run.Filters().TakesSize(static_cast<uint64_t>(std::max<int64_t>(member.size, 0))))
      return true;
    const std::string name = prefix + member.name;
    if (Settings.ShowProgress) {
      if (ProgressLine* line = CurrentProgressLine())
        line->Show(foundText + folder + name + " " + std::to_string(member.size),
                   ProgressKind::Member);
    }
    if (CurrentLogLevel() >= kLogEveryFile) LogLine(logText + member.name, kLogEveryFile);
    std::unique_ptr<FNodeT> record = FNodeT::Make(directory, name, member.size, member.stamp,
                                                  readOnly, false, -1, member.packedSize);
    if (!record) return false;   // the run was stopped: the listing is stopped too
    record->SetCrc(member.crc);  // -1 (0xFFFFFFFF) is a true CRC here
    record->Member = true;
    record->Archive = origin;
    run.Catalogue().InsertionSort(std::move(record), run.Merge());
    return true;
  };
  const auto onUnclear = [&](const std::string& shownName) {
    // Never catalogued under a name that is not its own: counted as left out instead.
    NoteSkippedMember(origin->path, shownName, SkipReason::UnclearName);
  };
  if (run.archivesAhead_) {
    CollectedListing listed;
    switch (run.archivesAhead_->Take(origin->path, entry.dev, entry.ino, listed)) {
      case ArchivesAhead::Taken::Listed: return HandOnListing(listed, onMember, onUnclear);
      case ArchivesAhead::Taken::Stopped: return false;
      case ArchivesAhead::Taken::NotAhead: break;
    }
  }
  return ReadArchiveListing(origin->path, onMember, onUnclear);
}
