// The duplicate list's folder view: folders that are copies of folders, marked, inspected and deleted as folders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog/group/folder_copies.h"
#include "catalog/records/fsort_list.h"
#include "ui/screens/key_bar.h"
#include "ui/screens/mark_rules.h"
#include "ui/widgets/pick_list.h"

namespace ui {

class TDuplicateList;

// One line of the folder view: a folder of a copy group, a contained folder, or the rule
// between two groups.
struct FolderLine {
  enum class Kind { Copy, Contained, Separator };
  Kind kind = Kind::Separator;
  int group = -1;  // the copy group of a Copy line
  FolderEntry folder;
  FolderEntry holder;  // what holds a Contained folder
  int32_t holderCatalogued = 0;
};

// The lines in the view's order: the folders of each copy group, a separator between two
// groups, and after the groups (and one more separator) the contained folders.
std::vector<FolderLine> FolderLines(const FolderCopies& copies);

// The 0-based lines a rule marks: in every copy group all folders but the one the rule
// keeps (the first, the one with the newest or oldest file, the shortest path), or with
// KeepInFolder every folder outside `reference` in a group that has one inside it.
// Contained folders are no group and are never marked by a rule.
std::vector<int> FolderLinesMarkedByRule(const std::vector<FolderLine>& lines,
                                         const FSortListT& list, MarkRule rule,
                                         const std::string& reference = {});

// Removes `folder` and the folders below it that are empty, the deepest first, each with
// rmdir alone: nothing that holds a file goes, and links are never followed. Answers
// whether `folder` itself is gone.
bool RemoveEmptiedFolders(const std::string& folder);

// The view, over the duplicate list it was opened from: F3 or Esc goes back with the files
// below the marked folders marked in the list, F2 shows a folder's counts, F5 marks by a
// rule, F4 deletes the files below the marked folders (or the highlighted one) through the
// list's deletion and then removes the folders it left empty.
class TFolderView : public TPickList {
 public:
  TFolderView(TDuplicateList& list, FSortListT& catalogue, CataloguedFolders& folders,
              std::vector<std::string> roots, std::unique_ptr<TKeyBar> keyBar);

  void Process() override;

  const std::vector<FolderLine>& Lines() const { return lines_; }
  bool IsProtected(int n) const;
  void MarkByRule(MarkRule rule, const std::string& reference = {});

  std::string ItemText(int n, ItemMode& mode) override;
  ItemMode ModeOf(int n) override;

 protected:
  void DrawContents() override;

 private:
  // Works the folder copies out again from the list as it is now.
  void Refresh();
  // The folders of the marked lines, or of the highlighted one when none is marked.
  std::vector<std::string> ChosenFolders() const;
  // Marks in the list every file below one of `folders`, and nothing else.
  void MarkFilesBelow(const std::vector<std::string>& folders);
  void ShowInformation();
  void DeleteChosen();
  void ReportFoldersKept(const std::vector<std::string>& kept);

  TDuplicateList& list_;
  FSortListT& catalogue_;
  CataloguedFolders& folders_;
  std::vector<std::string> roots_;
  std::vector<FolderLine> lines_;
  std::string lastReference_;
};

// Binds the view's keys on its own key bar.
void BindFolderViewKeys(TKeyBar& bar);

}  // namespace ui
