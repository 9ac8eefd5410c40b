// The menu of marking rules (F5 in the duplicate list) and the reference-folder question.
#pragma once

#include <optional>
#include <string>

#include "ui/screens/mark_rules.h"

namespace ui {

inline constexpr int32_t kRuleMenuHelp = 251;  // the menu; each rule has the next topics

// Shows the menu; the rule chosen with Enter (or a click), none on Esc. For the
// reference-folder rule the folder is asked for next and left in `folder`; cancelling
// that question, or giving no folder, chooses nothing.
std::optional<MarkRule> AskMarkRule(std::string& folder);

}  // namespace ui
