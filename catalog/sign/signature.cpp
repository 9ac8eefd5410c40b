// EnsureSig and GetCRCsForAllMembers: filling in the signatures of catalogued records.
#include "catalog/sign/signature.h"

#include <string>

#include "catalog/sign/byte_twins.h"
#include "catalog/sign/file_signing.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"
#include "catalog/sign/signing_pass.h"
#include "catalog/seams/skipped_files.h"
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

bool SkippedDrives::Holds(const FNodeT& node) const {
  return !keys_.empty() && keys_.count(node.DriveKey(mounts_)) > 0;
}

void SkippedDrives::Add(const FNodeT& node) {
  if (mounts_.empty()) mounts_ = platform::ReadMounts();
  keys_.insert(node.DriveKey(mounts_));
}

Answer AskAfterFailure(const FNodeT& node, int32_t failure) {
  // A file that could not be read has no signature to be grouped by.
  if (failure != status::kUserAbort) NoteSkipped(node.FullName, failure);
  return AskQuestion(GetMsg(kMsgReadErrorTitle), GetMsg(kMsgReadErrorQuestion), true, kHelpFailed,
                     kFailedTimeoutSeconds);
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

void SignInOrder(FSortListT& list) {
  SkippedDrives skipped;
  for (int i = 0; i < list.Count(); ++i) {
    FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    if (skipped.Holds(*node)) continue;
    if (EnsureSig(*node)) continue;
    switch (AskAfterFailure(*node, LastStatus)) {
      case Answer::Yes:
        break;
      case Answer::No:
        // The rest of this drive is skipped: its files are likely unreadable too.
        skipped.Add(*node);
        break;
      case Answer::Cancel:
        return;
    }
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

void GetCRCsForAllMembers(FSortListT& list) {
  LogLine(GetMsg(kMsgComputingMissingSignatures), 1);
  if (!AnyNeedsReading(list)) return;
  const SigningPlan plan = PlanSigning(list);
  // The byte check that follows wants the files of one size read together; a rotating
  // disk is read in the order of its blocks instead.
  if (ByteTwins* twins = CurrentByteTwins(); twins != nullptr && !plan.physicalOrder) {
    SignInStep(list, plan, *twins);
  } else if (plan.threads <= 1 && !plan.physicalOrder) {
    SignInOrder(list);
  } else {
    SignInParallel(list, plan);
  }
}
