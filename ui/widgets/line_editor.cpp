// One-line editing: cursor moves, deleting and typing within the picture, horizontal scrolling.
#include "ui/widgets/line_editor.h"

#include <algorithm>
#include <cctype>

#include "ui/widgets/command_processor.h"
#include "ui/widgets/window.h"

namespace ui {

LineEditor::LineEditor(std::string* value, std::string picture, int visible)
    : value_(value), picture_(std::move(picture)), visible_(std::max(1, visible)) {
  if (value_->size() > picture_.size()) value_->resize(picture_.size());
}

bool LineEditor::Accepts(int pos, char c) const {
  if (pos < 0 || pos >= MaxLength()) return false;
  if (picture_[static_cast<size_t>(pos)] == '9')
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  return true;
}

void LineEditor::KeepCursorVisible() {
  if (cursor_ < first_) first_ = cursor_;
  if (cursor_ >= first_ + visible_) first_ = cursor_ - visible_ + 1;
  first_ = std::max(0, first_);
}

bool LineEditor::Handle(uint8_t command, uint16_t key) {
  cursor_ = std::min(cursor_, static_cast<int>(value_->size()));  // the owner may have shortened it
  const bool replacing = Selected();
  switch (command) {
    case cmd::Left:
    case cmd::Right:
    case cmd::Home:
    case cmd::End:
    case cmd::Backspace:
    case cmd::DeleteChar:
      selected_ = false;  // a move or a deletion keeps the old text to be edited
      break;
    case cmd::Char:
    case cmd::ClearField:
      if (command == cmd::Char && replacing && !Accepts(0, static_cast<char>(key & 0xFF))) {
        ErrorBeep();  // a key the field does not take leaves the old text as it was
        return true;
      }
      selected_ = false;
      if (replacing || command == cmd::ClearField) {
        value_->clear();
        cursor_ = first_ = 0;
        if (command != cmd::Char) return true;
      }
      break;
    default: return false;
  }
  const int len = static_cast<int>(value_->size());
  switch (command) {
    case cmd::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case cmd::Right:
      if (cursor_ < len) ++cursor_;
      break;
    case cmd::Home: cursor_ = 0; break;
    case cmd::End: cursor_ = len; break;
    case cmd::Backspace:
      if (cursor_ > 0) value_->erase(static_cast<size_t>(--cursor_), 1);
      break;
    case cmd::DeleteChar:
      if (cursor_ < len) value_->erase(static_cast<size_t>(cursor_), 1);
      break;
    case cmd::Char: {
      const char c = static_cast<char>(key & 0xFF);
      if (len >= MaxLength() || !Accepts(cursor_, c)) {
        ErrorBeep();
        return true;
      }
      value_->insert(static_cast<size_t>(cursor_++), 1, c);
      break;
    }
    default: return false;
  }
  KeepCursorVisible();
  return true;
}

void LineEditor::CursorToEnd() {
  selected_ = false;
  cursor_ = static_cast<int>(value_->size());
  KeepCursorVisible();
}

void LineEditor::SelectAll() {
  CursorToEnd();
  selected_ = true;
}

void LineEditor::ClickAt(int cell) {
  selected_ = false;
  cursor_ = std::clamp(first_ + cell, 0, static_cast<int>(value_->size()));
  KeepCursorVisible();
}

std::string LineEditor::Shown() const {
  const std::string rest = value_->size() > static_cast<size_t>(first_)
                               ? value_->substr(static_cast<size_t>(first_))
                               : "";
  // Cut and padded by cells: a name with wide or accented letters still fills the field
  // exactly, and is never cut inside a character.
  std::string shown = TextPrefix(rest, visible_);
  shown.append(static_cast<size_t>(visible_ - TextWidth(shown)), ' ');
  return shown;
}

}  // namespace ui
