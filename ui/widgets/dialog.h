// Dialog boxes and their controls: buttons, check boxes, radio groups, edit fields, windows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/line_editor.h"
#include "ui/widgets/window.h"

namespace ui {

class Dialog;

// A label with '&' before its hot letter ("&Yes"): what is shown and the letter.
struct HotLabel {
  std::string text;  // without the '&'
  int hotPos = -1;   // 0-based cell of the hot letter, -1 for none
  char hot = 0;      // the hot letter in upper case, 0 for none
  static HotLabel Parse(std::string_view label);
};

// One control of a dialog; positions are 1-based inside the dialog's inner area.
class Control {
 public:
  Control(int row, int col, int32_t helpIndex) : row_(row), col_(col), help_(helpIndex) {}
  virtual ~Control() = default;

  virtual void Draw(Dialog& dialog, bool current) = 0;
  // Acts on a command while the control is current; true when it used it.
  virtual bool Handle(Dialog& /*dialog*/, uint8_t /*command*/, uint16_t /*key*/) { return false; }
  // A click landed on the control at `col`, `row` (inside the inner area).
  virtual void Click(Dialog& /*dialog*/, int /*col*/, int /*row*/) {}
  // One of the control's hot letters (upper case) was typed.
  virtual void HotKey(Dialog& /*dialog*/, char /*upper*/) {}
  virtual bool HasHotKey(char /*upper*/) const { return false; }
  // Cells the control covers, relative to the inner area, for mouse clicks.
  virtual bool Covers(int col, int row) const = 0;
  // Typing goes to the control itself, not to hot letters (edit controls).
  virtual bool TakesTyping() const { return false; }
  virtual void Enter(Dialog& /*dialog*/) {}
  virtual void Leave(Dialog& /*dialog*/) {}

  int Row() const { return row_; }
  int Col() const { return col_; }
  int32_t HelpIndex() const { return help_; }
  bool Protected() const { return protected_; }
  void SetProtected(bool on) { protected_ = on; }

 protected:
  int row_, col_;
  int32_t help_;
  bool protected_ = false;
};

class PushButton : public Control {
 public:
  PushButton(std::string_view title, int row, int col, int width, int32_t helpIndex,
             uint8_t command, bool isDefault);
  void Draw(Dialog& dialog, bool current) override;
  void Click(Dialog& dialog, int col, int row) override;
  void HotKey(Dialog& dialog, char upper) override;
  bool HasHotKey(char upper) const override { return label_.hot != 0 && label_.hot == upper; }
  bool Covers(int col, int row) const override {
    return row == row_ && col >= col_ && col < col_ + width_;
  }
  uint8_t Command() const { return command_; }
  bool IsDefault() const { return default_; }
  const std::string& Text() const { return label_.text; }

 private:
  HotLabel label_;
  int width_;
  uint8_t command_;
  bool default_;
};

// A column of labelled items, one a row (check boxes, radio buttons): the labels' hot
// letters, clicks by row and the cells they cover; picking an item is the kind's own.
class Cluster : public Control {
 public:
  Cluster(int row, int col, int32_t helpIndex) : Control(row, col, helpIndex) {}
  void Click(Dialog& dialog, int col, int row) override;
  void HotKey(Dialog& dialog, char upper) override;
  bool HasHotKey(char upper) const override;
  bool Covers(int col, int row) const override;

 protected:
  void AddLabel(std::string_view label);
  int Count() const { return static_cast<int>(labels_.size()); }
  // Acts on item `index` (0-based, always one of the items).
  virtual void Pick(Dialog& dialog, int index) = 0;
  // Draws item `index`'s row: `mark`, then the label with its hot letter; a disabled item
  // is drawn as protected.
  void DrawItem(Dialog& dialog, int index, bool here, std::string_view mark, bool disabled = false);

 private:
  std::vector<HotLabel> labels_;
  int width_ = 0;
};

// A column of check boxes, each on its own Boolean byte: "[X] text". A disabled box
// cannot be set, is skipped when moving through the column, and shows as protected.
class CheckBoxes : public Cluster {
 public:
  struct Item {
    std::string label;
    uint8_t* value;
    bool disabled = false;
  };
  CheckBoxes(int row, int col, std::vector<Item> items, int32_t helpIndex);
  void Draw(Dialog& dialog, bool current) override;
  bool Handle(Dialog& dialog, uint8_t command, uint16_t key) override;
  // The highlighted box (0-based); -1 when every box is disabled.
  int Current() const { return current_; }
  bool AnyEnabled() const { return current_ >= 0; }

 protected:
  // Toggles the item's byte and makes it the current one (not for a disabled box).
  void Pick(Dialog& dialog, int index) override;

 private:
  // The next enabled box from `from` in steps of `step`; -1 when there is none.
  int EnabledFrom(int from, int step) const;
  std::vector<Item> items_;
  int current_ = 0;
};

// Radio buttons on one byte, each button with its value: "(•) text".
class RadioGroup : public Cluster {
 public:
  struct Item {
    std::string label;
    uint8_t value;
  };
  RadioGroup(int row, int col, uint8_t* target, std::vector<Item> items, int32_t helpIndex);
  void Draw(Dialog& dialog, bool current) override;
  bool Handle(Dialog& dialog, uint8_t command, uint16_t key) override;

 protected:
  // Sets the byte to the button's value.
  void Pick(Dialog& dialog, int index) override;

 private:
  int Selected() const;
  uint8_t* target_;
  std::vector<Item> items_;
};

// A prompt and a field on a string of at most `pictureLen` characters, shown `visible`
// cells wide; the field scrolls to keep the cursor in view.
class EditControl : public Control {
 public:
  EditControl(std::string_view prompt, int row, int col, std::string* value, int pictureLen,
              int visible, int32_t helpIndex);
  void Draw(Dialog& dialog, bool current) override;
  bool Handle(Dialog& dialog, uint8_t command, uint16_t key) override;
  void Click(Dialog& dialog, int col, int row) override;
  void HotKey(Dialog& dialog, char upper) override;
  bool HasHotKey(char upper) const override { return label_.hot != 0 && label_.hot == upper; }
  bool Covers(int col, int row) const override;
  bool TakesTyping() const override { return true; }
  void Enter(Dialog& dialog) override;
  void Leave(Dialog& dialog) override;
  // The cursor after the text (when its owner put a new text into the field).
  void CursorToEnd() { editor_.CursorToEnd(); }
  bool Selected() const { return editor_.Selected(); }
  int CursorPos() const { return editor_.Cursor(); }
  int FirstShown() const { return editor_.First(); }

 private:
  int FieldCol() const;
  HotLabel label_;
  LineEditor editor_;
};

// A control that embeds another window (a list inside a dialog): while it is current,
// every command but moving between controls, cancel, help and Alt+letter hot keys goes
// to the window. When the window ends on select, the dialog ends with the control's end
// command (or, with none, presses its default button); when it ends on a command of the
// program's own range, the dialog ends with that command; when it ends past its last
// field (an entry screen's Done), the next control becomes current.
class WindowControl : public Control {
 public:
  WindowControl(std::unique_ptr<Window> window, int32_t helpIndex, uint8_t endCommand);
  void Draw(Dialog& dialog, bool current) override;
  bool Handle(Dialog& dialog, uint8_t command, uint16_t key) override;
  bool Covers(int col, int row) const override;
  void Click(Dialog& dialog, int col, int row) override;
  Window& Embedded() { return *window_; }

 private:
  bool Feed(Dialog& dialog, uint8_t command, const KeyEvent& event);
  std::unique_ptr<Window> window_;
  uint8_t endCommand_;
};

// Controls can be protected; moving between them skips protected ones and wraps around.
class Dialog : public Window {
 public:
  Dialog(const Rect& inner, const ColorSet& colors, const DialogColorSet& dialogColors);
  ~Dialog() override;

  // Each answers the control's index.
  int AddPushButton(std::string_view title, int row, int col, int width, int32_t helpIndex,
                    uint8_t command, bool isDefault);
  int AddCheckBoxes(int row, int col, std::vector<CheckBoxes::Item> items, int32_t helpIndex);
  int AddRadioGroup(int row, int col, uint8_t* target, std::vector<RadioGroup::Item> items,
                    int32_t helpIndex);
  int AddEdit(std::string_view prompt, int row, int col, std::string* value, int pictureLen,
              int visible, int32_t helpIndex);
  // Embeds a window; with row and col (inside the dialog, 1-based) its frame's top-left
  // corner is moved there. `endCommand`: see WindowControl.
  int AddWindow(std::unique_ptr<Window> window, int32_t helpIndex, int row = 0, int col = 0,
                uint8_t endCommand = cmd::None);
  // A plain text inside the dialog (drawn in the prompt colour).
  void AddText(int row, int col, std::string text);

  void Protect(int index, bool on);
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  Control& ControlAt(int index) { return *controls_[index]; }
  // -1 when there is no control that can be current.
  int CurrentControl() const { return current_; }
  void SetCurrent(int index);
  // The next (previous) free control, wrapping around.
  void NextControl();
  void PrevControl();

  // Presses a button: its command ends the dialog, except help, which shows help.
  void Press(PushButton& button);
  // Presses the default button (ends with select when there is none).
  void PressDefault();
  // Ends the dialog's loop with a command.
  void End(uint8_t command) { Finish(command); }
  // Embedded windows go first: they lie over the dialog.
  void Erase() override;
  // The text cursor an edit control showed is hidden again when the loop ends. While the
  // loop runs the dialog is one of the open dialogs (RedrawOpenDialogs).
  void Process() override;
  // Help for the current control (or the dialog's own topic).
  int32_t HelpTopic() const override;
  uint8_t DlgAttr(DlgRole role) const { return PickAttr(dialogColors_[role]); }
  // Writes inside the inner area; for controls.
  void Write(int col, int row, std::string_view text, uint8_t attr) {
    WriteInner(col, row, text, attr);
  }
  void ShowCursorAt(int col, int row);
  void HideCursor();

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;
  // Where a mouse click lands; a derived box may take clicks on its frame first.
  virtual bool HandleClick(int col, int row);
  // Told when the focus leaves a control (a dialog may then protect or free others).
  virtual void ControlLeft(int /*index*/) {}

 private:
  int Add(std::unique_ptr<Control> control);
  void MoveBy(int step);
  // The first free control from `index` on in steps of `step`, wrapping; -1 for none.
  int FreeFrom(int index, int step) const;
  // Leaves the current control (if any) and enters the first free control from `index`
  // on in the direction `step`, looked for after the leave notification.
  void Focus(int index, int step = 1);

  DialogColorSet dialogColors_;
  std::vector<std::unique_ptr<Control>> controls_;
  struct Text {
    int row, col;
    std::string text;
  };
  std::vector<Text> texts_;
  int current_ = -1;
};

// Draws again every dialog whose loop is running, outermost first, after the screen was
// repainted beneath them (a resize of the terminal).
void RedrawOpenDialogs();

}  // namespace ui
