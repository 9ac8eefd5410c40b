// The ERROR box: two lines at row 10 for four seconds, no keys read, screen restored.
#pragma once

#include <string_view>

namespace ui {

// Shows the box, keeps it 4.00 s on the hundredths clock without reading keys, then puts
// back the screen under it and the cursor where it was.
void ShowErrorBox(std::string_view line1, std::string_view line2);

}  // namespace ui
