// Pick lists: scrolling single or multiple-choice lists of items from a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

namespace ui {

enum class ItemMode : uint8_t {
  Normal,
  Protected,      // never highlighted, never marked (separator lines)
  SemiProtected,  // may be highlighted, never marked
  Alternate,      // a normal item drawn in the alternate colour
};

// The texts come from a callback that also marks each item normal, protected,
// semi-protected or alternate; single or multiple choice with left and right marker
// strings and the marking commands. A derived list may give the texts and modes itself,
// follow every change of a mark, and draw itself again in its own way.
class TPickList : public Window {
 public:
  // Item i (1-based): its text, and its mode through `mode` (Normal unless set).
  using ItemTextFn = std::function<std::string(int item, ItemMode& mode)>;

  TPickList(const Rect& inner, const ColorSet& colors, int itemCount, int itemWidth);

  void SetItemText(ItemTextFn fn) { itemText_ = std::move(fn); }
  // Marking commands act only on a multiple-choice list.
  void SetMultipleChoice(std::string leftMarker, std::string rightMarker);
  bool MultipleChoice() const { return multiple_; }

  int ItemCount() const { return count_; }
  // Changes the count (after items went away): marks of vanished items are dropped and
  // the highlight is kept inside the list, off protected items.
  void SetItemCount(int count);
  int ItemWidth() const { return itemWidth_; }
  // Lays the items out in as many columns of ItemWidth cells as the window holds, filled
  // row by row (Left and Right then move along a row, Up and Down by a whole row).
  void SetColumnLayout(bool on) { columnLayout_ = on; }
  int Columns() const;

  // The highlighted item (1-based; 0 for an empty list) and the first one shown.
  int Current() const { return current_; }
  int FirstShown() const { return first_; }
  // Highlights an item and shows `first` at the top (kept in range); a protected item
  // moves the highlight to the next free one.
  void SetCurrent(int item, int first);
  void SetCurrent(int item) { SetCurrent(item, first_); }

  bool IsSelected(int item) const;
  void SetSelected(int item, bool on);
  int SelectedCount() const { return selected_; }
  void ClearSelection();

  // The text and mode of an item through the callback (virtual for derived lists).
  virtual std::string ItemText(int item, ItemMode& mode);
  // The mode alone: by default through ItemText; a derived list whose texts cost more to
  // make than their modes answers it without them (every move asks it of the items it
  // passes).
  virtual ItemMode ModeOf(int item);

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;
  // Draws the list again after a move or a change of marks, when it is on the screen.
  virtual void Redraw();
  // Item `item` was marked (`on`) or unmarked, by a command or a call; an item that went
  // away with its mark (SetItemCount) is unmarked here too.
  virtual void MarkChanged(int /*item*/, bool /*on*/) {}
  // Every mark was dropped at once (ClearSelection).
  virtual void SelectionCleared() {}
  // SetCurrent without drawing, for a derived list that draws when all its own changes are
  // done.
  void PlaceCurrent(int item, int first);
  // A new count as SetItemCount sets it, without placing the highlight or drawing: the
  // caller places the highlight next (Current and FirstShown are still the old ones).
  void ChangeItemCount(int count);

 private:
  bool Free(int item) { return ModeOf(item) != ItemMode::Protected; }
  bool Markable(int item);
  // The nearest free item from `item` in direction `step`, or 0 when there is none.
  int FreeFrom(int item, int step);
  // Highlights the nearest free item from `item`, preferring direction `preferStep`, and
  // keeps it in view; false when there is none (the highlight stays, or in an empty list
  // is 0).
  bool Seek(int item, int preferStep);
  void MoveTo(int item, int preferStep);
  void KeepVisible();
  int Rows() const { return Inner().Height(); }
  // Items on one screenful.
  int PageItems() const { return Rows() * Columns(); }
  void DrawItem(int item, int col, int width);

  ItemTextFn itemText_;
  int count_;
  int itemWidth_;
  int current_ = 0;
  int first_ = 1;
  bool multiple_ = false;
  bool columnLayout_ = false;
  std::string leftMarker_, rightMarker_;
  std::vector<bool> marks_;
  int selected_ = 0;  // the marks set in marks_
  int blockStart_ = 0;
};

}  // namespace ui
