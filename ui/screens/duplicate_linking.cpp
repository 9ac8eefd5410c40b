// The duplicate list's replacements: the marked files, or the highlighted one, replaced by
// hard links to their kept copy or by its shared blocks, after the questions, with the
// kept-files box and the list after.
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/remove/link_copy.h"
#include "catalog/seams/progress.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/duplicate_list_texts.h"
#include "ui/screens/picture_question.h"
#include "ui/widgets/busy_window.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

using namespace duplicate_list_texts;

constexpr int kNamesListed = 11;  // names in the question before "... and more"
constexpr int32_t kHelpLink = 320;
constexpr int32_t kHelpShare = 321;
constexpr int32_t kHelpMetadata = 322;

int32_t TitleOf(LinkKind kind) {
  return kind == LinkKind::HardLink ? kMsgLinkTitle : kMsgShareTitle;
}
int32_t HelpOf(LinkKind kind) { return kind == LinkKind::HardLink ? kHelpLink : kHelpShare; }

// "Replace 12 files by links to their kept copy?"
std::string QuestionText(LinkKind kind, size_t count) {
  const bool link = kind == LinkKind::HardLink;
  const int32_t rest = count == 1 ? (link ? kMsgLinkFileQuestion : kMsgShareFileQuestion)
                                  : (link ? kMsgLinkFilesQuestion : kMsgShareFilesQuestion);
  return GetMsg(kMsgReplacePrefix) + std::to_string(count) + GetMsg(rest);
}

// A box with lines and OK only.
void ShowNotice(int32_t titleMsg, const std::vector<std::string>& lines, int32_t helpTopic) {
  auto box = TMsgBox::Create(GetMsg(titleMsg), ButtonKind::Ok, ButtonKind::None, ButtonKind::None,
                             helpTopic);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, kMsgHelpButton);
  box->AddLine("", kAlignCenter);
  for (const std::string& line : lines) box->AddLine(line, kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->Process();
}

// The busy window of a replacement: it stands in for the run's own as the window the
// engine ticks, and gives it back when the replacement ends.
class ReplacingBusyWindow {
 public:
  ReplacingBusyWindow() : window_(GetMsg(kMsgReplacingTitle), 10), before_(BusyWindow) {
    BusyWindow = &window_;
  }
  ~ReplacingBusyWindow() { BusyWindow = before_; }
  ReplacingBusyWindow(const ReplacingBusyWindow&) = delete;
  ReplacingBusyWindow& operator=(const ReplacingBusyWindow&) = delete;

 private:
  TBusyWindow window_;
  BusyTicker* before_;
};

// The question for a file whose link would show another owner or mode: No by default;
// in a marked replacement All and None answer for every such file still to come.
class MetadataQuestion {
 public:
  explicit MetadataQuestion(bool marked) : marked_(marked) {}
  bool Allows(const std::string& path) {
    if (standing_ == PictureAnswer::All) return true;
    if (standing_ == PictureAnswer::None) return false;
    const PictureAnswer answer = AskNoYesAllNone(kMsgMetadataTitle, kHelpMetadata,
                                                 {{"", false},
                                                  {GetMsg(kMsgMetadataQuestion), false},
                                                  {"", false},
                                                  {ShortenedName(path, ScreenWidth()), true},
                                                  {"", false},
                                                  {GetMsg(kMsgMetadataReplace), false}},
                                                 kMsgLinkAllMeans, kMsgLinkNoneMeans, marked_);
    if (answer == PictureAnswer::All || answer == PictureAnswer::None) standing_ = answer;
    return answer == PictureAnswer::Yes || answer == PictureAnswer::All;
  }

 private:
  bool marked_;
  PictureAnswer standing_ = PictureAnswer::No;
};

// The question before the replacement: what happens, and the names; Yes is the default.
bool AskReplace(LinkKind kind, const FSortListT& catalogue, const std::vector<int>& items) {
  ListBeep();
  auto box = TMsgBox::Create(GetMsg(TitleOf(kind)), ButtonKind::Yes, ButtonKind::No,
                             ButtonKind::Cancel, HelpOf(kind));
  if (!box) return false;
  box->SetButtonTexts(kMsgOk, kMsgNo, kMsgYes, kMsgCancel, kMsgHelpButton);
  box->AddLine(QuestionText(kind, items.size()), kAlignCenter);
  box->AddLine("", kAlignCenter);
  int listed = 0;
  for (int n : items) {
    if (listed == kNamesListed) {
      box->AddLine(GetMsg(kMsgMoreMarked), kAlignCenter);
      break;
    }
    box->AddLine(ShortenedName(catalogue.GetNthName(n), ScreenWidth()), kAlignCenter);
    ++listed;
  }
  box->AddLine("", kAlignCenter);
  box->Process();
  return box->LastCommand() == cmd::Select;
}

// A file left as it was: logged, and its lines for the kept-files box, the reason with
// its name, then what the system said.
std::vector<std::string> NoteLeftAlone(const std::string& path, const LinkOutcome& outcome) {
  const std::string reason = GetMsg(LinkRefusalMsg(outcome.refused));
  LogLine(reason + path, 1);
  std::vector<std::string> lines{reason + ShortenPath(path, ScreenWidth() - 8 - TextWidth(reason))};
  if (outcome.status != 0) {
    const std::string detail = GetMsg(kMsgLinkFailedDetail) + ErrorText(outcome.status);
    LogLine(detail, 1);
    lines.push_back(TextPrefix(detail, ScreenWidth() - 8));
  }
  return lines;
}

// The progress line, when it is on: the count and the file.
void ShowProgress(LinkKind kind, size_t done, size_t total, const std::string& path) {
  if (Settings.ShowProgress == 0) return;
  if (ProgressLine* line = CurrentProgressLine()) {
    line->Show(GetMsg(kind == LinkKind::HardLink ? kMsgLinkingFile : kMsgSharingFile) +
                   std::to_string(done) + GetMsg(kMsgDeletingOf) + std::to_string(total) + ": " +
                   path,
               ProgressKind::Deleting);
  }
}

}  // namespace

void TDuplicateList::ReplaceFiles(LinkKind kind) {
  if (method_ != kMethodSignature) {
    ListBeep();
    ShowNotice(TitleOf(kind), {GetMsg(kMsgNotCopiesLine1), GetMsg(kMsgNotCopiesLine2)},
               HelpOf(kind));
    return;
  }
  std::vector<int> items;
  for (int n = 1; n <= ItemCount(); ++n)
    if (IsMarked(n)) items.push_back(n);
  if (items.empty()) {
    if (IsProtected(Current()) || catalogue_.Nth(Current() - 1) == nullptr) return;
    items.push_back(Current());
  }
  if (!AskReplace(kind, catalogue_, items)) return;

  std::vector<bool> chosen(static_cast<size_t>(catalogue_.Count()), false);
  for (int n : items) chosen[static_cast<size_t>(n - 1)] = true;
  std::vector<KeptLines> kept;
  MetadataQuestion metadata(items.size() > 1);
  int replaced = 0;
  {
    ReplacingBusyWindow busy;
    for (size_t i = 0; i < items.size(); ++i) {
      const int n = items[i];
      if (TickBusy()) {
        LogLine(GetMsg(kMsgReplacingStopped) + std::to_string(items.size() - i), 1);
        break;
      }
      const FNodeT* node = catalogue_.Nth(n - 1);
      if (node == nullptr) continue;
      ShowProgress(kind, i + 1, items.size(), node->FullName);
      LinkOutcome outcome;
      const int copy = KeptCopyFor(catalogue_, n, chosen);
      if (copy < 0) {
        outcome.refused = LinkRefusal::NoKeptCopy;
      } else if (kind == LinkKind::HardLink && MetadataDiffers(catalogue_, n, copy) &&
                 !metadata.Allows(node->FullName)) {
        continue;  // the user keeps it: it stays listed, as it was
      } else {
        outcome = ReplaceByKeptCopy(catalogue_, n, copy, method_, kind);
      }
      if (!outcome.Done()) {
        kept.push_back(NoteLeftAlone(node->FullName, outcome));
        continue;
      }
      LogLine(GetMsg(kind == LinkKind::HardLink ? kMsgLinkedLog : kMsgSharedLog) + node->FullName +
                  GetMsg(kind == LinkKind::HardLink ? kMsgLinkedTo : kMsgSharedWith) +
                  outcome.keptPath,
              2);
      catalogue_.Nth(n - 1)->DelFlag = true;
      ++replaced;
      PlaceHighlight(n);
    }
  }
  if (replaced == 0) {
    Redraw();
  } else {
    const int last = Current();
    for (int n : items) {
      const FNodeT* node = catalogue_.Nth(n - 1);
      if (node != nullptr && node->DelFlag) catalogue_.DelNode(n - 1);
    }
    AfterRemoval(last);
  }
  ReportKept(kept);
}

}  // namespace ui
