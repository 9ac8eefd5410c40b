// The pick list: drawing, moving past protected items, marking, blocks, clicks.
#include "ui/widgets/pick_list.h"

#include <algorithm>

namespace ui {

// Keeps a list of items counted from 1, with one highlight, optional marks and the first item
// shown, and turns commands and clicks into changes of these. A move goes through MoveTo to Seek,
// which looks for an unprotected item and scrolls; Redraw then paints by way of Draw, DrawContents
// and DrawItem. SetSelected, ClearSelection and ChangeItemCount change marks_, keep selected_ in
// step and tell a derived list. Texts and modes are asked for again at each draw or move, not
// stored.
TPickList::TPickList(const Rect& inner, const ColorSet& colors, int itemCount, int itemWidth)
    : Window(inner, colors), count_(std::max(0, itemCount)), itemWidth_(itemWidth) {
  marks_.assign(static_cast<size_t>(count_) + 1, false);
  // No callback is set yet and virtual calls stop at this class during construction, so every item
  // counts as normal and the highlight lands on item 1, or on 0 in an empty list.
  SetCurrent(1, 1);
}

void TPickList::SetMultipleChoice(std::string leftMarker, std::string rightMarker) {
  multiple_ = true;
  leftMarker_ = std::move(leftMarker);
  rightMarker_ = std::move(rightMarker);
}

std::string TPickList::ItemText(int item, ItemMode& mode) {
  mode = ItemMode::Normal;
  return itemText_ ? itemText_(item, mode) : std::string();
}

ItemMode TPickList::ModeOf(int item) {
  ItemMode mode = ItemMode::Normal;
  ItemText(item, mode);
  return mode;
}

bool TPickList::Markable(int item) {
  const ItemMode mode = ModeOf(item);
  return mode == ItemMode::Normal || mode == ItemMode::Alternate;
}

int TPickList::FreeFrom(int item, int step) {
  for (int i = item; i >= 1 && i <= count_; i += step)
    if (Free(i)) return i;
  return 0;
}

int TPickList::Columns() const {
  if (!columnLayout_ || itemWidth_ <= 0) return 1;
  return std::max(1, Inner().Width() / itemWidth_);
}

void TPickList::KeepVisible() {
  // The first item shown always begins a row.
  const int cols = Columns();
  const int page = PageItems();
  const auto rowStart = [cols](int item) { return std::max(0, item - 1) / cols * cols + 1; };
  if (current_ < first_) first_ = rowStart(current_);
  // Puts the highlight's row at the bottom: with 3 columns, 4 rows and the highlight on 20, its
  // row starts at 19 and first_ becomes 19 - 12 + 3 = 10.
  if (current_ >= first_ + page) first_ = rowStart(current_) - page + cols;
  const int lastFirst = std::max(1, rowStart(count_) - page + cols);
  first_ = std::clamp(rowStart(first_), 1, lastFirst);
}

bool TPickList::Seek(int item, int preferStep) {
  if (count_ == 0) {
    current_ = 0;
    return false;
  }
  item = std::clamp(item, 1, count_);
  int target = FreeFrom(item, preferStep);
  // A move into the edge turns back: Up from item 2 with item 1 protected finds nothing from 1
  // upwards, then searches down from 1 and returns to 2.
  if (target == 0) target = FreeFrom(item, -preferStep);
  if (target == 0) return false;  // every item is protected: the highlight stays
  current_ = target;
  KeepVisible();
  return true;
}

void TPickList::MoveTo(int item, int preferStep) {
  if (Seek(item, preferStep)) Redraw();
}

void TPickList::Redraw() {
  if (IsShown()) Draw();
}

void TPickList::PlaceCurrent(int item, int first) {
  first_ = std::max(1, first);
  current_ = 0;
  // When every item is protected Seek sets nothing, so the wanted item is highlighted anyway, held
  // within 1..count_; only an empty list keeps 0.
  if (!Seek(item, 1) && count_ > 0) current_ = std::clamp(item, 1, count_);
  KeepVisible();
}

void TPickList::SetCurrent(int item, int first) {
  PlaceCurrent(item, first);
  if (count_ > 0) Redraw();
}

void TPickList::ChangeItemCount(int count) {
  count_ = std::max(0, count);
  // The marks of items that went away go with them.
  for (size_t i = static_cast<size_t>(count_) + 1; i < marks_.size(); ++i) {
    if (!marks_[i]) continue;
    // The mark and the total change before the call, so an override sees the new state. Going from
    // 10 items to 7 visits 8, 9 and 10.
    marks_[i] = false;
    --selected_;
    MarkChanged(static_cast<int>(i), false);
  }
  marks_.resize(static_cast<size_t>(count_) + 1, false);
  if (blockStart_ > count_) blockStart_ = 0;
}

void TPickList::SetItemCount(int count) {
  ChangeItemCount(count);
  PlaceCurrent(std::min(std::max(current_, 1), std::max(count_, 1)), first_);
  if (count_ > 0) Redraw();
}

bool TPickList::IsSelected(int item) const {
  return item >= 1 && item <= count_ && marks_[static_cast<size_t>(item)];
}

void TPickList::SetSelected(int item, bool on) {
  // Unmarking works in any mode, so an item that has since become protected can still lose its
  // mark. Refusing item 0 lets the marking commands pass current_ of an empty list.
  if (item < 1 || item > count_ || (on && !Markable(item))) return;
  if (marks_[static_cast<size_t>(item)] == on) return;
  marks_[static_cast<size_t>(item)] = on;
  selected_ += on ? 1 : -1;
  MarkChanged(item, on);
}

void TPickList::ClearSelection() {
  std::fill(marks_.begin(), marks_.end(), false);
  selected_ = 0;
  SelectionCleared();
}

// Draws one item in `width` cells from column `col` of its row.
void TPickList::DrawItem(int item, int col, int width) {
  const int row = (item - first_) / Columns() + 1;
  if (item > count_) {
    WriteInner(col, row, std::string(static_cast<size_t>(width), ' '), Attr(Role::Text));
    return;
  }
  const int leftWidth = TextWidth(leftMarker_);
  ItemMode mode = ItemMode::Normal;
  std::string text = ItemText(item, mode);
  const bool lit = item == current_;
  Role role = Role::Text;
  switch (mode) {
    case ItemMode::Normal: role = lit ? Role::SelItem : Role::Text; break;
    case ItemMode::Protected: role = Role::ProItem; break;
    case ItemMode::SemiProtected: role = lit ? Role::SelItem : Role::ProItem; break;
    case ItemMode::Alternate: role = lit ? Role::AltSelItem : Role::AltItem; break;
  }
  const uint8_t attr = Attr(role);
  std::string line;
  if (multiple_) {
    const bool marked = marks_[static_cast<size_t>(item)];
    line = marked ? leftMarker_ : std::string(static_cast<size_t>(leftWidth), ' ');
  }
  line += text;
  if (multiple_ && !rightMarker_.empty()) {
    // The right marker keeps its column whatever the text: with a width of 40, an item width of 12
    // and a 1-cell marker, room is 11 and the marker stands in cell 12.
    const int room = std::min(width, itemWidth_) - TextWidth(rightMarker_);
    line = TextPrefix(line, room);
    line += std::string(static_cast<size_t>(std::max(0, room - TextWidth(line))), ' ');
    line += marks_[static_cast<size_t>(item)]
                ? rightMarker_
                : std::string(static_cast<size_t>(TextWidth(rightMarker_)), ' ');
  }
  // Most lines fit: they are measured once, and cut only when they do not.
  int cells = TextWidth(line);
  if (cells > width) {
    line = TextPrefix(line, width);
    cells = TextWidth(line);
  }
  // The padding overwrites what the cells held before; a cut in front of a wide character can also
  // leave the line one cell short.
  line += std::string(static_cast<size_t>(std::max(0, width - cells)), ' ');
  WriteInner(col, row, line, attr);
  if (multiple_ && marks_[static_cast<size_t>(item)] && !lit)
    WriteInner(col, row, leftMarker_, Attr(Role::Marker));
}

void TPickList::DrawContents() {
  const int cols = Columns();
  const int width = Inner().Width();
  const int cellWidth = cols == 1 ? width : itemWidth_;
  for (int r = 0; r < Rows(); ++r) {
    for (int c = 0; c < cols; ++c) DrawItem(first_ + r * cols + c, 1 + c * cellWidth, cellWidth);
    const int rest = width - cols * cellWidth;
    if (rest > 0)
      WriteInner(1 + cols * cellWidth, r + 1, std::string(static_cast<size_t>(rest), ' '),
                 Attr(Role::Text));
  }
  // Window::Draw paints the bar before the contents, still with the old value, so it is painted
  // again once the slider is placed.
  SetScrollValue(std::max(1, current_), std::max(1, count_));
  DrawScrollBar();
}

void TPickList::HandleCommand(uint8_t command) {
  const int cols = Columns();
  const int page = PageItems();
  switch (command) {
    case cmd::Up: MoveTo(current_ - cols, -1); return;
    case cmd::Down: MoveTo(current_ + cols, 1); return;
    case cmd::Left:
    case cmd::Right:
      if (cols == 1) break;
      MoveTo(current_ + (command == cmd::Left ? -1 : 1), command == cmd::Left ? -1 : 1);
      return;
    case cmd::PageUp:
      first_ = std::max(1, first_ - page);
      MoveTo(current_ - page, -1);
      return;
    case cmd::PageDown:
      first_ = std::min(std::max(1, count_ - page + 1), first_ + page);
      MoveTo(current_ + page, 1);
      return;
    case cmd::Home:
    case cmd::FirstItem: MoveTo(1, 1); return;
    case cmd::End:
    case cmd::LastItem: MoveTo(count_, -1); return;
    case cmd::MouseSelect: {
      const Rect in = Inner();
      const int column = cols == 1 ? 0 : (Event().col - in.x1) / itemWidth_;
      if (in.Contains(Event().col, Event().row) && column < cols) {
        // With first_ at 7 and 3 columns, a click in the second row and third column gives 7 + 1 *
        // 3 + 2 = 12.
        const int item = first_ + (Event().row - in.y1) * cols + column;
        if (item <= count_ && Free(item)) {
          current_ = item;
          Redraw();
        }
      }
      return;
    }
    default: break;
  }
  if (!multiple_) {
    Window::HandleCommand(command);
    return;
  }
  switch (command) {
    case cmd::ToggleMark: SetSelected(current_, !IsSelected(current_)); break;
    case cmd::Mark: SetSelected(current_, true); break;
    case cmd::Unmark: SetSelected(current_, false); break;
    case cmd::ToggleAll: {
      // Taken before the loop because SetSelected changes the count: if there is any mark, all are
      // removed, otherwise every markable item is marked.
      const bool none = SelectedCount() == 0;
      for (int i = 1; i <= count_; ++i) SetSelected(i, none);
      break;
    }
    case cmd::UnmarkAll: ClearSelection(); break;
    case cmd::BlockBegin: blockStart_ = current_; break;
    case cmd::BlockEnd:
      // A block runs downwards only: begun on 3 and ended on 6 it marks the markable items from 3
      // to 6, while an end above the start marks nothing.
      if (blockStart_ >= 1 && blockStart_ <= current_)
        for (int i = blockStart_; i <= current_; ++i) SetSelected(i, true);
      blockStart_ = 0;
      break;
    default: Window::HandleCommand(command); return;
  }
  Redraw();
}

}  // namespace ui
