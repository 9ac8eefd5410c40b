// The choice box: a question with text lines and a row of buttons, as many as it has answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Asks a question whose answers are `answers` (labels with '&' before the hot letter), the
// first the default, the last the one Esc and the close spot give. Buttons are as wide as
// their labels and take as many rows as the screen needs. With `timeoutSeconds` > 0 the
// default answers by itself after that long. Returns the index of the answer (0-based).
int AskChoice(std::string_view title, const std::vector<std::string>& lines,
              const std::vector<std::string>& answers, int32_t helpIndex, int timeoutSeconds);

}  // namespace ui
