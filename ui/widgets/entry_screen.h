// Entry screens: string fields with a picture and a help number, scrolling below the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/line_editor.h"
#include "ui/widgets/window.h"

namespace ui {

// String fields with a picture, a position, a width and a help number; the window
// scrolls when the fields reach below it.
class TEntryScreen : public Window {
 public:
  TEntryScreen(const Rect& inner, const ColorSet& colors);

  // A field on `row`, `col` (inside the scrolled area, 1-based), `width` cells wide,
  // editing `value` within `picture` (its length is the longest text; '9' allows only a
  // digit at that place). An optional prompt stands left of the field. Answers its index.
  int AddStringField(int row, int col, int width, std::string* value, std::string picture,
                     int32_t helpIndex, std::string prompt = {});

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  int CurrentField() const { return current_; }
  void SetCurrentField(int index);
  // The first row of the scrolled area shown at the window's top.
  int TopRow() const { return top_; }

  int32_t HelpTopic() const override;
  void Process() override;

 protected:
  void DrawContents() override;
  // Enter, Down and Tab go to the next field; past the last one the loop ends with
  // Done. Up and Shift+Tab go back; Esc quits.
  void HandleCommand(uint8_t command) override;

 private:
  struct Field {
    int row, col, width;
    std::string prompt;
    int32_t help;
    LineEditor editor;
  };
  int FieldCol(const Field& f) const;
  void Move(int step, bool endPastLast);
  void KeepVisible();
  void PlaceCursor();
  int LastRow() const;

  std::vector<Field> fields_;
  int current_ = 0;
  int top_ = 1;
};

}  // namespace ui
