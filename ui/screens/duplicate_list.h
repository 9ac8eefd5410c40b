// The duplicate list: the grouped catalogue as one full-screen multiple-choice list, where
// the user marks, inspects, views and deletes surplus copies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/fsort_list.h"
#include "ui/screens/key_bar.h"
#include "ui/screens/picture_question.h"
#include "ui/widgets/window.h"

namespace ui {

// The list's own commands, bound on the key bar.
namespace cmd {
constexpr uint8_t DeleteFiles = 201;
constexpr uint8_t FileInfo = 202;
constexpr uint8_t ViewFile = 203;
}  // namespace cmd

// The six labelled bindings the list needs on its key bar.
void BindDuplicateListKeys(TKeyBar& bar);

class TDuplicateList : public Window {
 public:
  // The list over a grouped catalogue (item n is catalogue position n - 1), inside the
  // frame on rows 2 and H - 3, with the key bar as its command processor (the list owns it
  // from now on). `method` is the comparison method the catalogue was grouped by.
  TDuplicateList(FSortListT& catalogue, std::unique_ptr<TKeyBar> keyBar, int method);

  // The list's processing: runs until the user leaves (after the question) or an error
  // ends it, acting on each command that stops the pick list.
  void Process() override;

  int ItemCount() const { return itemCount_; }
  int Current() const { return current_; }
  int FirstVisible() const { return first_; }
  bool IsMarked(int n) const;
  int MarkedCount() const;
  // Separators are protected: never highlighted, never marked.
  bool IsProtected(int n) const;
  // The text shown for item n: the marker cell and the full name.
  std::string ItemText(int n) const;
  TKeyBar* KeyBar() const { return keyBar_; }
  // Moves the highlight to item n (the next selectable item at or after it).
  void SetCurrent(int n);
  // Where the highlight goes after a deletion at position p; see the .cpp.
  void PlaceHighlight(int p);
  // Takes the list's place on a screen that changed size and draws it there.
  void Relayout();

  int32_t HelpTopic() const override { return kHelpTopic; }
  static constexpr int32_t kHelpTopic = 250;

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;

 private:
  int VisibleRows() const { return Inner().Height(); }
  // The highest item number the highlight may take: 1 even when the list is empty.
  int LastItem() const { return std::max(1, itemCount_); }
  void Move(int delta);
  void MoveToEdge(bool last);
  void Scroll();
  void SetMark(int n, bool on);
  void Redraw();

  bool AskLeave();
  void DeleteHighlighted();
  void DeleteMarked();
  void ShowInformation();
  void ViewHighlighted();
  // Deletes the file of item n once the safety questions and the check before deletion
  // allow it (a GIF that shares only its colours with its group also asks `pictures`); a
  // kept file joins `kept` with its reason. True when the file was deleted.
  bool DeleteItem(int n, std::vector<std::string>& kept, PictureQuestion& pictures);
  void ReportKept(const std::vector<std::string>& kept);

  FSortListT& catalogue_;
  TKeyBar* keyBar_;
  int method_;
  int itemCount_;
  int current_ = 1;
  int first_ = 1;
  int blockStart_ = 0;  // 0: no block start remembered
  std::vector<bool> marks_;  // by item number; index 0 unused
  int totalHeader_ = -1;
};

// The information box's second line: the name, or "..." and its tail when it is longer
// than `width` - 8 characters.
std::string ShortenedName(const std::string& name, int width);
// A whole number with the country's thousands separator.
std::string WithThousands(int64_t value);

}  // namespace ui
