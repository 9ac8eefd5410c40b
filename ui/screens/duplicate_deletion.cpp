// The duplicate list's deletions: the questions, the deletion of the highlighted file or
// of the marked ones under a busy window, the kept-files box, the summary, the list after
// records left it, and Undo.
#include <algorithm>

#include "catalog/group/grouping.h"
#include "catalog/remove/deletion.h"
#include "catalog/remove/deletion_check.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "platform/clock.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/duplicate_list_texts.h"
#include "ui/widgets/busy_window.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

using namespace duplicate_list_texts;

constexpr int kNamesListed = 11;  // names in the marked-deletion box before text 175

// The question box of both deletions: Yes (the default), No and Cancel.
std::unique_ptr<TMsgBox> DeletionBox(const std::string& title) {
  auto box = TMsgBox::Create(title, ButtonKind::Yes, ButtonKind::No, ButtonKind::Cancel, 0);
  if (box) box->SetButtonTexts(kMsgOk, kMsgNo, kMsgYes, kMsgCancel, kMsgHelpButton);
  return box;
}

// A line of the kept-files box: a label, then a path shortened to what the box can show.
std::string BoxLine(int32_t labelMsg, const std::string& path) {
  const std::string label = GetMsg(labelMsg);
  return label + ShortenPath(path, ScreenWidth() - 8 - TextWidth(label));
}

// What went wrong on a file's way besides its keeping, each as a label and its text: what
// the trash answered, times the check left moved, a hidden name the file stays under.
struct Detail {
  int32_t labelMsg;
  std::string text;
  bool path;  // the text is a path, shortened in the middle where it does not fit
};
std::vector<Detail> OutcomeDetails(const DeletionOutcome& outcome) {
  std::vector<Detail> details;
  if (outcome.keptStatus != 0)
    details.push_back({kMsgTrashRefused, ErrorText(outcome.keptStatus), false});
  if (outcome.timesStatus != 0)
    details.push_back({kMsgTimesLeftMoved, ErrorText(outcome.timesStatus), false});
  if (outcome.unparkStatus != 0) {
    details.push_back({kMsgNotPutBack, ErrorText(outcome.unparkStatus), false});
    details.push_back({kMsgHiddenName, outcome.hiddenPath, true});
  }
  return details;
}

// A detail as the log has it: one line, whole.
void LogDetails(const DeletionOutcome& outcome) {
  for (const Detail& detail : OutcomeDetails(outcome))
    LogLine(GetMsg(detail.labelMsg) + detail.text, 1);
}

// A file that stays on disk, with what went wrong on its way: logged, and added to the
// kept-files box under a line of the reason and its name. In the box a status text that
// does not fit beside its label goes on the line below it.
void NoteKeptFile(int32_t reasonMsg, const std::string& path, const DeletionOutcome& outcome,
                  std::vector<std::vector<std::string>>& kept) {
  LogLine(GetMsg(reasonMsg) + path, 1);
  LogDetails(outcome);
  // The box keeps the file name whole, which tells the files apart.
  std::vector<std::string> lines{BoxLine(reasonMsg, path)};
  const int room = ScreenWidth() - 8;
  for (const Detail& detail : OutcomeDetails(outcome)) {
    const std::string label = GetMsg(detail.labelMsg);
    if (detail.path) {
      lines.push_back(BoxLine(detail.labelMsg, detail.text));
    } else if (TextWidth(label) + TextWidth(detail.text) <= room) {
      lines.push_back(label + detail.text);
    } else {
      lines.push_back(label);
      lines.push_back(TextPrefix(std::string(6, ' ') + detail.text, room));
    }
  }
  kept.push_back(std::move(lines));
}

// The busy window of a marked deletion: shown after the usual delay, it stands in for the
// run's own as the window the engine ticks, and gives it back when the deletion ends.
class DeletionBusyWindow {
 public:
  DeletionBusyWindow() : window_(GetMsg(kMsgDeletingTitle), 10), before_(BusyWindow) {
    BusyWindow = &window_;
  }
  ~DeletionBusyWindow() { BusyWindow = before_; }
  DeletionBusyWindow(const DeletionBusyWindow&) = delete;
  DeletionBusyWindow& operator=(const DeletionBusyWindow&) = delete;
  bool Shown() const { return window_.Shown(); }

 private:
  TBusyWindow window_;
  BusyTicker* before_;
};

// Keeps the progress row (H - 3) as it was before a marked deletion wrote on it.
class ProgressRowKept {
 public:
  ProgressRowKept()
      : saved_(Canvas().Save(Rect{1, ScreenHeight() - 3, ScreenWidth(), ScreenHeight() - 3})) {}
  ~ProgressRowKept() {
    Canvas().Restore(saved_);
    FlushScreen();
  }
  ProgressRowKept(const ProgressRowKept&) = delete;
  ProgressRowKept& operator=(const ProgressRowKept&) = delete;

 private:
  SavedArea saved_;
};

}  // namespace

TDuplicateList::ItemOutcome TDuplicateList::DeleteItem(int n, std::vector<KeptLines>& kept,
                                                       PictureQuestion& pictures, int copy) {
  if (!FileIsDeletable(catalogue_, n)) return ItemOutcome::NotDeleted;
  FNodeT* node = catalogue_.Nth(n - 1);
  if (node == nullptr) return ItemOutcome::NotDeleted;
  const DeletionOutcome outcome = pictures.Delete(catalogue_, n, method_, copy);
  if (outcome.status != 0) {
    tally_.Keep(kMsgDeleteFailed);
    ReportError(GetMsg(kMsgDeleteFailed), ErrorText(outcome.status), false);
    // Not even put back under its own name: the box says where it is.
    if (outcome.unparkStatus != 0) NoteKeptFile(kMsgLeftHidden, node->FullName, outcome, kept);
    return ItemOutcome::NotDeleted;
  }
  // The user kept the picture, as a file refused by a question.
  if (outcome.kept == KeepReason::OnlyColours) {
    tally_.Keep(KeepReasonMsg(outcome.kept));
    if (outcome.timesStatus != 0 || outcome.unparkStatus != 0)
      NoteKeptFile(KeepReasonMsg(outcome.kept), node->FullName, outcome, kept);
    return ItemOutcome::NotDeleted;
  }
  if (outcome.kept != KeepReason::None) {
    tally_.Keep(KeepReasonMsg(outcome.kept));
    if (outcome.kept == KeepReason::NoTrash) tally_.noTrash = true;
    NoteKeptFile(KeepReasonMsg(outcome.kept), node->FullName, outcome, kept);
    return ItemOutcome::KeptByCheck;
  }
  const bool trashed = !outcome.trashedName.empty();
  ++(trashed ? tally_.trashed : tally_.deleted);
  tally_.freed += FreedBytes(*node);
  recorder_.Note(catalogue_, n, outcome);
  LogLine(GetMsg(trashed ? kMsgTrashed : kMsgFileDeleted), 1);
  LogLine(node->FullName, 2);
  // A file in the trash keeps the time the check could not put back.
  LogDetails(outcome);
  return ItemOutcome::Deleted;
}

void TDuplicateList::ReportKept(const std::vector<KeptLines>& kept) {
  if (kept.empty()) return;
  auto box =
      TMsgBox::Create(GetMsg(kMsgFilesKept), ButtonKind::Ok, ButtonKind::None, ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, -1);
  box->AddLine("", kAlignCenter);
  // The deletion's summary first: what went, what it freed, how many stay.
  std::string summary = summary_;
  while (!summary.empty() && summary.front() == ' ') summary.erase(0, 1);
  while (!summary.empty() && summary.back() == ' ') summary.pop_back();
  if (!summary.empty()) {
    box->AddLine(summary, kAlignCenter);
    box->AddLine("", kAlignCenter);
  }
  // Each file whole, with its reasons, while the lines fit.
  size_t listed = 0;
  for (const KeptLines& file : kept) {
    if (listed + file.size() > static_cast<size_t>(kNamesListed)) {
      box->AddLine(GetMsg(kMsgMoreMarked), kAlignLeft);
      break;
    }
    for (const std::string& line : file) box->AddLine(line, kAlignLeft);
    listed += file.size();
  }
  box->AddLine("", kAlignCenter);
  // The trash could not take a file: how to delete such files for good instead.
  if (tally_.noTrash) {
    box->AddLine(GetMsg(kMsgForGoodSetting), kAlignLeft);
    box->AddLine(GetMsg(kMsgForGoodSwitch), kAlignLeft);
    box->AddLine("", kAlignCenter);
  }
  box->Process();
}

void TDuplicateList::RecountItems() {
  // The marks go first, while the records they count are where they were.
  ClearSelection();
  ChangeItemCount(catalogue_.Count());
}

void TDuplicateList::AfterRemoval(int p) {
  const std::vector<int> moved = TidyGroups(catalogue_);
  RecountItems();
  // The first record at or after p that is still listed takes the highlight.
  int target = ItemCount() + 1;
  for (size_t old = static_cast<size_t>(std::max(1, p) - 1); old < moved.size(); ++old) {
    if (moved[old] >= 0) {
      target = moved[old] + 1;
      break;
    }
  }
  UpdateCounts();
  PlaceHighlight(target);
  Redraw();
}

bool TDuplicateList::AfterRemovalInGroup(int n, int64_t bytes) {
  const int slot = n - 1;
  if (!tidy_ || catalogue_.Nth(slot) != nullptr) return false;
  // The group: the records up to the separators (or ends of the list) on either side.
  const int count = catalogue_.Count();
  const auto isFile = [this](int i) {
    const FNodeT* node = catalogue_.Nth(i);
    return node != nullptr && !node->IsSeparator();
  };
  int begin = slot;
  int end = slot + 1;
  while (begin > 0 && isFile(begin - 1)) --begin;
  while (end < count && isFile(end)) ++end;
  int64_t largest = 0;
  for (int i = begin; i < end; ++i) {
    if (i != slot) largest = std::max(largest, FreedBytes(*catalogue_.Nth(i)));
  }
  const int left = end - begin - 1;
  int target = n;  // the first file at or after the deleted one that stays listed
  if (left >= 2) {
    catalogue_.RemoveSlots(slot, slot + 1);
    // The group's surplus was all but its largest file, the deleted one included.
    surplusBytes_ -= bytes + largest - std::max(largest, bytes);
  } else if (left == 1) {
    // The last file leaves with its group, and one separator beside the group with them.
    if (end < count) {
      catalogue_.RemoveSlots(begin, end + 1);
    } else if (begin > 0) {
      catalogue_.RemoveSlots(begin - 1, end);
    } else {
      return false;  // the list's only group: the list empties
    }
    target = begin + 1;
    surplusBytes_ -= std::min(bytes, largest);
  } else {
    return false;
  }
  catalogue_.SetTotalDupes(--tidyDupes_);
  RecountItems();
  ShowCounts();
  PlaceHighlight(target);
  Redraw();
  return true;
}

void TDuplicateList::DeleteHighlighted() {
  const int n = Current();
  const FNodeT* node = catalogue_.Nth(n - 1);
  if (node == nullptr || IsProtected(n)) return;
  ListBeep();
  const bool toTrash = DeletesToTrash() && !node->IsArchiveMember();
  auto box = DeletionBox(QuestionTitle(toTrash));
  if (!box) return;
  box->AddLine(QuestionText(1, FreedBytes(*node), toTrash), kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->AddLine(ShortenedName(node->FullName, ScreenWidth()),
               kAlignLeft);  // paths read from the left
  box->AddLine("", kAlignCenter);
  box->Process();
  const bool yes = box->LastCommand() == cmd::Select;
  box.reset();
  if (!yes) return;
  std::vector<KeptLines> kept;
  PictureQuestion pictures(false);
  tally_ = Tally{};
  const bool deleted = DeleteItem(n, kept, pictures) == ItemOutcome::Deleted;
  FinishDeletion();
  if (deleted) {
    const int64_t bytes = FreedBytes(*catalogue_.Nth(n - 1));
    catalogue_.DelNode(n - 1);
    if (!AfterRemovalInGroup(n, bytes)) AfterRemoval(n);
  } else {
    Redraw();
  }
  ReportKept(kept);
}

void TDuplicateList::DeleteMarked() {
  ListBeep();
  bool toTrash = DeletesToTrash();
  for (int n = 1; toTrash && n <= ItemCount(); ++n)
    if (IsMarked(n) && catalogue_.Nth(n - 1)->IsArchiveMember()) toTrash = false;
  auto box = DeletionBox(QuestionTitle(toTrash));
  if (!box) return;
  box->AddLine(QuestionText(MarkedCount(), MarkedBytes(), toTrash), kAlignCenter);
  box->AddLine("", kAlignCenter);
  int listed = 0;
  for (int n = 1; n <= ItemCount(); ++n) {
    if (!IsMarked(n)) continue;
    if (listed == kNamesListed) {
      box->AddLine(GetMsg(kMsgMoreMarked), kAlignLeft);
      break;
    }
    // The paths stand one under the other from the left, where they are read.
    box->AddLine(ShortenedName(catalogue_.GetNthName(n), ScreenWidth()), kAlignLeft);
    ++listed;
  }
  box->AddLine("", kAlignCenter);
  box->Process();
  const bool yes = box->LastCommand() == cmd::Select;
  if (!yes) return;
  box->Erase();

  std::vector<KeptLines> kept;
  std::vector<bool> stays(static_cast<size_t>(ItemCount()) + 1, false);
  tally_ = Tally{};
  DeleteMarkedFiles(kept, stays);
  FinishDeletion();
  const int last = Current();
  for (int n = 1; n <= ItemCount(); ++n) {
    if (IsMarked(n) && !stays[static_cast<size_t>(n)]) catalogue_.Nth(n - 1)->DelFlag = true;
  }
  // The records go from their slots first, so the highlight's place is still known when
  // the groups are tidied.
  for (int n = 1; n <= ItemCount(); ++n) {
    const FNodeT* node = catalogue_.Nth(n - 1);
    if (node != nullptr && node->DelFlag) catalogue_.DelNode(n - 1);
  }
  AfterRemoval(last);
  box.reset();
  ReportKept(kept);
}

void TDuplicateList::DeleteMarkedFiles(std::vector<KeptLines>& kept, std::vector<bool>& stays) {
  std::vector<int> items;
  for (int n = 1; n <= ItemCount(); ++n)
    if (IsMarked(n)) items.push_back(n);
  DeletionBatch batch(catalogue_, items);
  ProgressRowKept progressRow;
  DeletionBusyWindow busy;
  // The list follows the work, its lines drawn anew at most every tenth of a second so
  // that a deletion of thousands of files is not held up by the screen, until the busy
  // window stands over it. Its frame waits for the end: the progress line lies over its
  // lower edge meanwhile.
  constexpr int64_t kRedrawMs = 100;
  int64_t drawnAt = platform::MonotonicMs();
  PictureQuestion pictures(true);
  for (size_t i = 0; i < items.size(); ++i) {
    const int n = items[i];
    if (!batch.Next(catalogue_, n)) {
      // Stopped: the files not reached are left as they are, on disk and in the list.
      for (size_t rest = i; rest < items.size(); ++rest)
        stays[static_cast<size_t>(items[rest])] = true;
      LogLine(GetMsg(kMsgDeletionStopped) + std::to_string(items.size() - i), 1);
      break;
    }
    // A file deleted here no longer counts as a surviving copy for the ones after it.
    const ItemOutcome outcome = DeleteItem(n, kept, pictures, batch.CopyFor(n));
    if (outcome == ItemOutcome::Deleted) catalogue_.Nth(n - 1)->DelFlag = true;
    // A file the check kept is still a duplicate on disk: it stays listed. One that was
    // refused or could not be deleted leaves the list with the rest.
    stays[static_cast<size_t>(n)] = outcome == ItemOutcome::KeptByCheck;
    PlaceHighlight(n);
    if (!busy.Shown() && platform::MonotonicMs() - drawnAt >= kRedrawMs) {
      DrawContents();
      FlushScreen();
      drawnAt = platform::MonotonicMs();
    }
  }
}

void TDuplicateList::Tally::Keep(int32_t reasonMsg) {
  for (auto& [reason, files] : kept) {
    if (reason == reasonMsg) {
      ++files;
      return;
    }
  }
  kept.emplace_back(reasonMsg, 1);
}

int TDuplicateList::Tally::Kept() const {
  int files = 0;
  for (const auto& [reason, count] : kept) files += count;
  return files;
}

std::string TDuplicateList::QuestionTitle(bool toTrash) {
  return GetMsg(toTrash ? kMsgMoveToTrashTitle : kMsgDeletePermanentlyTitle);
}

std::string TDuplicateList::QuestionText(int files, int64_t bytes, bool toTrash) {
  // "Move 12 files (3.4 MB) to the trash?", "Delete this file (512 bytes) permanently?"
  std::string size = BytesText(bytes, true);
  while (!size.empty() && size.back() == ' ') size.pop_back();
  const bool trash = toTrash;
  const std::string what =
      files == 1 ? GetMsg(kMsgQuestionThisFile) : std::to_string(files) + GetMsg(kMsgQuestionFiles);
  return GetMsg(trash ? kMsgQuestionMove : kMsgQuestionDelete) + what + " (" + size + ")" +
         GetMsg(trash ? kMsgQuestionToTrash : kMsgQuestionPermanently);
}

namespace {

// "3 files", "1 file"
std::string FilesText(int files) {
  return std::to_string(files) + GetMsg(files == 1 ? kMsgSummaryFile : kMsgSummaryFiles);
}

}  // namespace

void TDuplicateList::FinishDeletion() {
  history_.Add(recorder_.Finish(catalogue_));
  // " 3 files moved to the trash, 1.2 MB freed, 1 kept "
  std::string text;
  if (tally_.trashed > 0) text = FilesText(tally_.trashed) + GetMsg(kMsgSummaryTrashed);
  if (tally_.deleted > 0) text += FilesText(tally_.deleted) + GetMsg(kMsgSummaryDeleted);
  if (text.empty())
    text = FilesText(0) + GetMsg(DeletesToTrash() ? kMsgSummaryTrashed : kMsgSummaryDeleted);
  std::string freed = BytesText(tally_.freed, true);
  while (!freed.empty() && freed.back() == ' ') freed.pop_back();
  text += freed + GetMsg(kMsgSummaryFreed);
  if (tally_.Kept() > 0) text += ", " + std::to_string(tally_.Kept()) + GetMsg(kMsgSummaryKept);
  summary_ = " " + text + " ";
  LogLine(text, 1);
}

void TDuplicateList::UndoLastDeletion() {
  ListBeep();
  const int current = Current();
  const UndoReport report = history_.UndoLast(catalogue_);
  std::vector<std::string> lines;
  switch (report.kind) {
    case UndoReport::Kind::Nothing: lines.push_back(GetMsg(kMsgNothingToUndo)); break;
    case UndoReport::Kind::Permanent:
      lines.push_back(GetMsg(kMsgUndoPermanent));
      if (report.earlier) lines.push_back(GetMsg(kMsgUndoEarlier));
      break;
    case UndoReport::Kind::Restored: {
      if (report.restored > 0) {
        RecountItems();
        UpdateCounts();
        PlaceHighlight(current);
      }
      summary_ = " " + FilesText(report.restored) + GetMsg(kMsgSummaryRestored) + " ";
      Redraw();
      // Each file left in the trash, named, with where it lies, while the lines fit.
      size_t listed = 0;
      bool cut = false;
      for (const LeftInTrash& file : report.left) {
        const int32_t label = file.nameTaken ? kMsgRestoreTaken : kMsgRestoreNotDone;
        LogLine(GetMsg(label) + file.path, 1);
        const size_t needs = file.nameTaken ? 2 : 3;
        if (cut || listed + needs > static_cast<size_t>(kNamesListed)) {
          cut = true;
          continue;
        }
        lines.push_back(BoxLine(label, file.path));
        if (!file.nameTaken)
          lines.push_back("   " + TextPrefix(ErrorText(file.status), ScreenWidth() - 11));
        lines.push_back(BoxLine(kMsgTrashedAs, file.trashPath));
        listed += needs;
      }
      if (cut) lines.push_back(GetMsg(kMsgMoreMarked));
      if (report.permanent > 0) lines.push_back(GetMsg(kMsgUndoPermanent));
      break;
    }
  }
  if (lines.empty()) return;
  auto box =
      TMsgBox::Create(GetMsg(kMsgUndoTitle), ButtonKind::Ok, ButtonKind::None, ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, -1);
  box->AddLine("", kAlignCenter);
  for (const std::string& line : lines) box->AddLine(line, kAlignLeft);
  box->AddLine("", kAlignCenter);
  box->Process();
}

}  // namespace ui
