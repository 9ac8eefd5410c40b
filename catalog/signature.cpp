// EnsureSig and GetCRCsForAllMembers: filling in the signatures of catalogued records.
#include "catalog/signature.h"

#include <string>
#include <unordered_set>

#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/progress.h"
#include "catalog/questions.h"
#include "catalog/skipped_files.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "msg/status.h"
#include "platform/mounts.h"
#include "platform/paths.h"

namespace {

constexpr uint8_t kSigningAttr = 0x2E;
constexpr int kMsgSigning = 22;
constexpr int kMsgSigningAll = 368;
constexpr int kMsgFailedTitle = 169;
constexpr int kMsgFailedText = 170;
constexpr int kHelpFailed = 301;
constexpr int kFailedTimeoutSeconds = 15;

// A GIF of this name is the placeholder some programs leave behind; it is never signed.
constexpr std::string_view kPlaceholderGif = "GIFIMAGE.GIF";

bool IsPlaceholderGif(const FNodeT& node) {
  const std::string name = node.FileName();
  if (name.size() != kPlaceholderGif.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (platform::UpperCaseByte(static_cast<uint8_t>(name[i])) !=
        static_cast<uint8_t>(kPlaceholderGif[i])) {
      return false;
    }
  }
  return true;
}

void ShowSigning(const FNodeT& node) {
  if (!Settings.ShowProgress) return;
  ProgressLine* line = CurrentProgressLine();
  if (line == nullptr) return;
  line->Show(GetMsg(kMsgSigning) + node.FullName + " " + std::to_string(node.CmpSize),
             kSigningAttr);
}

}  // namespace

bool EnsureSig(FNodeT& node) {
  if (node.HasCrc || node.HasImageSig) return true;
  // Separators and archive members are not files: there is nothing to open.
  if (node.IsSeparator() || node.IsArchiveMember()) return true;

  ShowSigning(node);
  if (node.Kind == kKindGif) {
    if (IsPlaceholderGif(node)) {
      LastStatus = status::kNone;
    } else {
      const int32_t sig = GIFSignature(node.FullName);
      if (LastStatus == status::kNone) node.SetImageSig(sig);
    }
  } else {
    int32_t crc = kNoSignature;
    if (FileSignature(BusyWindow, node.FullName, crc)) node.SetCrc(crc);
  }
  return LastStatus == status::kNone;
}

void GetCRCsForAllMembers(FSortListT& list) {
  LogLine(GetMsg(kMsgSigningAll), 1);
  std::vector<platform::MountEntry> mounts;
  std::unordered_set<std::string> skippedDrives;
  for (int i = 0; i < list.Count(); ++i) {
    FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    if (!skippedDrives.empty() && skippedDrives.count(node->DriveKey(mounts)) > 0) continue;
    if (EnsureSig(*node)) continue;
    // A file that could not be read has no signature to be grouped by.
    if (LastStatus != status::kUserAbort) NoteSkipped(node->FullName, LastStatus);

    switch (AskQuestion(GetMsg(kMsgFailedTitle), GetMsg(kMsgFailedText), true, kHelpFailed,
                        kFailedTimeoutSeconds)) {
      case Answer::Yes:
        break;
      case Answer::No:
        // The rest of this drive is skipped: its files are likely unreadable too.
        if (mounts.empty()) mounts = platform::ReadMounts();
        skippedDrives.insert(node->DriveKey(mounts));
        break;
      case Answer::Cancel:
        return;
    }
  }
}
