// The entry screen: moving between fields, editing, scrolling the field area.
#include "ui/widgets/entry_screen.h"

#include <algorithm>

#include "ui/term/display.h"

namespace ui {

// Fields live in a scrolled area with 1-based rows, and top_ maps that area onto the window:
// window row = field row - top_ + 1. A command goes to the current field's editor first; what the
// editor declines either moves between fields or falls through to Window. Key moves end in
// SetCurrentField, which selects the text, scrolls and redraws. current_ means something only
// while fields_ is not empty, so emptiness is tested before it is used as an index.
TEntryScreen::TEntryScreen(const Rect& inner, const ColorSet& colors) : Window(inner, colors) {}

int TEntryScreen::AddStringField(int row, int col, int width, std::string* value,
                                 std::string picture, int32_t helpIndex, std::string prompt) {
  const int visible = std::max(1, width);
  fields_.push_back(Field{row, col, visible, std::move(prompt), helpIndex,
                          LineEditor(value, std::move(picture), visible)});
  // The first field is current without SetCurrentField ever running, so its text is selected here.
  if (fields_.size() == 1) fields_.back().editor.SelectAll();
  return FieldCount() - 1;
}

int TEntryScreen::FieldCol(const Field& f) const {
  // The editable part starts one blank after the prompt: col 3 with a prompt 4 cells wide gives 3
  // + 4 + 1 = 8.
  return f.col + TextWidth(f.prompt) + (f.prompt.empty() ? 0 : 1);
}

int TEntryScreen::LastRow() const {
  int last = 1;
  for (const Field& f : fields_) last = std::max(last, f.row);
  return last;
}

void TEntryScreen::SetCurrentField(int index) {
  // This also drops the -1 that LastItem passes when there are no fields.
  if (index < 0 || index >= FieldCount()) return;
  current_ = index;
  fields_[static_cast<size_t>(current_)].editor.SelectAll();
  KeepVisible();
  if (IsShown()) Draw();
}

int32_t TEntryScreen::HelpTopic() const {
  if (fields_.empty()) return Window::HelpTopic();
  return fields_[static_cast<size_t>(current_)].help;
}

void TEntryScreen::KeepVisible() {
  if (fields_.empty()) return;
  const int rows = Inner().Height();
  const int row = fields_[static_cast<size_t>(current_)].row;
  if (row < top_) top_ = row;
  // Scrolls just far enough: with 10 rows and top_ 1, a field on row 14 gives top_ = 5, so rows 5
  // to 14 show.
  if (row >= top_ + rows) top_ = row - rows + 1;
  top_ = std::clamp(top_, 1, std::max(1, LastRow() - rows + 1));
}

void TEntryScreen::PlaceCursor() {
  Display* display = TheDisplay();
  if (display == nullptr || fields_.empty()) return;
  const Field& f = fields_[static_cast<size_t>(current_)];
  display->ShowCursor(Inner().x1 + FieldCol(f) - 1 + f.editor.CursorCell(),
                      Inner().y1 + f.row - top_);
}

void TEntryScreen::DrawContents() {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    const int row = f.row - top_ + 1;
    if (row < 1 || row > Inner().Height()) continue;
    const bool current = static_cast<int>(i) == current_;
    if (!f.prompt.empty())
      WriteInner(f.col, row, f.prompt, Attr(current ? Role::SelPrompt : Role::Prompt));
    const Role look = !current ? Role::Field : f.editor.Selected() ? Role::Block : Role::SelField;
    WriteInner(FieldCol(f), row, f.editor.Shown(), Attr(look));
  }
  SetScrollValue(fields_.empty() ? 1 : fields_[static_cast<size_t>(current_)].row, LastRow());
  DrawScrollBar();
  if (IsShown()) PlaceCursor();
}

void TEntryScreen::Move(int step, bool endPastLast) {
  if (fields_.empty()) return;
  const int next = current_ + step;
  // Stepping past the last field ends the loop only if endPastLast is set; stepping before the
  // first does nothing.
  if (next >= FieldCount()) {
    if (endPastLast) Finish(cmd::Done);
    return;
  }
  if (next < 0) return;
  SetCurrentField(next);
}

void TEntryScreen::Process() {
  Window::Process();
  if (Display* display = TheDisplay()) display->HideCursor();
}

void TEntryScreen::HandleCommand(uint8_t command) {
  if (!fields_.empty() &&
      fields_[static_cast<size_t>(current_)].editor.Handle(command, Event().code)) {
    Draw();
    return;
  }
  const int rows = Inner().Height();
  switch (command) {
    case cmd::Select:
    case cmd::NextField:
    case cmd::Down: Move(1, true); return;
    case cmd::PrevField:
    case cmd::Up: Move(-1, false); return;
    // A page counts fields, not rows, and is cut to the fields left: with 10 rows, 12 fields and
    // index 5, the step is min(10, 6) = 6, landing on index 11.
    case cmd::PageDown: Move(std::min(rows, FieldCount() - 1 - current_), false); return;
    case cmd::PageUp: Move(-std::min(rows, current_), false); return;
    case cmd::FirstItem: SetCurrentField(0); return;
    case cmd::LastItem: SetCurrentField(FieldCount() - 1); return;
    case cmd::MouseSelect: {
      const int col = Event().col - Inner().x1 + 1;
      const int row = Event().row - Inner().y1 + top_;
      for (size_t i = 0; i < fields_.size(); ++i) {
        Field& f = fields_[i];
        if (f.row != row || col < FieldCol(f) || col >= FieldCol(f) + f.width) continue;
        // SetCurrentField would select the whole text, so the index is set directly and ClickAt
        // gets the 0-based cell inside the field.
        current_ = static_cast<int>(i);
        f.editor.ClickAt(col - FieldCol(f));
        Draw();
        return;
      }
      return;
    }
    default: Window::HandleCommand(command); return;
  }
}

}  // namespace ui
