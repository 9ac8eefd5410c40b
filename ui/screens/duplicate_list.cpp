// The duplicate list: its lines, the counts on its frame, its processing, information and
// viewing (the deletions are in duplicate_deletion.cpp).
#include "ui/screens/duplicate_list.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "config/settings.h"
#include "config/settings_file.h"
#include "exec/redir_exec.h"
#include "msg/activity_log.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/number_text.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "msg/time/time_text.h"
#include "platform/beep.h"
#include "platform/locale.h"
#include "ui/screens/duplicate_list_texts.h"
#include "ui/screens/rule_menu.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

using namespace duplicate_list_texts;

constexpr int kItemWidth = 78;
constexpr char kMarker[] = "\xE2\x88\x9A";  // U+221A, code page 437 character 251
constexpr uint8_t kBarChar = 176;
constexpr uint8_t kSliderChar = 178;
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026, one cell

}  // namespace

// A byte count: exact with thousands separators, or, when `compact`, in the largest unit
// that keeps a whole number part ("1.5 GB").
std::string BytesText(int64_t bytes, bool compact) {
  // Below 10000 the exact number is short enough to be used in compact form too.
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
  // The first division already made the value kilobytes, matching names[0]. 1610612736 bytes
  // become 1572864, then 1536, then 1.5 with unit 2, giving "1.5 GB". The last unit name ends the
  // climb, so larger values just grow in that unit.
  while (value >= 1024.0 && unit + 1 < names.size()) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ", value);
  return text + (unit < names.size() ? names[unit] : std::string()) + " ";
}

// Fits a path into `cells` columns by hiding folders in the middle. "/home/me/photos/2020/a.jpg"
// in 20 cells starts as "/" and "/a.jpg"; "home/" joins the front (13 cells), "/2020" the back
// (18), then "me/" would need 21 and "/photos" 25, so the result is "/home/…/2020/a.jpg". Widths
// are counted in screen cells, not bytes.
std::string ShortenPath(const std::string& path, int cells) {
  if (TextWidth(path) <= cells) return path;
  // No room is left for a character beside the ellipsis.
  if (cells <= 1) return TextPrefix(kEllipsis, cells);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash);
  // Folders are taken whole from the front ("/home/me/") and from the back
  // ("/photos"), one at a time on each side while they fit around the ellipsis.
  std::string head = "/";
  std::string tail = name;
  // Without a folder to hide, or when even the bare file name is too wide, the end of the name is
  // kept, since it carries the extension.
  if (slash == std::string::npos || slash == 0 || TextWidth(head) + 1 + TextWidth(tail) > cells)
    return kEllipsis + TextSuffix(name, cells - 1);
  size_t front = 1;     // where the next front folder starts
  size_t back = slash;  // where the folders not yet taken from the back end
  bool frontFits = true, backFits = true;
  while ((frontFits || backFits) && front < back) {
    if (frontFits) {
      const size_t end = path.find('/', front);
      const std::string next = path.substr(front, end - front + 1);
      // The end must lie before `back`, so the front cannot take a folder the tail already has,
      // nor the last one left between the two sides.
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
      // The same guard from the other side: the slash before the last untaken folder belongs to
      // the head, so start falls below front and the folder stays behind the ellipsis.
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

// The packed size wins when there is one; every total of bytes in this list goes through here, so
// marks and surplus count alike.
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
  bar.Bind(key::F(6), cmd::LinkFiles, GetMsg(kMsgLinkLabel));
  bar.Bind(key::ShiftF(6), cmd::ShareFiles, GetMsg(kMsgShareLabel));
  bar.Bind(key::F(9), cmd::UndoDeletion, GetMsg(kMsgUndoLabel));
  bar.Bind(key::F(3), cmd::FolderView, GetMsg(kMsgFoldersLabel));
  bar.Bind(key::AltF4, cmd::Quit, GetMsg(kMsgExitItem));
}

TDuplicateList::TDuplicateList(FSortListT& catalogue, std::unique_ptr<TKeyBar> keyBar, int method)
    : TPickList(Rect{2, 3, ScreenWidth() - 1, ScreenHeight() - 4}, MenuColors(), catalogue.Count(),
                kItemWidth),
      catalogue_(catalogue), keyBar_(keyBar.get()), method_(method) {
  SetFrame(kSingleFrame);
  AddHeader(GetMsg(kMsgDuplicateFilesTitle), HeaderPos::TopCenter);
  markedHeader_ = AddHeader(GetMsg(kMsgDuplicateListFooter), HeaderPos::BottomRight);
  totalHeader_ = AddHeader(GetMsg(kMsgSurplusCopies), HeaderPos::BottomLeft);
  SetScrollBar(kBarChar, kSliderChar);
  SetHelpTopic(kHelpTopic);
  if (keyBar_ != nullptr) keyBar_->SetResizeHook([this] { Relayout(); });
  SetProcessor(std::move(keyBar));
  SetMultipleChoice(kMarker, "");
  UpdateCounts();
  SetCurrent(1);
}

// True for lines that hold no file: an empty slot, a separator, or a record with compare size -1.
// Such lines take no mark, and movement skips them.
bool TDuplicateList::IsProtected(int n) const {
  const FNodeT* node = catalogue_.Nth(n - 1);
  return node == nullptr || node->CmpSize == -1 || node->IsSeparator();
}

ItemMode TDuplicateList::ModeOf(int n) {
  if (IsProtected(n)) return ItemMode::Protected;
  // An empty file is drawn in the alternate colour.
  return catalogue_.Nth(n - 1)->CmpSize == 0 ? ItemMode::Alternate : ItemMode::Normal;
}

void TDuplicateList::MarkChanged(int n, bool on) {
  summary_.clear();
  const int64_t bytes = FreedBytes(*catalogue_.Nth(n - 1));
  markedBytes_ += on ? bytes : -bytes;
}

int64_t TDuplicateList::WouldFreeBytes() const {
  int64_t bytes = 0;
  int64_t groupMarked = 0;
  int64_t lastBytes = 0;
  bool whole = true;
  int members = 0;
  const int count = catalogue_.Count();
  for (int i = 0; i <= count; ++i) {
    const FNodeT* node = i < count ? catalogue_.Nth(i) : nullptr;
    if (node == nullptr || node->IsSeparator()) {
      if (members > 0 && whole) groupMarked -= lastBytes;
      bytes += groupMarked;
      groupMarked = lastBytes = members = 0;
      whole = true;
      continue;
    }
    ++members;
    lastBytes = FreedBytes(*node);
    if (IsMarked(i + 1)) groupMarked += lastBytes;
    else whole = false;
  }
  return bytes;
}

// Walks the whole catalogue once to get the surplus bytes and the tidy state. Files of 100 and
// 100, a separator, then 50, 70 and 70 give (200 - 100) + (190 - 70) = 220 surplus bytes and 1 + 2
// = 3 surplus copies.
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
  // Runs one step past the last slot, so that the final group, which has no separator after it, is
  // closed as well.
  for (int i = 0; i <= count; ++i) {
    const FNodeT* node = catalogue_.Nth(i);
    if (node == nullptr && i < count) tidy_ = false;
    if (node == nullptr || node->IsSeparator()) {
      surplusBytes_ += groupBytes - largest;
      groupBytes = largest = 0;
      if (node != nullptr || i == count) {  // an empty slot parts no group when tidying
        // Fewer than two records also covers two separators in a row, a separator at either end
        // and an empty list.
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
    return GetMsg(kMsgSurplusCopies) + std::to_string(catalogue_.GetTotalDupes()) +
           GetMsg(kMsgFilesAnd) + BytesText(surplusBytes_, compact);
  };
  const auto marked = [&](bool compact) {
    if (MarkedCount() == 0) return summary_.empty() ? GetMsg(kMsgDuplicateListFooter) : summary_;
    return GetMsg(kMsgMarked) + std::to_string(MarkedCount()) + GetMsg(kMsgFilesAnd) +
           BytesText(WouldFreeBytes(), compact);
  };
  const int room = Inner().Width() - 2;
  const bool compact = TextWidth(surplus(false)) + TextWidth(marked(false)) > room;
  ChangeHeader(totalHeader_, surplus(compact));
  ChangeHeader(markedHeader_, marked(compact));
}

std::string TDuplicateList::LineText(int n) const {
  const auto [name, size] = catalogue_.ItemString(n);
  const int width = Inner().Width();
  // A separator rules the whole line to its last column.
  if (size == -1 || IsProtected(n)) return std::string(std::max(0, width - 1), '-');
  return ShortenPath(name, width - 1);
}

std::string TDuplicateList::ItemText(int n) const {
  return (IsMarked(n) ? std::string(kMarker) : std::string(" ")) + LineText(n);
}

std::string TDuplicateList::ItemText(int n, ItemMode& mode) {
  mode = ModeOf(n);
  return LineText(n);
}

void TDuplicateList::PlaceHighlight(int p) {
  // The first file at or after p takes the highlight (past the end, the last file does)
  // on the screen row the highlight had, so the lines around it stay where the eye is;
  // the view never shows blank rows below the list while lines lie above it.
  const int rows = Inner().Height();
  const int row = std::clamp(Current() - FirstShown(), 0, std::max(0, rows - 1));
  const int count = ItemCount();
  int candidate = std::max(1, p);
  while (candidate <= count && IsProtected(candidate)) ++candidate;
  if (candidate > count) {
    candidate = std::min(std::max(1, p), std::max(1, count));
    while (candidate > 1 && IsProtected(candidate)) --candidate;
  }
  PlaceCurrent(candidate, candidate - row);
}

void TDuplicateList::Relayout() {
  Window::MoveTo(Rect{2, 3, ScreenWidth() - 1, ScreenHeight() - 4});
  PlaceCurrent(Current(), FirstShown());
  Redraw();
}

void TDuplicateList::Redraw() {
  ShowCounts();
  if (IsShown()) {
    Draw();
    FlushScreen();
  }
}

void TDuplicateList::DrawContents() {
  TPickList::DrawContents();
  if (catalogue_.Count() == 0) {
    const std::string empty = GetMsg(kMsgNoDuplicates);
    const int width = Inner().Width();
    WriteInner(std::max(1, (width - TextWidth(empty)) / 2 + 1), 1, empty, Attr(Role::Text));
  }
}

bool TDuplicateList::AskLeave() {
  return AskYesNoCancel(GetMsg(kMsgPleaseConfirm), GetMsg(kMsgLeaveQuestion), true, kMsgYes, kMsgNo,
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
      case cmd::Quit: leave = AskLeave(); break;
      case cmd::Select: ListBeep(); break;
      case cmd::DeleteFiles:
        if (MarkedCount() == 0) {
          DeleteHighlighted();
        } else {
          DeleteMarked();
        }
        break;
      case cmd::FileInfo: ShowInformation(); break;
      case cmd::ViewFile: ViewHighlighted(); break;
      case cmd::MarkByRule: AskRule(); break;
      case cmd::LinkFiles: ReplaceFiles(LinkKind::HardLink); break;
      case cmd::ShareFiles: ReplaceFiles(LinkKind::SharedBlocks); break;
      case cmd::UndoDeletion: UndoLastDeletion(); break;
      case cmd::FolderView: ShowFolderView(); break;
      default: break;
    }
  }
  LogLine(GetMsg(kMsgListClosed), 1);
}

namespace {

// Why a rule marked nothing new, as its own terms put it.
std::string NothingMarkedReason(MarkRule rule, const std::string& folder) {
  switch (rule) {
    case MarkRule::KeepInFolder: return GetMsg(kMsgNoCopyInside) + folder;
    case MarkRule::KeepNewest: return GetMsg(kMsgNoneNewer);
    case MarkRule::KeepOldest: return GetMsg(kMsgNoneOlder);
    case MarkRule::KeepShortest: return GetMsg(kMsgNoneShorter);
    case MarkRule::KeepFirst: break;
  }
  return GetMsg(kMsgNoneAfterFirst);
}

}  // namespace

void TDuplicateList::MarkByRule(MarkRule rule, const std::string& folder) {
  const int before = MarkedCount();
  for (int n : ItemsMarkedByRule(catalogue_, rule, folder)) SetSelected(n, true);
  Redraw();
  // The frame shows what a rule marked; a rule that marked nothing says why.
  if (MarkedCount() == before) {
    ShowMessage(ShortenedName(NothingMarkedReason(rule, folder), ScreenWidth()),
                GetMsg(kMsgNothingMarkedTitle), kMsgOk);
    FlushScreen();
  }
}

void TDuplicateList::AskRule() {
  // Works on a copy, so a dialog that is cancelled, or a rule that uses no folder, leaves the
  // remembered folder alone.
  std::string folder = lastFolder_;
  const std::optional<MarkRule> rule = AskMarkRule(folder);
  if (!rule) return;
  if (*rule == MarkRule::KeepInFolder) lastFolder_ = folder;
  MarkByRule(*rule, folder);
}

void TDuplicateList::ShowInformation() {
  const FNodeT* node = catalogue_.Nth(Current() - 1);
  if (node == nullptr || IsProtected(Current())) return;
  ListBeep();
  LogLine(GetMsg(kMsgInfoShown), 1);
  auto box =
      TMsgBox::Create(GetMsg(kMsgInfoTitle), ButtonKind::Ok, ButtonKind::None, ButtonKind::Help, 0);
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
  AddPictureContentsLine(*box, catalogue_, Current());
  box->Process();
}

void TDuplicateList::ViewHighlighted() {
  const FNodeT* node = catalogue_.Nth(Current() - 1);
  if (node == nullptr || IsProtected(Current())) return;
  if (node->IsArchiveMember()) {
    ErrorBeep();
    ReportError(GetMsg(kMsgNoMemberView), "", false);
    return;
  }
  const std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) {
    ReportError(GetMsg(kMsgProgramNotStarted), "", true);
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
  if (!started) ReportError(GetMsg(kMsgProgramNotStarted), "", true);
}

}  // namespace ui
