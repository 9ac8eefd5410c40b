// The choice box: lines on the left, buttons by their labels' widths, and its answer.
#include "ui/widgets/choice_box.h"

#include <algorithm>

#include "ui/term/keys.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

// Each answer's button ends the box with kCmdFirstAnswer + its index; the time-out with
// kCmdTimedOut, which gives the default.
constexpr uint8_t kCmdTimedOut = 219;
constexpr uint8_t kCmdFirstAnswer = 220;
// Commands are one byte, so answers 0 to 29 take 220 to 249; a limit above 36 would wrap in the
// cast that builds the button commands.
constexpr int kMaxAnswers = 30;

constexpr int kButtonPadding = 4;  // cells around a button's label
constexpr int kButtonGap = 2;
constexpr int kCloseSpotWidth = 3;

// A line broken at its blanks into lines of at most `width` cells; a word longer than that
// (a path) is cut to the width.
std::vector<std::string> WrapLine(const std::string& line, int width) {
  // Words are gathered greedily. With width 10, "copy the file" gives "copy the" (8 cells), since
  // adding "file" would make 13. An empty line still passes the loop once and comes out as one
  // empty line, so blank lines keep their place as spacing.
  std::vector<std::string> out;
  std::string current;
  size_t at = 0;
  while (at <= line.size()) {
    size_t blank = line.find(' ', at);
    if (blank == std::string::npos) blank = line.size();
    const std::string word = line.substr(at, blank - at);
    const std::string joined = current.empty() ? word : current + " " + word;
    if (!current.empty() && TextWidth(joined) > width) {
      out.push_back(current);
      current = word;
    } else {
      current = joined;
    }
    at = blank + 1;
  }
  out.push_back(TextPrefix(current, width));
  return out;
}

class ChoiceBox : public Dialog {
 public:
  // The rectangle given to Dialog is provisional: the real one depends on the wrapped lines and
  // the button rows, so MoveTo sets it once both are measured, and the buttons are added after
  // that.
  ChoiceBox(std::string_view title, const std::vector<std::string>& lines,
            const std::vector<std::string>& answers, int32_t helpIndex)
      : Dialog(Rect{2, 2, ScreenWidth() - 4, ScreenHeight() - 4}, MsgBoxColors(), DialogColors()) {
    SetProcessor(MakeKeyWaitProcessor(MsgBoxKeyTable()));
    SetFrame(kDoubleFrame);
    AddHeader("[\xE2\x96\xA0]", HeaderPos::TopLeft);  // the close spot, as message boxes have
    if (!title.empty()) AddHeader(" " + std::string(title) + " ", HeaderPos::TopCenter);
    SetShadow(true);
    SetHelpTopic(helpIndex);

    // On an 80-column screen room is 72, so text wraps at 68, leaving the 4 cells that the width
    // adds around each line.
    const int room = std::max(10, ScreenWidth() - 8);
    for (const std::string& line : lines)
      for (std::string& part : WrapLine(line, room - 4)) lines_.push_back(std::move(part));
    int width = TextWidth(std::string(title)) + 4;
    for (const std::string& line : lines_) width = std::max(width, TextWidth(line) + 4);

    // The buttons in rows that fit the room, each row as wide as its buttons.
    std::vector<int> widths;
    widths.reserve(answers.size());
    for (const std::string& answer : answers)
      widths.push_back(
          std::min(room - 2, TextWidth(HotLabel::Parse(answer).text) + kButtonPadding));
    std::vector<std::vector<size_t>> rows(1);
    int rowWidth = 0;
    // With room 72 a row holds 70 cells. Three buttons of 30 take 30, then 62; the third would
    // make 94, so it opens a second row and the box is at least 64 wide.
    for (size_t i = 0; i < widths.size(); ++i) {
      const int needed = (rows.back().empty() ? 0 : kButtonGap) + widths[i];
      if (!rows.back().empty() && rowWidth + needed > room - 2) {
        width = std::max(width, rowWidth + 2);
        rows.emplace_back();
        rowWidth = 0;
      }
      // Tested again because a row may just have been opened, and its first button has no gap
      // before it.
      rowWidth += rows.back().empty() ? widths[i] : needed;
      rows.back().push_back(i);
    }
    // The last row is never closed inside the loop, so its width is counted here. A long title can
    // also exceed the room, hence the cap.
    width = std::min(room, std::max(width, rowWidth + 2));

    const int lineCount = static_cast<int>(lines_.size());
    const int height = lineCount + static_cast<int>(rows.size());
    const int x1 = (ScreenWidth() - width) / 2;
    const int y1 = (ScreenHeight() - height) / 2;
    MoveTo(Rect{x1, y1, x1 + width - 1, y1 + height - 1});

    for (size_t r = 0; r < rows.size(); ++r) {
      int col = 2;
      for (size_t i : rows[r]) {
        AddPushButton(answers[i], lineCount + static_cast<int>(r) + 1, col, widths[i], helpIndex,
                      static_cast<uint8_t>(kCmdFirstAnswer + i), i == 0);
        col += widths[i] + kButtonGap;
      }
    }
    SetCurrent(0);
  }

  void SetTimeout(int seconds) {
    // The cast is unchecked and relies on the processor the constructor installed.
    auto* processor = static_cast<TKeyWaitProcessor*>(Processor());
    // The time-out arrives as a key, PadMinus, bound here to its own command. The binding is made
    // even when seconds is 0.
    processor->AddCommand(kCmdTimedOut, key::PadMinus);
    if (seconds > 0) processor->SetTimeout(key::PadMinus, seconds * 1000);
  }

 protected:
  void DrawContents() override {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].empty()) continue;
      WriteInner(2, static_cast<int>(i) + 1, lines_[i], Attr(Role::Text));
    }
    Dialog::DrawContents();
  }
  void HandleCommand(uint8_t command) override {
    if (command == kCmdTimedOut) {
      // Ends with the first answer's command, not the time-out's: 219 would give index -1 in
      // AskChoice, which means the last answer.
      End(kCmdFirstAnswer);
      return;
    }
    Dialog::HandleCommand(command);
  }
  bool HandleClick(int col, int row) override {
    const Rect outer = Outer();
    // The spot is the three cells after the corner: with outer.x1 at 10, columns 11 to 13.
    if (row == outer.y1 && col > outer.x1 && col <= outer.x1 + kCloseSpotWidth) {
      End(cmd::Quit);
      return true;
    }
    return Dialog::HandleClick(col, row);
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

int AskChoice(std::string_view title, const std::vector<std::string>& lines,
              const std::vector<std::string>& answers, int32_t helpIndex, int timeoutSeconds) {
  // Answers past the limit are dropped, and the last one kept then becomes the answer for Esc.
  const int count = std::min(kMaxAnswers, static_cast<int>(answers.size()));
  if (count == 0) return 0;
  const std::vector<std::string> shown(answers.begin(), answers.begin() + count);
  ChoiceBox box(title, lines, shown, helpIndex);
  box.SetTimeout(timeoutSeconds);
  box.Process();
  const int chosen = box.LastCommand() - kCmdFirstAnswer;
  // With three answers, 221 gives 1, while a command outside 220 to 222, such as Quit, gives 2.
  return chosen >= 0 && chosen < count ? chosen : count - 1;
}

}  // namespace ui
