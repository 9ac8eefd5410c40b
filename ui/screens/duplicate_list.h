// The duplicate list: the grouped catalogue as one full-screen multiple-choice list, where
// the user marks, inspects, views and deletes surplus copies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/group/folder_copies.h"
#include "catalog/records/fsort_list.h"
#include "catalog/remove/deletion_undo.h"
#include "catalog/remove/link_copy.h"
#include "ui/screens/key_bar.h"
#include "ui/screens/mark_rules.h"
#include "ui/screens/picture_question.h"
#include "ui/widgets/pick_list.h"
#include "ui/widgets/window.h"

namespace ui {

// The list's own commands, bound on the key bar.
namespace cmd {
constexpr uint8_t DeleteFiles = 201;
constexpr uint8_t FileInfo = 202;
constexpr uint8_t ViewFile = 203;
constexpr uint8_t MarkByRule = 204;
constexpr uint8_t LinkFiles = 205;
constexpr uint8_t ShareFiles = 206;
constexpr uint8_t UndoDeletion = 207;
constexpr uint8_t FolderView = 208;
}  // namespace cmd

// The labelled bindings the list needs on its key bar.
void BindDuplicateListKeys(TKeyBar& bar);

// The list's lines are the framework's pick list over the catalogue: the pick list moves
// the highlight and keeps the marks; this class adds the groups' separators, the counts
// on its frame and what is done with the files.
class TDuplicateList : public TPickList {
 public:
  // The list over a grouped catalogue (item n is catalogue position n - 1), inside the
  // frame on rows 2 and H - 3, with the key bar as its command processor (the list owns it
  // from now on). `method` is the comparison method the catalogue was grouped by.
  TDuplicateList(FSortListT& catalogue, std::unique_ptr<TKeyBar> keyBar, int method);

  // The list's processing: runs until the user leaves (after the question) or an error
  // ends it, acting on each command that stops the pick list.
  void Process() override;

  int FirstVisible() const { return FirstShown(); }
  bool IsMarked(int n) const { return IsSelected(n); }
  int MarkedCount() const { return SelectedCount(); }
  // What deleting the marked files would free, and what deleting every surplus copy
  // (all but the largest file of each group) would.
  int64_t MarkedBytes() const { return markedBytes_; }
  // What the marked deletion would free: the marked bytes, less the copy the deletion
  // keeps of each group marked whole (its last member).
  int64_t WouldFreeBytes() const;
  int64_t SurplusBytes() const { return surplusBytes_; }
  // Separators are protected: never highlighted, never marked.
  bool IsProtected(int n) const;
  // The line shown for item n: the marker cell and the full name.
  std::string ItemText(int n) const;
  TKeyBar* KeyBar() const { return keyBar_; }
  // Highlights item p (or the first file after it) and keeps the highlight on the screen
  // row where it was, with no blank rows while lines lie above; see the .cpp.
  void PlaceHighlight(int p);
  // Marks what a rule marks, in addition to the marks already set.
  void MarkByRule(MarkRule rule, const std::string& folder = {});
  // Takes the list's place on a screen that changed size and draws it there.
  void Relayout();
  // What the last deletion or Undo did, shown on the bottom frame until a mark changes.
  const std::string& Summary() const { return summary_; }
  // The deletions of this list that Undo can still reach.
  size_t UndoableDeletions() const { return history_.Count(); }
  // What the folder view (F3) works the folder copies out from: the files the search
  // catalogued in each folder before grouping, and its roots. Without them it shows none.
  void SetFolderCounts(CataloguedFolders* folders, std::vector<std::string> roots) {
    folders_ = folders;
    roots_ = std::move(roots);
  }

  // The pick list's item: the full name, shortened to the line (the pick list puts the
  // marker cell before it), or the separator's rule.
  std::string ItemText(int n, ItemMode& mode) override;
  ItemMode ModeOf(int n) override;

  int32_t HelpTopic() const override { return kHelpTopic; }
  static constexpr int32_t kHelpTopic = 250;

 protected:
  void DrawContents() override;
  void Redraw() override;
  void MarkChanged(int n, bool on) override;
  void SelectionCleared() override { markedBytes_ = 0; }

 private:
  // The text of item n after the marker cell.
  std::string LineText(int n) const;
  // Counts the surplus copies and bytes again and shows both counts on the frame.
  void UpdateCounts();
  void ShowCounts();
  // After records left the catalogue: the groups are tidied, the marks cleared, and the
  // highlight goes to the first file at or after old position p (1-based).
  void AfterRemoval(int p);
  // After the file of item n (which freed `bytes`) was deleted and its slot emptied, in a
  // list whose groups are tidy: the slot closes (or, for a group left with one file, the
  // group and a separator beside it go) and the counts change by what the group lost,
  // without a pass over a list that may hold a million files. The result is what
  // AfterRemoval gives; false, changing nothing, where AfterRemoval must do the work.
  bool AfterRemovalInGroup(int n, int64_t bytes);
  // The catalogue's new length as the item count, every mark dropped.
  void RecountItems();

  bool AskLeave();
  void DeleteHighlighted();
  void DeleteMarked();
  void ShowInformation();
  void ViewHighlighted();
  // What became of one file the user asked to delete.
  enum class ItemOutcome { Deleted, KeptByCheck, NotDeleted };
  // The lines of one file in the kept-files box: why it stays, then what else went wrong.
  using KeptLines = std::vector<std::string>;
  // Deletes the file of item n once the safety questions and the check before deletion
  // allow it (a GIF that shares only its colours with its group also asks `pictures`); a
  // file the check kept, or one left under a hidden name, joins `kept` with its reasons.
  // `copy` is the copy a marked deletion keeps of the group (see DeleteDuplicate).
  ItemOutcome DeleteItem(int n, std::vector<KeptLines>& kept, PictureQuestion& pictures,
                         int copy = kWholeGroup);
  // The marked files deleted in list order under a busy window of their own; Esc stops the
  // deletion between two files. `stays[n]` is set for each item that stays listed: a file
  // the check kept, and every file the deletion did not reach.
  void DeleteMarkedFiles(std::vector<KeptLines>& kept, std::vector<bool>& stays);
  void AskRule();
  // The marked files, or the highlighted one, replaced by links to their kept copy or by
  // its shared blocks (duplicate_linking.cpp).
  void ReplaceFiles(LinkKind kind);
  // The kept-files box, under the deletion's summary line.
  void ReportKept(const std::vector<KeptLines>& kept);
  // The texts of both deletion questions: the title and the question naming the action.
  // `toTrash`: every file goes to the trash (the trash is on and none is inside an
  // archive, whose members go for good); else the question says "permanently".
  static std::string QuestionTitle(bool toTrash);
  static std::string QuestionText(int files, int64_t bytes, bool toTrash);
  // The end of a deletion, while its records are still in their slots: the deletion is
  // kept for Undo and its summary made, for the frame and the head of the kept-files box.
  void FinishDeletion();
  // F9: the last deletion that went to the trash comes back (see DeletionHistory).
  void UndoLastDeletion();

  // What one deletion did, as its summary tells it.
  struct Tally {
    int trashed = 0;
    int deleted = 0;  // for good
    int64_t freed = 0;
    std::vector<std::pair<int32_t, int>> kept;  // reason text, files
    bool noTrash = false;  // a file no trash could take: the box says how to delete for good
    void Keep(int32_t reasonMsg);
    int Kept() const;
  };
  // The folder view over the list, until the user comes back to the files (folder_view.cpp).
  void ShowFolderView();
  friend class TFolderView;

  FSortListT& catalogue_;
  TKeyBar* keyBar_;
  int method_;
  int64_t markedBytes_ = 0;
  int64_t surplusBytes_ = 0;
  // As UpdateCounts last found them: whether tidying the groups would change nothing, and
  // the surplus copies it would count.
  bool tidy_ = false;
  int32_t tidyDupes_ = 0;
  int totalHeader_ = -1;
  int markedHeader_ = -1;
  std::string lastFolder_;  // the reference folder typed last, offered again
  DeletionRecorder recorder_;
  DeletionHistory history_;
  Tally tally_;
  std::string summary_;
  CataloguedFolders* folders_ = nullptr;
  std::vector<std::string> roots_;
};

// A path in at most `cells` cells: whole when it fits, else shortened in the middle
// ("/home/me/…/photos/IMG_0042.JPG"): the file name stays whole, with as many whole
// folders from either end as fit; a file name that cannot fit keeps its end.
std::string ShortenPath(const std::string& path, int cells);
// A path as the boxes of a screen `width` columns wide show it: ShortenPath to width - 8.
std::string ShortenedName(const std::string& name, int width);
// A byte count: exact with thousands separators, or, when `compact`, in the largest unit
// that keeps a whole number part ("1.5 GB"); a blank ends it.
std::string BytesText(int64_t bytes, bool compact);
// The bytes a deletion of the file frees: a member's packed size, a file's size.
int64_t FreedBytes(const FNodeT& node);

}  // namespace ui
