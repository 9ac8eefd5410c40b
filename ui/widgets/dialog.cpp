// Dialog boxes and their controls: drawing, hot letters, clicks, moving between controls.
#include "ui/widgets/dialog.h"

#include <algorithm>
#include <cctype>

#include "ui/term/display.h"
#include "ui/term/keys.h"

namespace ui {
namespace {

// Draws a label with its hot letter picked out.
void DrawLabel(Dialog& d, int col, int row, const HotLabel& label, uint8_t attr, uint8_t hotAttr) {
  d.Write(col, row, label.text, attr);
  // The whole label goes out first and the hot letter is written over it in its own colour; hotPos
  // -1 leaves the label in one colour.
  if (label.hotPos >= 0) {
    std::string hot(1, label.text[static_cast<size_t>(label.hotPos)]);
    d.Write(col + label.hotPos, row, hot, hotAttr);
  }
}

// The dialogs whose loop is running, in the order they started.
std::vector<Dialog*>& OpenDialogs() {
  static std::vector<Dialog*> open;
  return open;
}

// Called both when a dialog's loop ends and when the dialog is destroyed, so it must cope with a
// dialog that is no longer listed: the erase then covers an empty range.
void Forget(Dialog* dialog) {
  std::vector<Dialog*>& open = OpenDialogs();
  open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}

}  // namespace

// Only the first '&' that has a character after it is a marker. "E&xit" gives text "Exit", hotPos
// 1 and hot 'X'. A later '&', or one at the very end, stays in the text as an ordinary character.
HotLabel HotLabel::Parse(std::string_view label) {
  HotLabel out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size() && out.hotPos < 0) {
      // Measured before the letter is appended, so it is the width of the text in front of the hot
      // letter, with the '&' already left out.
      out.hotPos = TextWidth(out.text);
      out.hot = static_cast<char>(std::toupper(static_cast<unsigned char>(label[i + 1])));
      continue;
    }
    out.text += label[i];
  }
  return out;
}

// ---- push button ----

PushButton::PushButton(std::string_view title, int row, int col, int width, int32_t helpIndex,
                       uint8_t command, bool isDefault)
    : Control(row, col, helpIndex), label_(HotLabel::Parse(title)), width_(width),
      command_(command), default_(isDefault) {}

void PushButton::Draw(Dialog& d, bool current) {
  // The order of the tests is the rule: protected wins over current, and current wins over
  // default.
  const DlgRole role = protected_ ? DlgRole::ProButton
                       : current  ? DlgRole::SelButton
                       : default_ ? DlgRole::DefButton
                                  : DlgRole::Button;
  const uint8_t attr = d.DlgAttr(role);
  d.Write(col_, row_, std::string(static_cast<size_t>(width_), ' '), attr);
  const int len = TextWidth(label_.text);
  // Centres the title: width 10 and a 6-cell title start 2 cells in. A title wider than the button
  // starts at its left edge.
  const int at = col_ + std::max(0, (width_ - len) / 2);
  HotLabel shown = label_;
  shown.text = TextPrefix(label_.text, width_);
  DrawLabel(d, at, row_, shown, attr, protected_ ? attr : d.DlgAttr(DlgRole::HiButton));
}

void PushButton::Click(Dialog& d, int, int) { d.Press(*this); }
void PushButton::HotKey(Dialog& d, char) { d.Press(*this); }

// ---- clusters: check boxes and radio buttons ----

void Cluster::AddLabel(std::string_view label) {
  labels_.push_back(HotLabel::Parse(label));
  // The 4 cells are the three-cell mark and the blank after it, so a 3-letter label needs 7. The
  // widest label sets the width of every row, both for painting and for clicks.
  width_ = std::max(width_, 4 + TextWidth(labels_.back().text));
}

void Cluster::DrawItem(Dialog& d, int index, bool here, std::string_view mark, bool disabled) {
  // A row looks protected when the whole cluster is protected or when just this item is disabled;
  // its hot letter then loses its highlight too.
  const bool off = protected_ || disabled;
  const uint8_t attr = d.DlgAttr(off    ? DlgRole::ProCluster
                                 : here ? DlgRole::SelCluster
                                        : DlgRole::Cluster);
  const int row = row_ + index;
  d.Write(col_, row, std::string(static_cast<size_t>(width_), ' '), attr);
  d.Write(col_, row, mark, attr);
  DrawLabel(d, col_ + 4, row, labels_[static_cast<size_t>(index)], attr,
            off ? attr : d.DlgAttr(DlgRole::HiCluster));
}

bool Cluster::HasHotKey(char upper) const {
  for (const HotLabel& l : labels_)
    if (l.hot != 0 && l.hot == upper) return true;
  return false;
}

void Cluster::Click(Dialog& d, int, int row) {
  // The clicked row picks the item: with the cluster at row 5, a click on row 7 is item 2.
  const int index = row - row_;
  if (index >= 0 && index < Count()) Pick(d, index);
}

// The loop does not stop at the first match, so items that share a letter are each picked in turn.
void Cluster::HotKey(Dialog& d, char upper) {
  for (size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i].hot != 0 && labels_[i].hot == upper) Pick(d, static_cast<int>(i));
}

bool Cluster::Covers(int col, int row) const {
  return row >= row_ && row < row_ + Count() && col >= col_ && col < col_ + width_;
}

CheckBoxes::CheckBoxes(int row, int col, std::vector<Item> items, int32_t helpIndex)
    : Cluster(row, col, helpIndex), items_(std::move(items)) {
  // Reads items_, since the parameter has been moved from. Labels are added in item order because
  // both lists are addressed by the same index.
  for (const Item& item : items_) AddLabel(item.label);
  current_ = EnabledFrom(0, 1);
}

// Does not wrap. A start of -1 or one past the last item fails the loop condition at once and
// gives -1, so callers can step off either end without a check of their own.
int CheckBoxes::EnabledFrom(int from, int step) const {
  for (int i = from; i >= 0 && i < static_cast<int>(items_.size()); i += step)
    if (!items_[static_cast<size_t>(i)].disabled) return i;
  return -1;
}

void CheckBoxes::Draw(Dialog& d, bool current) {
  for (size_t i = 0; i < items_.size(); ++i) {
    const bool here = current && static_cast<int>(i) == current_;
    DrawItem(d, static_cast<int>(i), here, *items_[i].value ? "[X]" : "[ ]", items_[i].disabled);
  }
}

// A false result hands the command back to Dialog::HandleCommand. That is how Down on the last
// enabled box, or Up on the first, moves on to the neighbouring control.
bool CheckBoxes::Handle(Dialog& d, uint8_t command, uint16_t key) {
  if (current_ < 0) return false;
  if (command == cmd::Up || command == cmd::Down) {
    const int next =
        EnabledFrom(current_ + (command == cmd::Up ? -1 : 1), command == cmd::Up ? -1 : 1);
    if (next < 0) return false;
    // Stored only after the search succeeded, so a refused move leaves the highlight where it was.
    current_ = next;
  } else if (command == cmd::Char && (key & 0xFF) == ' ') {
    *items_[current_].value = !*items_[current_].value;
  } else {
    return false;
  }
  Draw(d, true);
  return true;
}

void CheckBoxes::Pick(Dialog& d, int index) {
  Item& item = items_[static_cast<size_t>(index)];
  if (item.disabled) return;
  current_ = index;
  *item.value = !*item.value;
  // Drawn as current because the dialog calls SetCurrent for this control before it passes on a
  // click or hot letter.
  Draw(d, true);
}

RadioGroup::RadioGroup(int row, int col, uint8_t* target, std::vector<Item> items,
                       int32_t helpIndex)
    : Cluster(row, col, helpIndex), target_(target), items_(std::move(items)) {
  for (const Item& item : items_) AddLabel(item.label);
}

// The byte itself is the only record of the choice, so a change made to it elsewhere shows at the
// next draw. The result is -1 when it matches no button.
int RadioGroup::Selected() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].value == *target_) return static_cast<int>(i);
  return -1;
}

void RadioGroup::Draw(Dialog& d, bool current) {
  const int selected = Selected();
  for (size_t i = 0; i < items_.size(); ++i) {
    const bool on = static_cast<int>(i) == selected;
    // When the byte matches no button, the first row carries the highlight, though no button shows
    // the dot.
    const bool here = current && (on || (selected < 0 && i == 0));
    DrawItem(d, static_cast<int>(i), here, on ? "(\xE2\x80\xA2)" : "( )");
  }
}

bool RadioGroup::Handle(Dialog& d, uint8_t command, uint16_t) {
  const int count = static_cast<int>(items_.size());
  // No match counts as position 0, the row that Draw highlights. Moves stop at the ends: Up on the
  // first button or Down on the last returns false, and the dialog changes control instead.
  const int selected = std::max(0, Selected());
  if ((command == cmd::Up || command == cmd::Left) && selected > 0) {
    *target_ = items_[selected - 1].value;
  } else if ((command == cmd::Down || command == cmd::Right) && selected + 1 < count) {
    *target_ = items_[selected + 1].value;
  } else {
    return false;
  }
  Draw(d, true);
  return true;
}

void RadioGroup::Pick(Dialog& d, int index) {
  *target_ = items_[static_cast<size_t>(index)].value;
  Draw(d, true);
}

// ---- edit control ----

EditControl::EditControl(std::string_view prompt, int row, int col, std::string* value,
                         int pictureLen, int visible, int32_t helpIndex)
    : Control(row, col, helpIndex), label_(HotLabel::Parse(prompt)),
      editor_(value, std::string(static_cast<size_t>(std::max(0, pictureLen)), 'X'), visible) {}

int EditControl::FieldCol() const {
  // One blank separates prompt and field: a 4-cell prompt at column 3 puts the field at column 8.
  // Without a prompt the field starts at the control's own column.
  return col_ + TextWidth(label_.text) + (label_.text.empty() ? 0 : 1);
}

void EditControl::Draw(Dialog& d, bool current) {
  const uint8_t prompt = d.Attr(protected_ ? Role::ProPrompt
                                : current  ? Role::SelPrompt
                                           : Role::Prompt);
  DrawLabel(d, col_, row_, label_, prompt, protected_ ? prompt : d.DlgAttr(DlgRole::HiPrompt));
  uint8_t field = d.Attr(protected_ ? Role::ProField : current ? Role::SelField : Role::Field);
  // The text the next typed key replaces is shown selected.
  if (current && editor_.Selected()) field = d.Attr(Role::Block);
  d.Write(FieldCol(), row_, editor_.Shown(), field);
  if (current) d.ShowCursorAt(FieldCol() + editor_.CursorCell(), row_);
}

bool EditControl::Handle(Dialog& d, uint8_t command, uint16_t key) {
  // What the editor does not use goes back to the dialog, which may treat it as a move between
  // controls, a button press or a hot letter.
  if (!editor_.Handle(command, key)) return false;
  Draw(d, true);
  return true;
}

void EditControl::Click(Dialog& d, int col, int) {
  // The editor is given a 0-based cell of the field. Covers includes the prompt, so a click there
  // gives a negative number: column 3 with the field at column 8 is -5.
  editor_.ClickAt(col - FieldCol());
  Draw(d, true);
}

// Only a redraw is needed, as the dialog has already called SetCurrent, and a change of focus runs
// Enter, which selects the text.
void EditControl::HotKey(Dialog& d, char) { Draw(d, true); }

bool EditControl::Covers(int col, int row) const {
  return row == row_ && col >= col_ && col < FieldCol() + editor_.Visible();
}

void EditControl::Enter(Dialog&) { editor_.SelectAll(); }

// The next control may be one that shows no text cursor, so the one shown here must not be left
// behind.
void EditControl::Leave(Dialog& d) { d.HideCursor(); }

// ---- embedded window ----

WindowControl::WindowControl(std::unique_ptr<Window> window, int32_t helpIndex, uint8_t endCommand)
    : Control(0, 0, helpIndex), window_(std::move(window)), endCommand_(endCommand) {}

void WindowControl::Draw(Dialog&, bool) { window_->Draw(); }

bool WindowControl::Feed(Dialog& d, uint8_t command, const KeyEvent& event) {
  // A window that has not ended has still taken the command, so the result is true on every path
  // and the dialog does nothing more with it.
  if (!window_->Feed(command, event)) return true;
  const uint8_t ended = window_->LastCommand();
  if (ended == cmd::Select) {
    if (endCommand_ != cmd::None) d.End(endCommand_);
    else d.PressDefault();
  } else if (ended == cmd::Done) {
    // The dialog stays open here and only the focus moves. An end command that none of these
    // branches names leaves the dialog running as well.
    d.NextControl();
  } else if (ended >= cmd::FirstUser || ended == cmd::Quit || ended == cmd::Error) {
    d.End(ended);
  }
  return true;
}

bool WindowControl::Handle(Dialog& d, uint8_t command, uint16_t key) {
  // Alt with a letter presses the dialog's button of that letter, from inside a list too.
  if (command == cmd::None && key::AltLetter(key) != 0) return false;
  switch (command) {
    case cmd::NextField:
    case cmd::PrevField:
    case cmd::Quit:
    case cmd::Help:
    case cmd::Error:
    case cmd::MouseSelect:  // the dialog finds what the click landed on
      return false;
    default: return Feed(d, command, KeyEvent{key, 0, 0});
  }
}

// Embedded windows are placed in screen coordinates; a click is tested there.
bool WindowControl::Covers(int, int) const { return false; }

// Unlike the other controls, this one gets screen coordinates: Dialog::HandleClick passes them on
// unconverted for embedded windows.
void WindowControl::Click(Dialog& d, int col, int row) {
  Feed(d, cmd::MouseSelect, KeyEvent{0xEF00, col, row});
}

// ---- dialog ----

Dialog::Dialog(const Rect& inner, const ColorSet& colors, const DialogColorSet& dialogColors)
    : Window(inner, colors), dialogColors_(dialogColors) {}

// Takes ownership. Controls are only ever appended, so an index handed out here stays valid for
// the dialog's life.
int Dialog::Add(std::unique_ptr<Control> control) {
  controls_.push_back(std::move(control));
  const int index = static_cast<int>(controls_.size()) - 1;
  if (current_ < 0) {
    current_ = index;
    controls_[index]->Enter(*this);  // the first control has the focus from the start
  }
  return index;
}

int Dialog::AddPushButton(std::string_view title, int row, int col, int width, int32_t helpIndex,
                          uint8_t command, bool isDefault) {
  return Add(std::make_unique<PushButton>(title, row, col, width, helpIndex, command, isDefault));
}

int Dialog::AddCheckBoxes(int row, int col, std::vector<CheckBoxes::Item> items,
                          int32_t helpIndex) {
  return Add(std::make_unique<CheckBoxes>(row, col, std::move(items), helpIndex));
}

int Dialog::AddRadioGroup(int row, int col, uint8_t* target, std::vector<RadioGroup::Item> items,
                          int32_t helpIndex) {
  return Add(std::make_unique<RadioGroup>(row, col, target, std::move(items), helpIndex));
}

int Dialog::AddEdit(std::string_view prompt, int row, int col, std::string* value, int pictureLen,
                    int visible, int32_t helpIndex) {
  return Add(
      std::make_unique<EditControl>(prompt, row, col, value, pictureLen, visible, helpIndex));
}

int Dialog::AddWindow(std::unique_ptr<Window> window, int32_t helpIndex, int row, int col,
                      uint8_t endCommand) {
  // With row or col left at 0 the window keeps the place it already had.
  if (row > 0 && col > 0) {
    const Rect inner = window->Inner();
    const Rect outer = window->Outer();
    // The shift is worked out for the frame but applied to the inner area, which is what MoveTo is
    // given. With the dialog's inner x1 at 10, col 3 and a frame at 1, dx is 11 and the frame
    // lands on 12, the dialog's third inner column.
    const int dx = Inner().x1 + col - 1 - outer.x1;
    const int dy = Inner().y1 + row - 1 - outer.y1;
    window->MoveTo(Rect{inner.x1 + dx, inner.y1 + dy, inner.x2 + dx, inner.y2 + dy});
  }
  return Add(std::make_unique<WindowControl>(std::move(window), helpIndex, endCommand));
}

void Dialog::AddText(int row, int col, std::string text) {
  texts_.push_back({row, col, std::move(text)});
}

void Dialog::Protect(int index, bool on) {
  if (index < 0 || index >= ControlCount()) return;
  controls_[index]->SetProtected(on);
  // The flag is set before this move, so the search for a free control already passes over this
  // one; if no other is free, current_ becomes -1.
  if (on && index == current_) NextControl();
  if (!on && current_ < 0) current_ = index;
  if (IsShown()) Draw();
}

void Dialog::SetCurrent(int index) {
  if (index < 0 || index >= ControlCount() || controls_[index]->Protected()) return;
  // Choosing the current control again must not run Leave and Enter: a click inside an edit field
  // would otherwise select its whole text anew.
  if (index == current_) return;
  Focus(index, 1);
  if (IsShown()) Draw();
}

// Tests `index` itself first and looks at each control at most once, so it ends even when all are
// protected. Adding count keeps a backward step from going negative: from 0 of 4, (0 - 1 + 4) % 4
// is 3.
int Dialog::FreeFrom(int index, int step) const {
  const int count = ControlCount();
  for (int tries = 0; tries < count; ++tries) {
    if (!controls_[index]->Protected()) return index;
    index = (index + step + count) % count;
  }
  return -1;
}

void Dialog::Focus(int index, int step) {
  if (current_ >= 0) {
    controls_[current_]->Leave(*this);
    // current_ still names the control being left while the notification runs.
    ControlLeft(current_);
  }
  // The notification may have protected or freed controls (a dialog that protects fields
  // while some other control holds a value), so the free control is looked for after it.
  current_ = FreeFrom(index, step);
  if (current_ >= 0) controls_[current_]->Enter(*this);
}

void Dialog::MoveBy(int step) {
  const int count = ControlCount();
  if (count == 0) return;
  // With no current control, a forward move starts at the first and a backward move at the last.
  // Otherwise it starts one step on, wrapping: from 2 of 3 controls, forward gives 0.
  const int start = current_ < 0 ? (step > 0 ? 0 : count - 1) : (current_ + step + count) % count;
  const int index = FreeFrom(start, step);
  if (index < 0) {
    current_ = -1;  // every control is protected
    return;
  }
  // The index found above only tells whether there is somewhere to go. Focus gets `start` and
  // searches again, because leaving the control can change which ones are free. If the current
  // control is the only free one, it is not left at all.
  if (index != current_) Focus(start, step);
  if (IsShown()) Draw();
}

void Dialog::NextControl() { MoveBy(1); }
void Dialog::PrevControl() { MoveBy(-1); }

void Dialog::Press(PushButton& button) {
  // A help button leaves the loop running and asks for its own topic, not that of the current
  // control.
  if (button.Command() == cmd::Help) {
    if (Processor()) Processor()->Help(button.HelpIndex());
    return;
  }
  Finish(button.Command());
}

Dialog::~Dialog() { Forget(this); }

void Dialog::Process() {
  // The destructor takes the dialog off the list however the loop is left, by an exception too. A
  // dialog started from within another is added after it, which gives RedrawOpenDialogs its
  // outermost-first order.
  struct Open {
    Dialog* dialog;
    explicit Open(Dialog* d) : dialog(d) { OpenDialogs().push_back(d); }
    ~Open() { Forget(dialog); }
  } open(this);
  Window::Process();
  HideCursor();
}

void RedrawOpenDialogs() {
  // Works on a copy, so a change to the list during a Draw cannot invalidate the loop.
  const std::vector<Dialog*> open = OpenDialogs();
  for (Dialog* dialog : open)
    if (dialog->IsShown()) dialog->Draw();
}

void Dialog::Erase() {
  // Runs backwards, the reverse of the drawing order, so a window added later and lying over an
  // earlier one is erased before it.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (auto* embedded = dynamic_cast<WindowControl*>(it->get())) embedded->Embedded().Erase();
  Window::Erase();
}

// The first unprotected default button in the order of adding wins; a protected one is passed over
// as if it were not there.
void Dialog::PressDefault() {
  for (auto& c : controls_) {
    auto* b = dynamic_cast<PushButton*>(c.get());
    if (b && b->IsDefault() && !b->Protected()) {
      Press(*b);
      return;
    }
  }
  Finish(cmd::Select);
}

int32_t Dialog::HelpTopic() const {
  if (current_ >= 0) return controls_[current_]->HelpIndex();
  return Window::HelpTopic();
}

void Dialog::ShowCursorAt(int col, int row) {
  // Turns 1-based inner positions into screen cells: with the inner area starting at x1 = 10,
  // column 1 is cell 10.
  if (Display* display = TheDisplay())
    display->ShowCursor(Inner().x1 + col - 1, Inner().y1 + row - 1);
}

void Dialog::HideCursor() {
  if (Display* display = TheDisplay()) display->HideCursor();
}

void Dialog::DrawContents() {
  // Texts come first, so a control that overlaps one is drawn on top of it.
  for (const Text& t : texts_) WriteInner(t.col, t.row, t.text, Attr(Role::Prompt));
  for (size_t i = 0; i < controls_.size(); ++i)
    controls_[i]->Draw(*this, static_cast<int>(i) == current_);
}

bool Dialog::HandleClick(int col, int row) {
  // Screen cells become 1-based inner positions: with x1 = 10, a click on 12 is column 3. Embedded
  // windows are tested with the original screen position instead.
  const int relCol = col - Inner().x1 + 1;
  const int relRow = row - Inner().y1 + 1;
  for (size_t i = 0; i < controls_.size(); ++i) {
    Control& c = *controls_[i];
    if (auto* embedded = dynamic_cast<WindowControl*>(&c)) {
      if (c.Protected() || !embedded->Embedded().Outer().Contains(col, row)) continue;
      // The focus moves before the click is passed on, so the control left is told first and the
      // new one handles the click as the current control.
      SetCurrent(static_cast<int>(i));
      embedded->Click(*this, col, row);
      return true;
    }
    if (c.Protected() || !c.Covers(relCol, relRow)) continue;
    SetCurrent(static_cast<int>(i));
    c.Click(*this, relCol, relRow);
    return true;
  }
  return false;
}

void Dialog::HandleCommand(uint8_t command) {
  Control* current = current_ >= 0 ? controls_[current_].get() : nullptr;
  const uint16_t key = Event().code;
  // The current control gets the first chance at a command, and the switch below sees only what it
  // refused. Help and Quit bypass it, so no control can swallow them.
  if (current && command != cmd::Help && command != cmd::Quit &&
      current->Handle(*this, command, key))
    return;
  // Arrow keys arrive here only when the control had no use for them, and then act like Tab and
  // Shift+Tab.
  switch (command) {
    case cmd::NextField:
    case cmd::Right:
    case cmd::Down: NextControl(); return;
    case cmd::PrevField:
    case cmd::Left:
    case cmd::Up: PrevControl(); return;
    case cmd::Select:
      // Enter presses the current button, or else the default button.
      if (auto* button = dynamic_cast<PushButton*>(current)) Press(*button);
      else PressDefault();
      return;
    case cmd::MouseSelect: HandleClick(Event().col, Event().row); return;
    case cmd::Char:
    case cmd::None: {
      // Hot letters: typed plainly (unless an edit control takes typing) or with Alt.
      const char letter = ChosenHotLetter(command, key, !(current && current->TakesTyping()));
      if (letter == 0) return;
      // The first unprotected control with the letter, in the order of adding, gets it; a push
      // button answers by being pressed, so one key can end the dialog.
      for (size_t i = 0; i < controls_.size(); ++i) {
        Control& c = *controls_[i];
        if (c.Protected() || !c.HasHotKey(letter)) continue;
        SetCurrent(static_cast<int>(i));
        c.HotKey(*this, letter);
        return;
      }
      return;
    }
    default: Window::HandleCommand(command); return;
  }
}

}  // namespace ui
