// The beep: a tone of a frequency and length, sounded by whatever the screen installs.
#pragma once

#include <functional>

namespace platform {

// Sounds a tone. Until a screen installs its own (the console tone or the terminal bell)
// this does nothing, so engine code and tests never write to a terminal by accident.
void Beep(int hz, int ms);

using BeepHandler = std::function<void(int hz, int ms)>;
// Installs the handler; an empty one restores the silent default.
void SetBeepHandler(BeepHandler handler);

}  // namespace platform
