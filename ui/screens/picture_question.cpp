// The picture question: a box with No (the default), Yes and, in a marked deletion, All
// and None; and the information box's line on a GIF's bytes.
#include "ui/screens/picture_question.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/remove/deletion_check.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "ui/screens/duplicate_list.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/msg_box.h"

namespace ui {
namespace {

// The buttons' own commands; Esc and the close spot answer No.
constexpr uint8_t kCmdYes = 210;
constexpr uint8_t kCmdAll = 211;
constexpr uint8_t kCmdNone = 212;

constexpr int kButtonWidth = 8;
// Columns allowed for each button when the smallest box width is worked out: 24 for two buttons,
// 48 for four.
constexpr int kButtonSpacing = 12;
constexpr int kCloseSpotWidth = 3;

using BoxLine = QuestionLine;

struct ButtonSpec {
  int32_t label;
  uint8_t command;
};

// A message box with as many buttons as the question needs, the first the default.
class PictureBox : public Dialog {
 public:
  // The rectangle given to Dialog is provisional. The real size depends on the texts, so the lines
  // are measured first, then the box is moved, and the buttons are placed last from the final
  // width.
  PictureBox(const std::vector<BoxLine>& lines, const std::vector<ButtonSpec>& buttons,
             int32_t titleMsg, int32_t helpTopic)
      : Dialog(Rect{2, 2, ScreenWidth() - 4, ScreenHeight() - 4}, MsgBoxColors(), DialogColors()),
        lines_(lines) {
    SetProcessor(MakeKeyWaitProcessor(MsgBoxKeyTable()));
    SetFrame(kDoubleFrame);
    AddHeader("[\xE2\x96\xA0]", HeaderPos::TopLeft);  // the close spot, as message boxes have
    const std::string title = GetMsg(titleMsg);
    AddHeader(" " + title + " ", HeaderPos::TopCenter);
    SetShadow(true);
    SetHelpTopic(helpTopic);

    const int room = ScreenWidth() - 8;
    // Cut before measuring, so that no line can ask for more than the screen offers: on 80 columns
    // a line keeps at most 72. The cut changes the box's own copy, not the caller's lines.
    for (BoxLine& line : lines_) line.text = TextPrefix(line.text, room);
    int width = std::max(TextWidth(title) + 2, kButtonSpacing * static_cast<int>(buttons.size()));
    for (const BoxLine& line : lines_) width = std::max(width, TextWidth(line.text) + 2);
    width = std::min(width, room);
    const int height = static_cast<int>(lines_.size()) + 1;  // the buttons under the lines
    const int x1 = (ScreenWidth() - width) / 2;
    const int y1 = (ScreenHeight() - height) / 2;
    MoveTo(Rect{x1, y1, x1 + width - 1, y1 + height - 1});

    // The buttons spread evenly over the last row.
    const int count = static_cast<int>(buttons.size());
    // Space between neighbouring buttons; a single button has none, which also avoids dividing by
    // zero. With four buttons in a width of 48 the gap is (48 - 2 - 32) / 3 = 4, so they start at
    // columns 2, 14, 26 and 38.
    const int gap = count > 1 ? (width - 2 - kButtonWidth * count) / (count - 1) : 0;
    for (int i = 0; i < count; ++i) {
      AddPushButton(GetMsg(buttons[static_cast<size_t>(i)].label).substr(0, 7), height,
                    2 + i * (kButtonWidth + gap), kButtonWidth, helpTopic,
                    buttons[static_cast<size_t>(i)].command, i == 0);
    }
    SetCurrent(0);
  }

 protected:
  void DrawContents() override {
    const int span = Inner().Width();
    for (size_t i = 0; i < lines_.size(); ++i) {
      const BoxLine& line = lines_[i];
      if (line.text.empty()) continue;
      // A centred text of 20 columns in a span of 40 starts at column 11; other lines start at
      // column 2.
      const int col = line.centred ? (span - TextWidth(line.text)) / 2 + 1 : 2;
      WriteInner(col, static_cast<int>(i) + 1, line.text, Attr(Role::Text));
    }
    Dialog::DrawContents();
  }
  bool HandleClick(int col, int row) override {
    const Rect outer = Outer();
    // The spot is the three columns after the corner on the top frame row, where the header is
    // drawn. It ends the box with Quit, which AskNoYesAllNone turns into No.
    if (row == outer.y1 && col > outer.x1 && col <= outer.x1 + kCloseSpotWidth) {
      End(cmd::Quit);
      return true;
    }
    return Dialog::HandleClick(col, row);
  }

 private:
  std::vector<BoxLine> lines_;
};

}  // namespace

// Only asks; an All or None answer is remembered by Delete, not here.
PictureAnswer PictureQuestion::Ask(const std::string& fullName) const {
  return AskNoYesAllNone(kMsgDifferentPictureTitle, kHelpTopic,
                         {{"", false},
                          {GetMsg(kMsgSameColours), false},
                          {GetMsg(kMsgOtherContents), false},
                          {"", false},
                          {ShortenedName(fullName, ScreenWidth()), true},
                          {"", false},
                          {GetMsg(kMsgDeleteAnyway), false}},
                         kMsgAllMeans, kMsgNoneMeans, marked_);
}

// `lines` is taken by value because the explanations and a blank row above the buttons are
// appended to it. All and None can be answered only when `marked` is set, as their buttons are
// added only then.
PictureAnswer AskNoYesAllNone(int32_t titleMsg, int32_t helpTopic, std::vector<QuestionLine> lines,
                              int32_t allMeans, int32_t noneMeans, bool marked) {
  std::vector<ButtonSpec> buttons = {{kMsgNo, cmd::No}, {kMsgYes, kCmdYes}};
  if (marked) {
    lines.push_back({GetMsg(allMeans), false});
    lines.push_back({GetMsg(noneMeans), false});
    buttons.push_back({kMsgAllLabel, kCmdAll});
    buttons.push_back({kMsgNoneLabel, kCmdNone});
  }
  lines.push_back({"", false});
  PictureBox box(lines, buttons, titleMsg, helpTopic);
  box.Process();
  switch (box.LastCommand()) {
    case kCmdYes: return PictureAnswer::Yes;
    case kCmdAll: return PictureAnswer::All;
    case kCmdNone: return PictureAnswer::None;
    // No, Esc, the close spot and an error all end here, so nothing but an explicit button agrees
    // to a deletion.
    default: return PictureAnswer::No;
  }
}

// The first attempt accepts only copies with the same bytes. Any result other than OnlyColours is
// final and is returned without a question.
DeletionOutcome PictureQuestion::Delete(FSortListT& list, int n, int method, int copy) {
  DeletionOutcome outcome = DeleteDuplicate(list, n, method, PictureMatch::SameBytes, copy);
  if (outcome.kept != KeepReason::OnlyColours) return outcome;
  PictureAnswer answer = standing_;
  if (answer != PictureAnswer::All && answer != PictureAnswer::None) {
    answer = Ask(list.Nth(n - 1)->FullName);
    // Yes and No hold for this picture alone; All and None are kept and spare the question for the
    // later ones.
    if (answer == PictureAnswer::All || answer == PictureAnswer::None) standing_ = answer;
  }
  // After No or None the first attempt's outcome goes back, still saying OnlyColours.
  if (answer != PictureAnswer::Yes && answer != PictureAnswer::All) return outcome;
  // Checked afresh: the question may have stood open while the disk changed.
  return DeleteDuplicate(list, n, method, PictureMatch::SameColours, copy);
}

void AddPictureContentsLine(TMsgBox& box, const FSortListT& list, int n) {
  const FNodeT* node = list.Nth(n - 1);
  if (node == nullptr || node->Kind != kKindGif || node->IsArchiveMember()) return;
  const GroupContents contents = CompareWithGroup(list, n);
  // With no other file to compare, 0 of 0 would count as identical to none, so no line is added.
  if (contents.others == 0) return;
  int32_t verdict = kMsgIdenticalToSome;
  // Of three others, three identical gives the verdict for all, one or two the verdict for some,
  // and zero the verdict for none. The two tests cannot both hold, as `others` is not zero here.
  if (contents.identical == contents.others) verdict = kMsgIdenticalToAll;
  if (contents.identical == 0) verdict = kMsgIdenticalToNone;
  box.AddLine(GetMsg(kMsgContents) + GetMsg(verdict), kAlignLeft);
}

}  // namespace ui
