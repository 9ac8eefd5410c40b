// The marking-rule menu: a framed single-choice list over the duplicate list, with help for
// each rule, and a small dialog that asks for the reference folder.
#include "ui/screens/rule_menu.h"

#include <algorithm>
#include <array>
#include <memory>

#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/program_file.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/pick_list.h"

namespace ui {
namespace {

// Lets the user pick one entry of kRules and hands it back as an optional MarkRule. AskMarkRule
// runs ChooseRule first and goes on to AskFolder only for KeepInFolder, so the other rules leave
// the caller's folder string alone. The 1-based position in the list ties the parts together: it
// selects the text, the help topic and the rule returned. Each window is erased before its answer
// is passed on.
constexpr int kFolderPicture = 254;

struct RuleItem {
  int32_t text;
  MarkRule rule;
};
constexpr std::array<RuleItem, 5> kRules = {{
    {kMsgRuleKeepFirst, MarkRule::KeepFirst},
    {kMsgRuleKeepNewest, MarkRule::KeepNewest},
    {kMsgRuleKeepOldest, MarkRule::KeepOldest},
    {kMsgRuleKeepShortest, MarkRule::KeepShortest},
    {kMsgRuleKeepInFolder, MarkRule::KeepInFolder},
}};

// The list of rules: F1 explains the highlighted one.
class TRuleList : public TPickList {
 public:
  using TPickList::TPickList;
  // The topics follow kRuleMenuHelp in the order of kRules: the first rule gives 252, the fifth
  // 256. The lower bound of 1 keeps the topic on a rule when no item is current.
  int32_t HelpTopic() const override { return kRuleMenuHelp + std::max(1, Current()); }
};

std::optional<MarkRule> ChooseRule() {
  int width = 0;
  for (const RuleItem& item : kRules) width = std::max(width, TextWidth(GetMsg(item.text)) + 2);
  width = std::max(width, TextWidth(GetMsg(kMsgRuleMenuTitle)) + 4);
  const int rows = static_cast<int>(kRules.size());
  const int x1 = (ScreenWidth() - width) / 2 + 1;
  const int y1 = (ScreenHeight() - rows) / 2;
  TRuleList menu(Rect{x1, y1, x1 + width - 1, y1 + rows - 1}, MenuColors(), rows, width);
  menu.SetItemText([](int item, ItemMode&) { return " " + GetMsg(kRules[item - 1].text); });
  menu.SetFrame(kSingleFrame);
  menu.AddHeader(GetMsg(kMsgRuleMenuTitle), HeaderPos::TopCenter);
  menu.SetShadow(true);
  menu.SetProcessor(MakeKeyWaitProcessor(PickKeyTable()));
  menu.Process();
  // The position is checked as well as the command, because `current - 1` indexes kRules below and
  // a position of 0 would fall before the table.
  const bool chosen = menu.LastCommand() == cmd::Select && menu.Current() >= 1;
  const int current = menu.Current();
  menu.Erase();
  if (!chosen) return std::nullopt;
  return kRules[current - 1].rule;
}

bool AskFolder(std::string& folder) {
  const int width = std::min(ScreenWidth() - 6, 70);
  const int x1 = (ScreenWidth() - width) / 2 + 1;
  const int y1 = ScreenHeight() / 2 - 3;
  Dialog dialog(Rect{x1, y1, x1 + width - 1, y1 + 5}, MsgBoxColors(), DialogColors());
  dialog.SetProcessor(MakeKeyWaitProcessor(DialogKeyTable()));
  dialog.SetFrame(kDoubleFrame);
  dialog.AddHeader(" " + GetMsg(kMsgReferenceFolderTitle) + " ", HeaderPos::TopCenter);
  dialog.SetShadow(true);
  // Five rules make this 251 + 5 = 256, the same topic the menu shows for KeepInFolder.
  dialog.SetHelpTopic(kRuleMenuHelp + static_cast<int32_t>(kRules.size()));
  dialog.AddText(1, 2, GetMsg(kMsgReferenceFolderPrompt));
  const int32_t help = dialog.HelpTopic();
  dialog.AddEdit("", 2, 2, &folder, kFolderPicture, width - 4, help);
  dialog.AddPushButton(GetMsg(kMsgOk), 4, 2, 8, help, cmd::Select, true);
  dialog.AddPushButton(GetMsg(kMsgCancel), 4, 13, 10, help, cmd::Quit, false);
  dialog.Process();
  const bool ok = dialog.LastCommand() == cmd::Select;
  dialog.Erase();
  folder = platform::ExpandHome(folder);  // a leading tilde is the home folder
  return ok && !folder.empty();
}

}  // namespace

std::optional<MarkRule> AskMarkRule(std::string& folder) {
  const std::optional<MarkRule> rule = ChooseRule();
  // An empty optional also compares unequal to KeepInFolder, so a cancelled menu leaves here too,
  // without the folder question.
  if (rule != MarkRule::KeepInFolder) return rule;
  if (!AskFolder(folder)) return std::nullopt;
  return rule;
}

}  // namespace ui
