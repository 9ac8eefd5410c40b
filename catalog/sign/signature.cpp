// EnsureSig and GetCRCsForAllMembers: filling in the signatures of catalogued records.
#include "catalog/sign/signature.h"

#include <string>
#include <string_view>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/sign/byte_twins.h"
#include "catalog/sign/file_signing.h"
#include "catalog/sign/signing_pass.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/mounts.h"
#include "platform/paths.h"

namespace {

constexpr int kHelpFailed = 301;
constexpr int kFailedTimeoutSeconds = 15;
// The read error question's answers, in the order of its buttons.
enum ReadErrorAnswer : int { kGoOn = 0, kSkipTree = 1, kSkipAll = 2 };

// A GIF of this name is the placeholder some programs leave behind; it is never signed.
constexpr std::string_view kPlaceholderGif = "GIFIMAGE.GIF";

bool IsPlaceholderGif(const FNodeT& node) {
  const std::string_view name = node.FileNameView();
  if (name.size() != kPlaceholderGif.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (platform::UpperCaseByte(static_cast<uint8_t>(name[i])) !=
        static_cast<uint8_t>(kPlaceholderGif[i])) {
      return false;
    }
  }
  return true;
}

// Whether the path lies inside the folder's tree.
bool IsUnderFolder(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

}  // namespace

bool NeedsReading(const FNodeT& node) {
  if (node.HasCrc || node.HasImageSig) return false;
  // Separators and archive members are not files: there is nothing to open.
  return !node.IsSeparator() && !node.IsArchiveMember();
}

bool SignRecordFile(const FNodeT& node, BusyTicker* progress, const std::atomic<bool>* stop,
                    int32_t& sig) {
  if (node.Kind != kKindGif) return SignFileContents(node.FullName, progress, stop, sig);
  if (IsPlaceholderGif(node)) {
    LastStatus = status::kNone;
    return false;
  }
  return SignGifImage(node.FullName, stop, sig);
}

void ApplySignature(FNodeT& node, int32_t sig) {
  if (node.Kind == kKindGif) {
    node.SetImageSig(sig);
  } else {
    node.SetCrc(sig);
  }
}

void ShowSigning(const FNodeT& node) {
  if (!Settings.ShowProgress) return;
  ProgressLine* line = CurrentProgressLine();
  if (line == nullptr) return;
  line->Show(GetMsg(kMsgReadingFile) + node.FullName + " " + std::to_string(node.CmpSize),
             ProgressKind::Signing);
}

bool ReadErrorMemory::Skips(const FNodeT& node) const {
  for (const std::string& root : skippedFolders_)
    if (IsUnderFolder(node.FullName, root)) return true;
  return !skippedDrives_.empty() && skippedDrives_.count(node.DriveKey(mounts_)) > 0;
}

bool ReadErrorMemory::Asks(const FNodeT& node, int32_t status) const {
  if (status == status::kUserAbort) return true;
  return !skipAll_ && asked_.count(node.FullName) == 0;
}

std::string ReadErrorMemory::FolderRootOf(const std::string& path) const {
  std::string found;
  for (const std::string& root : folderRoots_)
    if (root.size() > found.size() && IsUnderFolder(path, root)) found = root;
  return found;
}

void ReadErrorMemory::SkipDriveOf(const FNodeT& node) {
  if (mounts_.empty()) mounts_ = platform::ReadMounts();
  skippedDrives_.insert(node.DriveKey(mounts_));
}

bool ReadErrorMemory::GoOnAfterFailure(const FNodeT& node, int32_t failure) {
  // A file that could not be read has no signature to be grouped by.
  if (failure != status::kUserAbort) NoteSkipped(node.FullName, failure);
  if (!Asks(node, failure)) return true;
  asked_.insert(node.FullName);
  const std::string root = FolderRootOf(node.FullName);
  ChoiceQuestion question;
  question.title = GetMsg(kMsgReadErrorTitle);
  question.lead = GetMsg(kMsgFileNotRead);
  question.path = node.FullName;
  question.closing = GetMsg(kMsgReadErrorChoices);
  question.answers = {GetMsg(kMsgGoOnButton),
                      GetMsg(root.empty() ? kMsgSkipDriveButton : kMsgSkipTreeButton),
                      GetMsg(kMsgSkipAllButton), GetMsg(kMsgCancel)};
  question.threeWayText = GetMsg(kMsgReadErrorQuestion);
  question.helpTopic = kHelpFailed;
  question.timeoutSeconds = kFailedTimeoutSeconds;
  switch (ChooseAnswer(question)) {
    case kGoOn: return true;
    case kSkipTree:
      // The rest of this tree is skipped: its files are likely unreadable too.
      if (root.empty()) {
        SkipDriveOf(node);
      } else {
        skippedFolders_.push_back(root);
      }
      return true;
    case kSkipAll: skipAll_ = true; return true;
    default: return false;
  }
}

bool EnsureSig(FNodeT& node) {
  if (!NeedsReading(node)) return true;
  ShowSigning(node);
  int32_t sig = kNoSignature;
  // A GIF is read whole only when it is no GIF after all; its reading is not ticked.
  BusyTicker* progress = node.Kind == kKindGif ? nullptr : BusyWindow;
  if (SignRecordFile(node, progress, nullptr, sig)) ApplySignature(node, sig);
  return LastStatus == status::kNone;
}

void SignInOrder(FSortListT& list, ReadErrorMemory& memory) {
  for (int i = 0; i < list.Count(); ++i) {
    FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    if (memory.Skips(*node)) continue;
    if (EnsureSig(*node)) continue;
    if (!memory.GoOnAfterFailure(*node, LastStatus)) return;
  }
}

namespace {

// Whether any record of the list still needs its file read. A catalogue loaded whole
// needs none, and then planning the pass (which looks at each record again) is skipped.
bool AnyNeedsReading(const FSortListT& list) {
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    const FNodeT* node = list.Nth(i);
    if (node != nullptr && NeedsReading(*node)) return true;
  }
  return false;
}

}  // namespace

void GetCRCsForAllMembers(FSortListT& list, ReadErrorMemory& memory) {
  LogLine(GetMsg(kMsgComputingMissingSignatures), 1);
  if (!AnyNeedsReading(list)) return;
  const SigningPlan plan = PlanSigning(list);
  // The byte check that follows wants the files of one size read together: those on
  // storage that does not rotate are read so, a rotating disk in the order of its blocks.
  if (ByteTwins* twins = CurrentByteTwins(); twins != nullptr && plan.SharedLane() >= 0) {
    SignInStep(list, plan, *twins, memory);
  } else if (plan.lanes.size() == 1 && plan.lanes[0].threads <= 1 && !plan.lanes[0].physicalOrder) {
    SignInOrder(list, memory);
  } else {
    SignInParallel(list, plan, memory);
  }
}

void GetCRCsForAllMembers(FSortListT& list) {
  ReadErrorMemory memory;
  GetCRCsForAllMembers(list, memory);
}
