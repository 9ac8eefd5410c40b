// The folder view: its lines, the marking rules on folder groups, the information box, and deleting folders through the list.
#include "ui/screens/folder_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "msg/activity_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/number_text.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/duplicate_list_texts.h"
#include "ui/screens/rule_menu.h"
#include "ui/term/keys.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

using namespace duplicate_list_texts;

// Shows folders that are copies of each other or lie wholly inside another, and lets the user
// mark, inspect and delete them. FolderLines flattens the search result into lines_, where line n
// of the pick list is element n - 1. Folder marks turn into file marks in the owning duplicate
// list through MarkFilesBelow, both for deleting and on leaving the view. DeleteChosen has that
// list delete the files, then removes the emptied folders and builds the lines again, as the view
// and the file list work on the same catalogue.
constexpr int kItemWidth = 78;
constexpr char kMarker[] = "\xE2\x88\x9A";  // as in the file list
constexpr uint8_t kBarChar = 176;
constexpr uint8_t kSliderChar = 178;
constexpr size_t kDifferencesShown = 3;

// Strictly later: equal stamps answer false both ways, so on a tie the rules keep the folder
// listed first.
bool Later(const TimeStamp& a, const TimeStamp& b) {
  return a.Days != b.Days ? a.Days > b.Days : a.Secs > b.Secs;
}

// Repeated calls climb "/a/b", "/a", "/" and then give an empty view, which ends the climb in
// FolderLinesMarkedByRule. The result points into the path passed in.
std::string_view ParentFolder(std::string_view path) {
  if (path.size() <= 1) return {};
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The root is a slash already and must not become "//".
std::string Slashed(const std::string& folder) { return folder == "/" ? folder : folder + "/"; }

std::string CountText(const FolderEntry& folder) {
  return std::to_string(folder.files) + GetMsg(kMsgFolderFiles) + ", " +
         WithThousands(folder.bytes) + GetMsg(kMsgBytes);
}

// The group ordinal of every slot of a grouped list (-1 for separators and empty slots).
std::vector<int> GroupOrdinals(const FSortListT& list) {
  std::vector<int> groups(static_cast<size_t>(list.Count()), -1);
  int group = 0;
  bool open = false;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    if (node->IsSeparator()) {
      // The number goes up only after a group that had a file, so doubled separators leave no gap:
      // file, file, separator, separator, file gives 0, 0, -1, -1, 1.
      if (open) ++group;
      open = false;
      continue;
    }
    open = true;
    groups[static_cast<size_t>(i)] = group;
  }
  return groups;
}

}  // namespace

std::vector<FolderLine> FolderLines(const FolderCopies& copies) {
  std::vector<FolderLine> lines;
  for (size_t g = 0; g < copies.groups.size(); ++g) {
    // Separators stand between groups, not after the last. Two groups of two folders and one
    // contained folder make 2 + 1 + 2 + 1 + 1 = 7 lines.
    if (g > 0) lines.push_back({});
    for (const FolderEntry& folder : copies.groups[g].folders) {
      lines.push_back({FolderLine::Kind::Copy, static_cast<int>(g), folder, {}, 0});
    }
  }
  if (!copies.contained.empty() && !lines.empty()) lines.push_back({});
  for (const ContainedFolder& contained : copies.contained) {
    lines.push_back({FolderLine::Kind::Contained, -1, contained.folder, contained.holder,
                     contained.holderCatalogued});
  }
  return lines;
}

// Gives the indexes, counted from 0, of the folders to mark. Every group keeps at least one folder
// unmarked, and contained folders are passed over, since they belong to no group.
std::vector<int> FolderLinesMarkedByRule(const std::vector<FolderLine>& lines,
                                         const FSortListT& list, MarkRule rule,
                                         const std::string& reference) {
  // The newest and oldest file below each folder of a group, for the rules by time.
  std::unordered_map<std::string_view, size_t> lineOf;
  // The keys are views of the paths in lines, which stays unchanged for the whole call.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == FolderLine::Kind::Copy) lineOf.emplace(lines[i].folder.path, i);
  }
  std::vector<std::optional<TimeStamp>> newest(lines.size());
  std::vector<std::optional<TimeStamp>> oldest(lines.size());
  if (rule == MarkRule::KeepNewest || rule == MarkRule::KeepOldest) {
    for (int i = 0; i < list.Count(); ++i) {
      const FNodeT* node = list.Nth(i);
      if (node == nullptr || node->IsSeparator()) continue;
      // A file in /a/b/c counts for /a/b/c, /a/b, /a and the root, wherever one of them is a line,
      // so a folder's times cover everything below it.
      for (std::string_view at = FolderOf(*node); !at.empty(); at = ParentFolder(at)) {
        const auto found = lineOf.find(at);
        if (found == lineOf.end()) continue;
        auto& high = newest[found->second];
        auto& low = oldest[found->second];
        if (!high || Later(node->Stamp, *high)) high = node->Stamp;
        if (!low || Later(*low, node->Stamp)) low = node->Stamp;
      }
    }
  }
  // Trailing slashes go, since the lines' paths carry none: "/photos//" becomes "/photos", while a
  // lone "/" stays.
  std::string inside = reference;
  while (inside.size() > 1 && inside.back() == '/') inside.pop_back();
  std::vector<int> marked;
  for (size_t first = 0; first < lines.size();) {
    if (lines[first].kind != FolderLine::Kind::Copy) {
      ++first;
      continue;
    }
    size_t end = first;
    while (end < lines.size() && lines[end].kind == FolderLine::Kind::Copy &&
           lines[end].group == lines[first].group)
      ++end;
    if (rule == MarkRule::KeepInFolder) {
      bool any = false;
      for (size_t i = first; i < end; ++i)
        any = any || (!inside.empty() && InFolder(lines[i].folder.path, inside));
      // With copies /a/x and /b/x, the reference /a marks /b/x. The reference /c holds neither,
      // and then nothing is marked, as otherwise the whole group would go.
      for (size_t i = first; any && i < end; ++i) {
        if (!InFolder(lines[i].folder.path, inside)) marked.push_back(static_cast<int>(i));
      }
    } else {
      // The first folder is kept until a strictly better one turns up. By shortest path, "/a/bb",
      // "/a/b", "/c/d" keeps "/a/b": 4 beats 5, and the later 4 does not beat it.
      size_t kept = first;
      for (size_t i = first + 1; i < end; ++i) {
        bool better = false;
        switch (rule) {
          case MarkRule::KeepNewest:
            // A folder for which no file was found in the list has no time; it neither replaces
            // the kept folder nor gives up that place.
            better = newest[i] && newest[kept] && Later(*newest[i], *newest[kept]);
            break;
          case MarkRule::KeepOldest:
            better = oldest[i] && oldest[kept] && Later(*oldest[kept], *oldest[i]);
            break;
          case MarkRule::KeepShortest:
            better = lines[i].folder.path.size() < lines[kept].folder.path.size();
            break;
          default: break;
        }
        if (better) kept = i;
      }
      for (size_t i = first; i < end; ++i) {
        if (i != kept) marked.push_back(static_cast<int>(i));
      }
    }
    first = end;
  }
  return marked;
}

// Answers whether the folder is gone afterwards. It deletes no files: a path that is now a file or
// a link is left alone and gives false.
bool RemoveEmptiedFolders(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec)))
    return !fs::exists(fs::symlink_status(folder, ec));
  // Every folder below it, each after its parent; taken from the end, every folder comes
  // before the one that holds it. A link to a folder is a file here, and stays.
  std::vector<fs::path> folders{fs::path(folder)};
  // The vector grows during the walk, so it is walked by index; push_back may invalidate
  // iterators.
  for (size_t i = 0; i < folders.size(); ++i) {
    fs::directory_iterator it(folders[i], ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code statEc;
      if (fs::is_directory(it->symlink_status(statEc))) folders.push_back(it->path());
    }
    ec.clear();
  }
  // rmdir refuses a folder that still holds anything, so a remaining file keeps its folder and all
  // the parents. These failures are ignored because the lstat below gives the answer.
  for (size_t i = folders.size(); i-- > 0;) (void)::rmdir(folders[i].c_str());
  struct stat info {};
  return ::lstat(folder.c_str(), &info) != 0;
}

void BindFolderViewKeys(TKeyBar& bar) {
  bar.Bind(key::F(1), cmd::Help, GetMsg(kMsgHelpLabel));
  bar.Bind(key::F(2), cmd::FileInfo, GetMsg(kMsgInfoLabel));
  bar.Bind(key::F(3), cmd::FolderView, GetMsg(kMsgFilesKeyLabel));
  bar.Bind(key::F(4), cmd::DeleteFiles, GetMsg(kMsgDeleteLabel));
  bar.Bind(key::Del, cmd::DeleteFiles, GetMsg(kMsgDeleteLabel));
  bar.Bind(key::F(5), cmd::MarkByRule, GetMsg(kMsgRulesLabel));
  bar.Bind(key::AltF4, cmd::Quit, GetMsg(kMsgExitItem));
}

// The list, the catalogue and the folder record are held by reference and have to outlive the
// view.
TFolderView::TFolderView(TDuplicateList& list, FSortListT& catalogue, CataloguedFolders& folders,
                         std::vector<std::string> roots, std::unique_ptr<TKeyBar> keyBar)
    : TPickList(Rect{2, 3, ScreenWidth() - 1, ScreenHeight() - 4}, MenuColors(), 0, kItemWidth),
      list_(list), catalogue_(catalogue), folders_(folders), roots_(std::move(roots)) {
  SetFrame(kSingleFrame);
  AddHeader(GetMsg(kMsgFolderViewTitle), HeaderPos::TopCenter);
  SetScrollBar(kBarChar, kSliderChar);
  SetHelpTopic(TDuplicateList::kHelpTopic);
  SetProcessor(std::move(keyBar));
  SetMultipleChoice(kMarker, "");
  Refresh();
}

void TFolderView::Refresh() {
  lines_ = FolderLines(FindFolderCopies(catalogue_, folders_, roots_));
  // Marks go by line number and would land on other folders once the lines are rebuilt.
  ClearSelection();
  ChangeItemCount(static_cast<int>(lines_.size()));
  SetCurrent(1, 1);
}

// Also true for numbers outside the lines, as on an empty list, so after a false answer lines_[n -
// 1] may be read.
bool TFolderView::IsProtected(int n) const {
  return n < 1 || n > static_cast<int>(lines_.size()) ||
         lines_[n - 1].kind == FolderLine::Kind::Separator;
}

ItemMode TFolderView::ModeOf(int n) {
  return IsProtected(n) ? ItemMode::Protected : ItemMode::Normal;
}

std::string TFolderView::ItemText(int n, ItemMode& mode) {
  mode = ModeOf(n);
  const int width = Inner().Width() - 1;
  if (IsProtected(n)) return std::string(std::max(0, width - 1), '-') + "/";
  const FolderLine& line = lines_[n - 1];
  if (line.kind == FolderLine::Kind::Copy) {
    const std::string counts = "  " + CountText(line.folder);
    // The path gets what the counts leave, but at least 8 columns, and is padded to that width so
    // the counts line up: 77 columns with counts of 27 leave 50.
    const int room = std::max(8, width - TextWidth(counts));
    std::string left = ShortenPath(Slashed(line.folder.path), room);
    left += std::string(static_cast<size_t>(std::max(0, room - TextWidth(left))), ' ');
    return left + counts;
  }
  // "old/ is wholly inside photos/: 312 of its 312 files"
  const std::string inside = GetMsg(kMsgWhollyInside);
  // The same number stands twice because the folder is wholly inside the other.
  const std::string counts = ": " + std::to_string(line.folder.files) + GetMsg(kMsgOfItsFiles) +
                             std::to_string(line.folder.files) + GetMsg(kMsgFolderFiles);
  // Both paths share the room, and an odd column goes to the holder: 41 gives 20 and 21.
  const int room = std::max(16, width - TextWidth(inside) - TextWidth(counts));
  return ShortenPath(Slashed(line.folder.path), room / 2) + inside +
         ShortenPath(Slashed(line.holder.path), room - room / 2) + counts;
}

void TFolderView::DrawContents() {
  TPickList::DrawContents();
  if (lines_.empty()) {
    const std::string empty = GetMsg(kMsgNoFolderCopies);
    WriteInner(std::max(1, (Inner().Width() - TextWidth(empty)) / 2 + 1), 1, empty,
               Attr(Role::Text));
  }
}

void TFolderView::MarkByRule(MarkRule rule, const std::string& reference) {
  // The rule adds to the marks already set and clears none; indexes from 0 become item numbers
  // from 1.
  for (int line : FolderLinesMarkedByRule(lines_, catalogue_, rule, reference))
    SetSelected(line + 1, true);
  Redraw();
}

std::vector<std::string> TFolderView::ChosenFolders() const {
  std::vector<std::string> folders;
  for (int n = 1; n <= static_cast<int>(lines_.size()); ++n) {
    if (IsSelected(n)) folders.push_back(lines_[n - 1].folder.path);
  }
  // Without a mark, the line under the highlight is the choice, unless it is a separator or the
  // list is empty.
  if (folders.empty() && !IsProtected(Current()))
    folders.push_back(lines_[Current() - 1].folder.path);
  return folders;
}

// Only sets marks and removes none, so a caller that wants just these files marked has to clear
// the list first. Item n of the file list is slot n - 1 of the catalogue.
void TFolderView::MarkFilesBelow(const std::vector<std::string>& folders) {
  for (int n = 1; n <= catalogue_.Count(); ++n) {
    const FNodeT* node = catalogue_.Nth(n - 1);
    if (node == nullptr || node->IsSeparator()) continue;
    const std::string_view folder = FolderOf(*node);
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const std::string& f) { return InFolder(folder, f); })) {
      list_.SetSelected(n, true);
    }
  }
}

void TFolderView::ShowInformation() {
  if (IsProtected(Current())) return;
  ListBeep();
  const FolderLine& line = lines_[Current() - 1];
  auto box = TMsgBox::Create(GetMsg(kMsgFolderInfoTitle), ButtonKind::Ok, ButtonKind::None,
                             ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, -1);
  const int room = ScreenWidth() - 8;
  box->AddLine("", kAlignCenter);
  box->AddLine(ShortenPath(Slashed(line.folder.path), room), kAlignCenter);
  box->AddLine("", kAlignCenter);
  box->AddLine(GetMsg(kMsgFolderInfoFiles) + WithThousands(line.folder.files), kAlignLeft);
  box->AddLine(GetMsg(kMsgFolderInfoBytes) + WithThousands(line.folder.bytes), kAlignLeft);
  if (line.kind == FolderLine::Kind::Copy) {
    box->AddLine(GetMsg(kMsgFolderInfoCopies), kAlignLeft);
  } else {
    const std::string holderLabel = GetMsg(kMsgFolderInfoHolder);
    box->AddLine(holderLabel +
                     ShortenPath(Slashed(line.holder.path), room - TextWidth(holderLabel)),
                 kAlignLeft);
    // The first files of the holder that have no copy below the folder.
    const std::vector<int> groups = GroupOrdinals(catalogue_);
    // For each group of equal files, how many of its copies lie below the folder.
    std::unordered_map<int, int> below;
    for (int i = 0; i < catalogue_.Count(); ++i) {
      const FNodeT* node = catalogue_.Nth(i);
      // A number of 0 or more means the slot holds a real file, so the node can be used without a
      // null check.
      if (groups[static_cast<size_t>(i)] >= 0 && InFolder(FolderOf(*node), line.folder.path))
        ++below[groups[i]];
    }
    const std::string onlyLabel = GetMsg(kMsgFolderInfoOnlyThere);
    size_t shown = 0;
    for (int i = 0; i < catalogue_.Count() && shown < kDifferencesShown; ++i) {
      const FNodeT* node = catalogue_.Nth(i);
      if (groups[static_cast<size_t>(i)] < 0 || !InFolder(FolderOf(*node), line.holder.path))
        continue;
      // Each file of the holder uses up one copy from below the folder, and what is left over is
      // shown. With 2 copies below and 3 in the holder, the third is listed; a group with none
      // below starts at 0.
      int& left = below[groups[i]];
      if (left > 0) {
        --left;
        continue;
      }
      box->AddLine(onlyLabel + ShortenPath(node->FullName, room - TextWidth(onlyLabel)),
                   kAlignLeft);
      ++shown;
    }
    const int32_t unique = line.holderCatalogued - line.holder.files;
    if (unique > 0)
      box->AddLine(WithThousands(unique) + GetMsg(kMsgFolderInfoNoCopyAtAll), kAlignLeft);
  }
  box->AddLine("", kAlignCenter);
  box->Process();
}

void TFolderView::ReportFoldersKept(const std::vector<std::string>& kept) {
  if (kept.empty()) return;
  auto box = TMsgBox::Create(GetMsg(kMsgFoldersKeptTitle), ButtonKind::Ok, ButtonKind::None,
                             ButtonKind::None, 0);
  if (!box) return;
  box->SetButtonTexts(kMsgOk, -1, -1, -1, -1);
  box->AddLine("", kAlignCenter);
  const std::string label = GetMsg(kMsgFolderKeptHoldsFiles);
  for (const std::string& folder : kept) {
    box->AddLine(label + ShortenPath(Slashed(folder), ScreenWidth() - 8 - TextWidth(label)),
                 kAlignLeft);
  }
  box->AddLine("", kAlignCenter);
  box->Process();
}

void TFolderView::DeleteChosen() {
  const std::vector<std::string> folders = ChosenFolders();
  if (folders.empty()) return;
  // Earlier marks in the file list have to go, or files outside the chosen folders would be
  // deleted with them.
  list_.ClearSelection();
  MarkFilesBelow(folders);
  if (list_.MarkedCount() == 0) return;
  // The files asked for, to tell afterwards which are gone from the disk.
  struct Asked {
    std::string path;
    std::string folder;
    bool member;
  };
  // Holds copies of the paths, not nodes or views, because the deletion may take nodes out of the
  // catalogue.
  std::vector<Asked> asked;
  for (int n = 1; n <= catalogue_.Count(); ++n) {
    if (!list_.IsMarked(n)) continue;
    const FNodeT* node = catalogue_.Nth(n - 1);
    asked.push_back({node->FullName, std::string(FolderOf(*node)), node->IsArchiveMember()});
  }
  // The one deletion path: its question, the check of every file, the trash, the
  // kept-files box, the list tidied.
  list_.DeleteMarked();
  // Files that were not deleted may still be marked, and those marks came from here, not from the
  // user.
  list_.ClearSelection();
  std::unordered_map<std::string_view, bool> stillListed;
  for (int i = 0; i < catalogue_.Count(); ++i) {
    if (const FNodeT* node = catalogue_.Nth(i); node != nullptr && !node->IsSeparator())
      stillListed[node->FullName] = true;
  }
  std::vector<std::string> touched;
  for (const Asked& file : asked) {
    struct stat info {};
    // An archive member has no path of its own on the disk, so it counts as gone when the
    // catalogue no longer lists it; any other file is looked up on the disk.
    const bool gone =
        file.member ? !stillListed.contains(file.path) : ::lstat(file.path.c_str(), &info) != 0;
    if (!gone) continue;
    // Has to come before Refresh, which searches for copies with this record.
    folders_.Forget(file.folder);
    touched.push_back(file.folder);
  }
  // A folder from which nothing went was not deleted at all: it is not reported.
  std::vector<std::string> kept;
  for (const std::string& folder : folders) {
    // When the question is declined, no file is gone, so no folder is removed or reported.
    // Touching a subfolder counts for the chosen folder above it.
    if (std::none_of(touched.begin(), touched.end(),
                     [&](const std::string& t) { return InFolder(t, folder); }))
      continue;
    if (RemoveEmptiedFolders(folder)) {
      LogLine(GetMsg(kMsgFolderRemoved) + folder, 1);
    } else {
      kept.push_back(folder);
    }
  }
  // Rebuilt and drawn before the report, so the box opens over the current lines.
  Refresh();
  Draw();
  FlushScreen();
  ReportFoldersKept(kept);
}

void TFolderView::Process() {
  for (bool leave = false; !leave;) {
    Window::Process();
    switch (LastCommand()) {
      case cmd::Error:
      case cmd::Quit:
      case cmd::FolderView: leave = true; break;
      case cmd::FileInfo: ShowInformation(); break;
      case cmd::DeleteFiles: DeleteChosen(); break;
      case cmd::MarkByRule: {
        // A local copy: cancelling the menu, or choosing a rule that needs no folder, leaves the
        // remembered reference as it was.
        std::string reference = lastReference_;
        const std::optional<MarkRule> rule = AskMarkRule(reference);
        if (!rule) break;
        if (*rule == MarkRule::KeepInFolder) lastReference_ = reference;
        MarkByRule(*rule, reference);
        break;
      }
      default: break;
    }
  }
  // The marked folders' files are marked in the file list, beside what was marked there.
  std::vector<std::string> marked;
  // Unlike ChosenFolders, this does not fall back on the highlighted line, so merely looking at
  // the view marks nothing.
  for (int n = 1; n <= static_cast<int>(lines_.size()); ++n) {
    if (IsSelected(n)) marked.push_back(lines_[n - 1].folder.path);
  }
  if (!marked.empty()) MarkFilesBelow(marked);
}

void TDuplicateList::ShowFolderView() {
  std::unique_ptr<TKeyBar> bar =
      TKeyBar::Create(PickKeyTable(), keyBar_ != nullptr ? keyBar_->Row() : ScreenHeight());
  // Tested before Erase, so without a key bar the file list simply stays on the screen.
  if (!bar) return;
  BindFolderViewKeys(*bar);
  // Stands in when the list has no folder record. It is declared outside the block because the
  // view refers to it.
  CataloguedFolders none;
  Erase();
  {
    // The inner block destroys the view before the file list is drawn again.
    TFolderView view(*this, catalogue_, folders_ != nullptr ? *folders_ : none, roots_,
                     std::move(bar));
    view.Draw();
    FlushScreen();
    view.Process();
  }
  // The view may have marked or deleted files, so the counts are brought up to date before
  // drawing.
  UpdateCounts();
  Draw();
  FlushScreen();
}

}  // namespace ui
