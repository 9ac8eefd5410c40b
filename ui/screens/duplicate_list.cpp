// The duplicate list: drawing, the pick-list commands, deletion, information and viewing.
#include "ui/screens/duplicate_list.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "catalog/deletion.h"
#include "catalog/deletion_check.h"
#include "catalog/grouping.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "exec/redir_exec.h"
#include "msg/activity_log.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "msg/time/time_text.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "ui/term/display.h"
#include "ui/screens/rule_menu.h"
#include "ui/term/keys.h"
#include "ui/widgets/busy_window.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

constexpr uint8_t kCheckMark = 251;
constexpr uint8_t kBarChar = 176;
constexpr uint8_t kSliderChar = 178;
constexpr int kNamesListed = 11;  // names in the marked-deletion box before text 175

constexpr int32_t kMsgHelpLabel = 5;
constexpr int32_t kMsgNoDuplicates = 16;
constexpr int32_t kMsgHeader = 11;
constexpr int32_t kMsgFooter = 12;
constexpr int32_t kMsgSurplus = 13;
constexpr int32_t kMsgYes = 14;
constexpr int32_t kMsgNo = 15;
constexpr int32_t kMsgCancel = 2;
constexpr int32_t kMsgOk = 1;
constexpr int32_t kMsgDeleteTitle = 17;
constexpr int32_t kMsgDeleteQuestion = 18;
constexpr int32_t kMsgDeleteFailed = 19;
constexpr int32_t kMsgDeleted = 69;
constexpr int32_t kMsgInfoTitle = 70;
constexpr int32_t kMsgInfoSize = 71;
constexpr int32_t kMsgInfoStamp = 72;
constexpr int32_t kMsgInfoSignature = 73;
constexpr int32_t kMsgInfoShown = 74;
constexpr int32_t kMsgListOpened = 75;
constexpr int32_t kMsgListClosed = 76;
constexpr int32_t kMsgExitLabel = 150;
constexpr int32_t kMsgMarkedTitle = 174;
constexpr int32_t kMsgMoreMarked = 175;
constexpr int32_t kMsgLeaveTitle = 176;
constexpr int32_t kMsgLeaveQuestion = 177;
constexpr int32_t kMsgDeleteLabel = 182;
constexpr int32_t kMsgInfoLabel = 183;
constexpr int32_t kMsgViewLabel = 184;
constexpr int32_t kMsgNoMemberView = 185;
constexpr int32_t kMsgNoViewer = 186;
constexpr int32_t kMsgInfoPacked = 338;
constexpr int32_t kMsgListError = 339;
constexpr int32_t kHelpLeave = 300;
constexpr int32_t kMsgHelpButton = 443;
constexpr int32_t kMsgFilesAnd = 444;
constexpr int32_t kMsgBytes = 445;
constexpr int32_t kMsgMarked = 446;
constexpr int32_t kMsgByteUnits = 447;
constexpr int32_t kMsgRulesLabel = 448;
constexpr int32_t kMsgTrashed = 465;
constexpr int32_t kMsgDeletingTitle = 472;
constexpr int32_t kMsgDeletionStopped = 473;
constexpr int32_t kMsgTrashRefused = 474;
constexpr int32_t kMsgTimesLeftMoved = 475;
constexpr int32_t kMsgNotPutBack = 476;
constexpr int32_t kMsgHiddenName = 477;
constexpr int32_t kMsgLeftHidden = 478;
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026, one cell

void ListBeep() {
  if (Settings.Beeps != 0) ErrorBeep();
}

// The question box of both deletions: Yes (the default), No and Cancel.
std::unique_ptr<TMsgBox> DeletionBox(int32_t titleMsg) {
  auto box = TMsgBox::Create(GetMsg(titleMsg), ButtonKind::Yes, ButtonKind::No,
                             ButtonKind::Cancel, 0);
  if (box) box->SetButtonTexts(kMsgOk, kMsgNo, kMsgYes, kMsgCancel, kMsgHelpButton);
  return box;
}

// A byte count: exact with thousands separators, or, when `compact`, in the largest unit
// that keeps a whole number part ("1.5 GB").
std::string BytesText(int64_t bytes, bool compact) {
  if (!compact || bytes < 10000) return WithThousands(bytes) + GetMsg(kMsgBytes);
  const std::string units = GetMsg(kMsgByteUnits);  // "KB MB GB TB"
  std::vector<std::string> names;
  for (size_t start = 0; start < units.size();) {
    size_t end = units.find(' ', start);
    if (end == std::string::npos) end = units.size();
    if (end > start) names.push_back(units.substr(start, end - start));
    start = end + 1;
  }
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  value /= 1024.0;
  while (value >= 1024.0 && unit + 1 < names.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ", value);
  return text + (unit < names.size() ? names[unit] : std::string()) + " ";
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

std::string WithThousands(int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -static_cast<uint64_t>(value)
                                               : static_cast<uint64_t>(value));
  const char separator = platform::ThousandsSeparator();
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string ShortenPath(const std::string& path, int cells) {
  if (TextWidth(path) <= cells) return path;
  if (cells <= 1) return TextPrefix(kEllipsis, cells);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash);
  // Folders are taken whole from the front ("/home/me/") and from the back
  // ("/photos"), one at a time on each side while they fit around the ellipsis.
  std::string head = "/";
  std::string tail = name;
  if (slash == std::string::npos || slash == 0 || TextWidth(head) + 1 + TextWidth(tail) > cells)
    return kEllipsis + TextSuffix(name, cells - 1);
  size_t front = 1;     // where the next front folder starts
  size_t back = slash;  // where the folders not yet taken from the back end
  bool frontFits = true, backFits = true;
  while ((frontFits || backFits) && front < back) {
    if (frontFits) {
      const size_t end = path.find('/', front);
      const std::string next = path.substr(front, end - front + 1);
      if (end < back && TextWidth(head + next) + 1 + TextWidth(tail) <= cells) {
        head += next;
        front = end + 1;
      } else {
        frontFits = false;
      }
    }
    if (backFits && front < back) {
      const size_t start = path.rfind('/', back - 1);
      const std::string next = path.substr(start, back - start);
      if (start >= front && TextWidth(head) + 1 + TextWidth(next + tail) <= cells) {
        tail = next + tail;
        back = start;
      } else {
        backFits = false;
      }
    }
  }
  return head + kEllipsis + tail;
}

std::string ShortenedName(const std::string& name, int width) {
  return ShortenPath(name, width - 8);
}

int64_t FreedBytes(const FNodeT& node) {
  return node.PackedSize > 0 ? node.PackedSize : node.DiskSize;
}

void BindDuplicateListKeys(TKeyBar& bar) {
  bar.Bind(key::F(1), cmd::Help, GetMsg(kMsgHelpLabel));
  bar.Bind(key::F(4), cmd::DeleteFiles, GetMsg(kMsgDeleteLabel));
  bar.Bind(key::Del, cmd::DeleteFiles, GetMsg(kMsgDeleteLabel));
  bar.Bind(key::F(2), cmd::FileInfo, GetMsg(kMsgInfoLabel));
  bar.Bind(key::F(10), cmd::ViewFile, GetMsg(kMsgViewLabel));
  bar.Bind(key::F(5), cmd::MarkByRule, GetMsg(kMsgRulesLabel));
  bar.Bind(key::AltF4, cmd::Quit, GetMsg(kMsgExitLabel));
}

TDuplicateList::TDuplicateList(FSortListT& catalogue, std::unique_ptr<TKeyBar> keyBar, int method)
    : Window(Rect{2, 3, ScreenWidth() - 1, ScreenHeight() - 4}, MenuColors()),
      catalogue_(catalogue),
      keyBar_(keyBar.get()),
      method_(method),
      itemCount_(std::max(1, catalogue.Count())) {
  SetFrame(kSingleFrame);
  AddHeader(GetMsg(kMsgHeader), HeaderPos::TopCenter);
  markedHeader_ = AddHeader(GetMsg(kMsgFooter), HeaderPos::BottomRight);
  totalHeader_ = AddHeader(GetMsg(kMsgSurplus), HeaderPos::BottomLeft);
  SetScrollBar(kBarChar, kSliderChar);
  SetHelpTopic(kHelpTopic);
  if (keyBar_ != nullptr) keyBar_->SetResizeHook([this] { Relayout(); });
  SetProcessor(std::move(keyBar));
  marks_.assign(static_cast<size_t>(itemCount_) + 1, false);
  UpdateCounts();
  SetCurrent(1);
}

bool TDuplicateList::IsProtected(int n) const {
  const FNodeT* node = catalogue_.Nth(n - 1);
  return node == nullptr || node->CmpSize == -1 || node->IsSeparator();
}

bool TDuplicateList::IsMarked(int n) const {
  return n >= 1 && n < static_cast<int>(marks_.size()) && marks_[static_cast<size_t>(n)];
}

void TDuplicateList::SetMark(int n, bool on) {
  if (n < 1 || n > itemCount_ || IsProtected(n)) return;
  if (marks_[static_cast<size_t>(n)] == on) return;
  marks_[static_cast<size_t>(n)] = on;
  const int64_t bytes = FreedBytes(*catalogue_.Nth(n - 1));
  markedCount_ += on ? 1 : -1;
  markedBytes_ += on ? bytes : -bytes;
}

void TDuplicateList::ClearMarks() {
  marks_.assign(static_cast<size_t>(std::max(1, itemCount_)) + 1, false);
  markedCount_ = 0;
  markedBytes_ = 0;
}

void TDuplicateList::UpdateCounts() {
  // Deleting every copy but the largest of each group frees the surplus bytes.
  surplusBytes_ = 0;
  int64_t groupBytes = 0;
  int64_t largest = 0;
  // Whether tidying the groups would leave the list as it is (no empty slot, every group
  // of two files or more, a separator only between two groups), and the surplus copies
  // it would count.
  tidy_ = true;
  tidyDupes_ = 0;
  int groupRecords = 0;
  const int count = catalogue_.Count();
  for (int i = 0; i <= count; ++i) {
    const FNodeT* node = catalogue_.Nth(i);
    if (node == nullptr && i < count) tidy_ = false;
    if (node == nullptr || node->IsSeparator()) {
      surplusBytes_ += groupBytes - largest;
      groupBytes = largest = 0;
      if (node != nullptr || i == count) {  // an empty slot parts no group when tidying
        if (groupRecords < 2) tidy_ = false;
        tidyDupes_ += std::max(0, groupRecords - 1);
        groupRecords = 0;
      }
      continue;
    }
    ++groupRecords;
    groupBytes += FreedBytes(*node);
    largest = std::max(largest, FreedBytes(*node));
  }
  ShowCounts();
}

void TDuplicateList::ShowCounts() {
  // Both counts share the bottom line of the frame: bytes are shown in larger units when
  // exact numbers would not leave room between them.
  const auto surplus = [&](bool compact) {
    return GetMsg(kMsgSurplus) + std::to_string(catalogue_.GetTotalDupes()) +
           GetMsg(kMsgFilesAnd) + BytesText(surplusBytes_, compact);
  };
  const auto marked = [&](bool compact) {
    if (markedCount_ == 0) return GetMsg(kMsgFooter);
    return GetMsg(kMsgMarked) + std::to_string(markedCount_) + GetMsg(kMsgFilesAnd) +
           BytesText(markedBytes_, compact);
  };
  const int room = Inner().Width() - 2;
  const bool compact = TextWidth(surplus(false)) + TextWidth(marked(false)) > room;
  ChangeHeader(totalHeader_, surplus(compact));
  ChangeHeader(markedHeader_, marked(compact));
}

std::string TDuplicateList::ItemText(int n) const {
  const auto [name, size] = catalogue_.ItemString(n);
  const int width = Inner().Width();
  // A separator rules the whole line, its closing '/' in the last column.
  if (size == -1 || IsProtected(n)) return " " + std::string(std::max(0, width - 2), '-') + "/";
  std::string line;
  if (IsMarked(n)) {
    AppendUtf8(line, Cp437ToUnicode(kCheckMark));
  } else {
    line = " ";
  }
  return line + ShortenPath(name, width - 1);
}

void TDuplicateList::SetCurrent(int n) {
  n = std::clamp(n, 1, LastItem());
  int candidate = n;
  while (candidate <= itemCount_ && IsProtected(candidate)) ++candidate;
  if (candidate > itemCount_) {
    candidate = n;
    while (candidate >= 1 && IsProtected(candidate)) --candidate;
    if (candidate < 1) candidate = n;
  }
  current_ = candidate;
  Scroll();
}

void TDuplicateList::Scroll() {
  const int rows = VisibleRows();
  if (current_ < first_) first_ = current_;
  if (current_ >= first_ + rows) first_ = current_ - rows + 1;
  first_ = std::clamp(first_, 1, std::max(1, itemCount_ - rows + 1));
}

void TDuplicateList::Move(int delta) {
  const int step = delta > 0 ? 1 : -1;
  int target = std::clamp(current_ + delta, 1, LastItem());
  // Skip separators in the direction of travel; stay put when only separators are left.
  while (target >= 1 && target <= itemCount_ && IsProtected(target)) target += step;
  if (target < 1 || target > itemCount_) {
    target = std::clamp(current_ + delta, 1, LastItem());
    while (target >= 1 && target <= itemCount_ && IsProtected(target)) target -= step;
    if (target < 1 || target > itemCount_) return;
  }
  current_ = target;
  Scroll();
}

void TDuplicateList::MoveToEdge(bool last) {
  current_ = last ? LastItem() : 1;
  Move(0);
  if (IsProtected(current_)) Move(last ? -1 : 1);
  Scroll();
}

void TDuplicateList::PlaceHighlight(int p) {
  // The first file at or after p takes the highlight (past the end, the last file does)
  // on the screen row the highlight had, so the lines around it stay where the eye is;
  // the view never shows blank rows below the list while lines lie above it.
  const int row = std::clamp(current_ - first_, 0, std::max(0, VisibleRows() - 1));
  int candidate = std::max(1, p);
  while (candidate <= itemCount_ && IsProtected(candidate)) ++candidate;
  if (candidate > itemCount_) {
    candidate = std::min(std::max(1, p), LastItem());
    while (candidate > 1 && IsProtected(candidate)) --candidate;
  }
  current_ = candidate;
  first_ = std::clamp(current_ - row, 1, std::max(1, itemCount_ - VisibleRows() + 1));
  Scroll();
}

void TDuplicateList::Relayout() {
  MoveTo(Rect{2, 3, ScreenWidth() - 1, ScreenHeight() - 4});
  Scroll();
  Redraw();
}

void TDuplicateList::Redraw() {
  ShowCounts();
  if (IsShown()) {
    DrawFrame();
    DrawScrollBar();
    DrawContents();
    FlushScreen();
  }
}

void TDuplicateList::DrawContents() {
  SetScrollValue(current_, itemCount_);
  DrawScrollBar();
  FillInner(Attr(Role::Text));
  const int rows = VisibleRows();
  const int width = Inner().Width();
  if (catalogue_.Count() == 0) {
    const std::string empty = GetMsg(kMsgNoDuplicates);
    WriteInner(std::max(1, (width - TextWidth(empty)) / 2 + 1), 1, empty, Attr(Role::Text));
    return;
  }
  for (int row = 1; row <= rows; ++row) {
    const int n = first_ + row - 1;
    if (n > itemCount_ || catalogue_.Nth(n - 1) == nullptr) break;
    const FNodeT* node = catalogue_.Nth(n - 1);
    Role role = Role::Text;
    if (IsProtected(n)) {
      role = Role::ProItem;
    } else if (node->CmpSize == 0) {
      role = n == current_ ? Role::AltSelItem : Role::AltItem;
    } else if (n == current_) {
      role = Role::SelItem;
    }
    const uint8_t attr = Attr(role);
    std::string text = ItemText(n);
    const int len = TextWidth(text);
    if (len < width) text += std::string(width - len, ' ');
    WriteInner(1, row, text, attr);
    if (IsMarked(n) && n != current_) {
      Canvas().PutCp437(Inner().x1, Inner().y1 + row - 1, kCheckMark, Attr(Role::Marker));
    }
  }
}

void TDuplicateList::HandleCommand(uint8_t command) {
  const int page = std::max(1, VisibleRows() - 1);
  switch (command) {
    case cmd::Up: Move(-1); break;
    case cmd::Down: Move(1); break;
    case cmd::PageUp:
      first_ = std::max(1, first_ - page);
      Move(-page);
      break;
    case cmd::PageDown:
      first_ = std::min(std::max(1, itemCount_ - VisibleRows() + 1), first_ + page);
      Move(page);
      break;
    case cmd::Home:
    case cmd::FirstItem: MoveToEdge(false); break;
    case cmd::End:
    case cmd::LastItem: MoveToEdge(true); break;
    case cmd::ToggleMark: SetMark(current_, !IsMarked(current_)); break;
    case cmd::Mark: SetMark(current_, true); break;
    case cmd::Unmark: SetMark(current_, false); break;
    case cmd::ToggleAll: {
      const bool mark = MarkedCount() == 0;
      for (int n = 1; n <= itemCount_; ++n) SetMark(n, mark);
      break;
    }
    case cmd::UnmarkAll:
      ClearMarks();
      break;
    case cmd::BlockBegin: blockStart_ = current_; break;
    case cmd::BlockEnd:
      if (blockStart_ >= 1 && blockStart_ <= current_) {
        for (int n = blockStart_; n <= current_; ++n) SetMark(n, true);
      }
      blockStart_ = 0;
      break;
    case cmd::MouseSelect: {
      const KeyEvent& click = Event();
      if (Inner().Contains(click.col, click.row)) {
        const int n = first_ + click.row - Inner().y1;
        if (n <= itemCount_ && !IsProtected(n)) {
          current_ = n;
          Scroll();
        }
      }
      break;
    }
    default:
      Window::HandleCommand(command);
      return;
  }
  Redraw();
}

bool TDuplicateList::AskLeave() {
  return AskYesNoCancel(GetMsg(kMsgLeaveTitle), GetMsg(kMsgLeaveQuestion), true, kMsgYes, kMsgNo,
                        kMsgCancel, kHelpLeave, -1) == 1;
}

void TDuplicateList::Process() {
  LogLine(GetMsg(kMsgListOpened), 1);
  for (bool leave = false; !leave;) {
    Window::Process();
    switch (LastCommand()) {
      case cmd::Error:
        ReportError(GetMsg(kMsgListError), ErrorText(LastStatus), true);
        leave = true;
        break;
      case cmd::Quit:
        leave = AskLeave();
        break;
      case cmd::Select:
        ListBeep();
        break;
      case cmd::DeleteFiles:
        if (MarkedCount() == 0) {
          DeleteHighlighted();
        } else {
          DeleteMarked();
        }
        break;
      case cmd::FileInfo:
        ShowInformation();
        break;
      case cmd::ViewFile:
        ViewHighlighted();
        break;
      case cmd::MarkByRule:
        AskRule();
        break;
      default:
        break;
    }
  }
  LogLine(GetMsg(kMsgListClosed), 1);
}

TDuplicateList::ItemOutcome TDuplicateList::DeleteItem(int n, std::vector<KeptLines>& kept,
                                                       PictureQuestion& pictures, int copy) {
  if (!FileIsDeletable(catalogue_, n)) return ItemOutcome::NotDeleted;
  FNodeT* node = catalogue_.Nth(n - 1);
  if (node == nullptr) return ItemOutcome::NotDeleted;
  const DeletionOutcome outcome = pictures.Delete(catalogue_, n, method_, copy);
  if (outcome.status != 0) {
    ReportError(GetMsg(kMsgDeleteFailed), ErrorText(outcome.status), false);
    // Not even put back under its own name: the box says where it is.
    if (outcome.unparkStatus != 0) NoteKeptFile(kMsgLeftHidden, node->FullName, outcome, kept);
    return ItemOutcome::NotDeleted;
  }
  // The user kept the picture, as a file refused by a question.
  if (outcome.kept == KeepReason::OnlyColours) {
    if (outcome.timesStatus != 0 || outcome.unparkStatus != 0)
      NoteKeptFile(KeepReasonMsg(outcome.kept), node->FullName, outcome, kept);
    return ItemOutcome::NotDeleted;
  }
  if (outcome.kept != KeepReason::None) {
    NoteKeptFile(KeepReasonMsg(outcome.kept), node->FullName, outcome, kept);
    return ItemOutcome::KeptByCheck;
  }
  LogLine(GetMsg(DeletesToTrash() ? kMsgTrashed : kMsgDeleted), 1);
  LogLine(node->FullName, 2);
  // A file in the trash keeps the time the check could not put back.
  LogDetails(outcome);
  return ItemOutcome::Deleted;
}

void TDuplicateList::ReportKept(const std::vector<KeptLines>& kept) {
  if (kept.empty()) return;
  auto box = TMsgBox::Create(GetMsg(kMsgFilesKept), ButtonKind::Ok, ButtonKind::None,
                             ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, -1);
  box->AddLine("", kAlignCenter);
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
  box->Process();
}

void TDuplicateList::AfterRemoval(int p) {
  const std::vector<int> moved = TidyGroups(catalogue_);
  itemCount_ = catalogue_.Count();
  ClearMarks();
  // The first record at or after p that is still listed takes the highlight.
  int target = itemCount_ + 1;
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
  itemCount_ = catalogue_.Count();
  ClearMarks();
  ShowCounts();
  PlaceHighlight(target);
  Redraw();
  return true;
}

void TDuplicateList::DeleteHighlighted() {
  const int n = current_;
  const FNodeT* node = catalogue_.Nth(n - 1);
  if (node == nullptr || IsProtected(n)) return;
  ListBeep();
  auto box = DeletionBox(kMsgDeleteTitle);
  if (!box) return;
  box->AddLine(GetMsg(kMsgDeleteQuestion), kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->AddLine(ShortenedName(node->FullName, ScreenWidth()), kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->Process();
  const bool yes = box->LastCommand() == cmd::Select;
  box.reset();
  if (!yes) return;
  std::vector<KeptLines> kept;
  PictureQuestion pictures(false);
  if (DeleteItem(n, kept, pictures) == ItemOutcome::Deleted) {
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
  auto box = DeletionBox(kMsgMarkedTitle);
  if (!box) return;
  box->AddLine(GetMsg(kMsgDeleteQuestion), kAlignCenter);
  box->AddLine("", kAlignCenter);
  int listed = 0;
  for (int n = 1; n <= itemCount_; ++n) {
    if (!IsMarked(n)) continue;
    if (listed == kNamesListed) {
      box->AddLine(GetMsg(kMsgMoreMarked), kAlignCenter);
      break;
    }
    box->AddLine(ShortenedName(catalogue_.GetNthName(n), ScreenWidth()), kAlignCenter);
    ++listed;
  }
  box->AddLine("", kAlignCenter);
  box->Process();
  const bool yes = box->LastCommand() == cmd::Select;
  if (!yes) return;
  box->Erase();

  std::vector<KeptLines> kept;
  std::vector<bool> stays(static_cast<size_t>(itemCount_) + 1, false);
  DeleteMarkedFiles(kept, stays);
  const int last = current_;
  for (int n = 1; n <= itemCount_; ++n) {
    if (IsMarked(n) && !stays[static_cast<size_t>(n)]) catalogue_.Nth(n - 1)->DelFlag = true;
  }
  // The records go from their slots first, so the highlight's place is still known when
  // the groups are tidied.
  for (int n = 1; n <= itemCount_; ++n) {
    const FNodeT* node = catalogue_.Nth(n - 1);
    if (node != nullptr && node->DelFlag) catalogue_.DelNode(n - 1);
  }
  AfterRemoval(last);
  box.reset();
  ReportKept(kept);
}

void TDuplicateList::DeleteMarkedFiles(std::vector<KeptLines>& kept, std::vector<bool>& stays) {
  std::vector<int> items;
  for (int n = 1; n <= itemCount_; ++n)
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

void TDuplicateList::MarkByRule(MarkRule rule, const std::string& folder) {
  for (int n : ItemsMarkedByRule(catalogue_, rule, folder)) SetMark(n, true);
  Redraw();
}

void TDuplicateList::AskRule() {
  std::string folder = lastFolder_;
  const std::optional<MarkRule> rule = AskMarkRule(folder);
  if (!rule) return;
  if (*rule == MarkRule::KeepInFolder) lastFolder_ = folder;
  MarkByRule(*rule, folder);
}

void TDuplicateList::ShowInformation() {
  const FNodeT* node = catalogue_.Nth(current_ - 1);
  if (node == nullptr || IsProtected(current_)) return;
  ListBeep();
  LogLine(GetMsg(kMsgInfoShown), 1);
  auto box = TMsgBox::Create(GetMsg(kMsgInfoTitle), ButtonKind::Ok, ButtonKind::None,
                             ButtonKind::Help, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, kMsgNo, kMsgYes, kMsgCancel, kMsgHelpButton);
  box->AddLine("", kAlignCenter);
  box->AddLine(ShortenedName(node->FullName, ScreenWidth()), kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->AddLine(GetMsg(kMsgInfoSize) + WithThousands(node->DiskSize), kAlignLeft);
  if (node->PackedSize > 0)
    box->AddLine(GetMsg(kMsgInfoPacked) + WithThousands(node->PackedSize), kAlignLeft);
  box->AddLine(GetMsg(kMsgInfoStamp) + StampText(node->Stamp), kAlignLeft);
  char signature[16];
  std::snprintf(signature, sizeof signature, "%08X", static_cast<uint32_t>(node->Signature()));
  box->AddLine(GetMsg(kMsgInfoSignature) + signature, kAlignLeft);
  AddPictureContentsLine(*box, catalogue_, current_);
  box->Process();
}

void TDuplicateList::ViewHighlighted() {
  const FNodeT* node = catalogue_.Nth(current_ - 1);
  if (node == nullptr || IsProtected(current_)) return;
  if (node->IsArchiveMember()) {
    ErrorBeep();
    ReportError(GetMsg(kMsgNoMemberView), "", false);
    return;
  }
  const std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) {
    ReportError(GetMsg(kMsgNoViewer), "", true);
    return;
  }
  const std::string viewer = ViewerForFile(node->FullName);
  // The viewer borrows the terminal: the screen steps aside and is drawn again afterwards.
  Display* display = TheDisplay();
  if (display != nullptr) display->Out().Suspend();
  const bool started = runner->ExecutePM(viewer, node->FullName);
  if (display != nullptr) {
    display->Out().Resume();
    display->Flush();
  }
  if (!started) ReportError(GetMsg(kMsgNoViewer), "", true);
}

}  // namespace ui
