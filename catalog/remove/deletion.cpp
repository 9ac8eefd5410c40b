// Deletion rules: protected-file questions, deleting a file or member.
#include "catalog/remove/deletion.h"

#include <memory>
#include <vector>

#include "catalog/archive/archive_member.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"
#include "catalog/walk/pending_deletion.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/file.h"
#include "platform/file_folder.h"
#include "platform/trash.h"

namespace {

constexpr int kHelpArchiveQuestion = 302;
constexpr int kHelpReadOnlyQuestion = 303;

MemberDeletion installedMemberDeletion = nullptr;
ParkedHook parkedHook = nullptr;
bool deletesToTrash = false;

// The end of a proved deletion: the parked file is unlinked, or moved into the trash
// under its own name, its info file written first. A file the trash cannot take stays
// parked, to be put back, with the outcome saying why.
bool FinishParked(ParkedFile& parked, const std::string& path, DeletionOutcome& outcome) {
  if (!deletesToTrash) return parked.Finish(outcome.status);
  platform::TrashFolder trash;
  int32_t trashStatus = 0;
  const bool moved =
      trash.OpenFor(parked.HolderFd(), path, trashStatus) &&
      trash.Put(
          path,
          [&parked](int filesFd, const std::string& name, int32_t& moveStatus, bool& taken) {
            return parked.MoveTo(filesFd, name, moveStatus, taken);
          },
          trashStatus);
  if (!moved) {
    outcome.kept = KeepReason::NoTrash;
    outcome.keptStatus = trashStatus;
    return false;
  }
  outcome.trashFolder = trash.Location();
  outcome.trashedName = trash.PlacedName();
  return true;
}

// A parked file that stays goes back under its own name. Should even that fail, it stays
// parked for the next search of its folder to put back, and the outcome says where.
void PutBack(ParkedFile& parked, const std::string& path, DeletionOutcome& outcome) {
  if (parked.Unpark(outcome.unparkStatus)) return;
  outcome.hiddenPath = path.substr(0, path.rfind('/') + 1) + parked.PathInFolder();
}

// A check of one kept copy that does not prove the deletion is made again over the whole
// group: another member may still be a surviving copy. A changed file stays changed.
bool AskWholeGroup(KeepReason kept, int copy) {
  return copy != kWholeGroup && kept != KeepReason::None && kept != KeepReason::Changed;
}

ArchiveBitReader archiveBitReader = platform::ReadArchiveBit;

// A protected file is only deleted on an explicit Yes; the default button is No.
bool AllowedByUser(int32_t question, int helpTopic) {
  return AskQuestion(GetMsg(kMsgProtectedTitle), GetMsg(question), false, helpTopic, 0) ==
         Answer::Yes;
}

// The archive attribute as the disk has it now, where the file system keeps one; the
// recorded one elsewhere.
bool ArchiveBitNow(FNodeT& node) {
  if (node.IsArchiveMember()) return node.ArchiveAttr;
  int32_t status = 0;
  switch (archiveBitReader(node.FullName, status)) {
    case platform::ArchiveBit::Set: node.ArchiveAttr = true; break;
    case platform::ArchiveBit::Clear: node.ArchiveAttr = false; break;
    case platform::ArchiveBit::NotKept: break;
  }
  return node.ArchiveAttr;
}

}  // namespace

void SetArchiveBitReader(ArchiveBitReader reader) {
  archiveBitReader = reader != nullptr ? reader : platform::ReadArchiveBit;
}

bool FileIsDeletable(FSortListT& list, int n, bool askArchive, bool askReadOnly) {
  FNodeT* node = list.Nth(n - 1);
  if (node == nullptr) return false;
  if (askArchive && ArchiveBitNow(*node) &&
      !AllowedByUser(kMsgArchiveBitQuestion, kHelpArchiveQuestion)) {
    return false;
  }
  if (askReadOnly && node->ReadOnlyAttr &&
      !AllowedByUser(kMsgReadOnlyQuestion, kHelpReadOnlyQuestion)) {
    return false;
  }
  return true;
}

bool FileIsDeletable(FSortListT& list, int n) {
  return FileIsDeletable(list, n, Settings.AskArchiveBit != 0, Settings.AskReadOnly != 0);
}

void SetMemberDeletion(MemberDeletion deletion) { installedMemberDeletion = deletion; }

int32_t DeleteCatalogued(const FNodeT& node) {
  if (node.IsArchiveMember())
    return installedMemberDeletion != nullptr ? installedMemberDeletion(node)
                                              : DeleteArchiveMember(node);
  // unlink: the file's own mode does not guard its deletion, so nothing is changed first.
  int32_t status = 0;
  platform::RemoveFile(node.FullName, status);
  return status;
}

void SetParkedHook(ParkedHook hook) { parkedHook = hook; }

void SetDeletesToTrash(bool on) { deletesToTrash = on; }
bool DeletesToTrash() { return deletesToTrash; }

DeletionOutcome DeleteDuplicate(FSortListT& list, int n, int method, PictureMatch match, int copy) {
  DeletionOutcome outcome;
  const FNodeT* node = list.Nth(n - 1);
  if (node == nullptr) {
    outcome.kept = KeepReason::Changed;
    return outcome;
  }
  outcome.kept = CheckBeforeDeletion(list, n, method, match, copy);
  if (AskWholeGroup(outcome.kept, copy)) outcome.kept = CheckBeforeDeletion(list, n, method, match);
  if (outcome.kept != KeepReason::None) return outcome;
  if (node->IsArchiveMember()) {
    outcome.status = DeleteCatalogued(*node);
    return outcome;
  }

  platform::UniqueFd folder;
  std::string leaf;
  if (!platform::OpenFolderOf(node->FullName, folder, leaf, outcome.status)) return outcome;
  ParkedFile parked;
  if (!parked.Park(folder.Get(), leaf, outcome.status)) return outcome;
  if (parkedHook != nullptr)
    parkedHook(PathThroughDescriptor(parked.HolderFd(), parked.HiddenName()));

  outcome.kept = CheckAfterParking(list, n, method, parked.HolderFd(), parked.HiddenName(), match,
                                   copy, &outcome.timesStatus);
  if (AskWholeGroup(outcome.kept, copy))
    outcome.kept = CheckAfterParking(list, n, method, parked.HolderFd(), parked.HiddenName(), match,
                                     kWholeGroup, &outcome.timesStatus);
  // Kept, or never unlinked after all: back under its own name.
  if (outcome.kept == KeepReason::None && FinishParked(parked, node->FullName, outcome))
    return outcome;
  PutBack(parked, node->FullName, outcome);
  return outcome;
}

DeletionBatch::DeletionBatch(const FSortListT& list, const std::vector<int>& items)
    : copies_(static_cast<size_t>(list.Count()), kWholeGroup),
      total_(static_cast<int>(items.size())) {
  const int count = list.Count();
  std::vector<bool> doomed(static_cast<size_t>(count), false);
  for (int n : items)
    if (n >= 1 && n <= count) doomed[static_cast<size_t>(n - 1)] = true;
  const auto isMember = [&list](int i) {
    const FNodeT* node = list.Nth(i);
    return node != nullptr && !node->IsSeparator();
  };
  for (int first = 0; first < count;) {
    int end = first;
    while (end < count && isMember(end)) ++end;
    if (end == first) {
      ++first;
      continue;
    }
    int copy = end - 1;
    for (int i = first; i < end; ++i) {
      if (!doomed[static_cast<size_t>(i)]) {
        copy = i;
        break;
      }
    }
    for (int i = first; i < end; ++i) copies_[static_cast<size_t>(i)] = copy;
    first = end;
  }
}

int DeletionBatch::CopyFor(int n) const {
  if (n < 1 || n > static_cast<int>(copies_.size())) return kWholeGroup;
  const int copy = copies_[static_cast<size_t>(n - 1)];
  return copy == n - 1 ? kWholeGroup : copy;
}

bool DeletionBatch::Next(const FSortListT& list, int n) {
  if (TickBusy()) return false;
  ++started_;
  const FNodeT* node = list.Nth(n - 1);
  if (Settings.ShowProgress == 0 || node == nullptr) return true;
  if (ProgressLine* line = CurrentProgressLine()) {
    line->Show(GetMsg(kMsgDeletingFile) + std::to_string(started_) + GetMsg(kMsgDeletingOf) +
                   std::to_string(total_) + ": " + node->FullName,
               ProgressKind::Deleting);
  }
  return true;
}
