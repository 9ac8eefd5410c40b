// Editing one line of text in a limited field: shared by dialog edits and entry fields.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// One line of text in a field of limited length shown in a narrower visible width.
class LineEditor {
 public:
  // `picture` gives the length; each of its characters says what may stand there:
  // '9' a digit, anything else any character.
  LineEditor(std::string* value, std::string picture, int visible);

  // Acts on an editing command (cursor moves, Backspace, Del, typed characters, emptying
  // the field); true when the command was an editing one. A character that does not fit
  // beeps. While the whole text is selected, a typed character replaces it; a cursor
  // move, Backspace or Del keeps it and acts as usual.
  bool Handle(uint8_t command, uint16_t key);
  // The cursor to the end, as when the field is entered.
  void CursorToEnd();
  // The cursor to the end with the whole text selected: the field just got the focus.
  void SelectAll();
  // True while the whole text is selected (shown so, replaced by the first typed key).
  bool Selected() const { return selected_ && !value_->empty(); }
  // A click at a visible cell (0-based) puts the cursor there.
  void ClickAt(int cell);

  // The visible part, padded to the visible width.
  std::string Shown() const;
  // The cursor's cell inside the visible part (0-based).
  int CursorCell() const { return cursor_ - first_; }
  int Cursor() const { return cursor_; }
  int First() const { return first_; }
  int Visible() const { return visible_; }
  int MaxLength() const { return static_cast<int>(picture_.size()); }

 private:
  bool Accepts(int pos, char c) const;
  void KeepCursorVisible();
  std::string* value_;
  std::string picture_;
  int visible_;
  int cursor_ = 0;
  int first_ = 0;
  bool selected_ = false;
};

}  // namespace ui
