// The question and notice box: a title, text lines and up to three buttons.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/dialog.h"

namespace ui {

// Button kinds of the three slots.
enum class ButtonKind : uint8_t { Ok = 0, Yes = 1, No = 2, Cancel = 3, Help = 4, None = 5 };
// Line alignment.
enum : uint8_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

// Sizes and centres itself after every line, offers help on F1 and can answer itself
// after a time-out.
class TMsgBox : public Dialog {
 public:
  // None when the box cannot be built: no button at all prints "No buttons!" on standard
  // output; a key-waiting processor that cannot be made is reported.
  static std::unique_ptr<TMsgBox> Create(std::string_view title, ButtonKind button1,
                                         ButtonKind button2, ButtonKind button3, int32_t helpIndex);

  bool AddLine(std::string_view text, uint8_t align);
  bool AddLineAttr(std::string_view text, uint8_t align, uint8_t attr);
  // Each number that is not -1 makes that label its catalogue text, cut to 7 characters.
  void SetButtonTexts(int32_t okMsg, int32_t noMsg, int32_t yesMsg, int32_t cancelMsg,
                      int32_t helpMsg);
  // Keypad minus accepts; with a positive time-out the box beeps and accepts by itself.
  void SetTimeout(int32_t milliseconds);
  void SetSubtitle(std::string_view subtitle);

  uint8_t ContentWidth() const { return contentWidth_; }
  int ButtonRows() const { return buttonRows_; }
  int ButtonRow() const { return buttonRow_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::string& LineText(int i) const { return lines_[static_cast<size_t>(i)].text; }
  const std::string& Label(ButtonKind kind) const { return labels_[static_cast<int>(kind)]; }
  int32_t HelpTopic() const override { return helpIndex_; }
  // The first drawing places the buttons.
  void Draw() override;

  static constexpr int kButtonWidth = 8;

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;
  bool HandleClick(int col, int row) override;

 private:
  TMsgBox(std::string_view title, std::array<ButtonKind, 3> kinds, int32_t helpIndex);
  void Fit();
  void PlaceButtons();

  struct Line {
    std::string text;
    uint8_t align;
    uint8_t attr;
  };
  std::string title_;
  std::string subtitle_;
  int subtitleHeader_ = -1;
  std::vector<Line> lines_;
  uint8_t contentWidth_ = 0;
  int buttonRows_ = 2;
  int buttonRow_ = 0;
  std::array<ButtonKind, 3> kinds_;
  std::array<std::string, 5> labels_{"&Ok", "&Yes", "&No", "&Cancel", "&Help"};  // by kind
  int32_t helpIndex_;
  bool buttonsPending_ = true;
};

// Asks a question: 1 Yes, 2 No, 3 Cancel (also when the box cannot be built).
int AskYesNoCancel(std::string_view title, std::string_view text, bool defaultYes, int32_t yesMsg,
                   int32_t noMsg, int32_t cancelMsg, int32_t helpIndex, int32_t timeoutSeconds,
                   int timeoutKind = 0);
// A notice with one Ok button; returns when the user closes it.
void ShowMessage(std::string_view text, std::string_view title, int32_t buttonMsg);

}  // namespace ui
