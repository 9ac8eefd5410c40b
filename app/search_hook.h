// The places where the search run and the search setup dialog plug into start-up and the main window.
#pragma once

#include <functional>

namespace app {

// Runs one search: from the command line (/A, /B, /L, /P) or from the main window's
// search items. Answers true when the search completed. Until the search run installs
// itself, it does nothing and answers false.
extern std::function<bool()> RunSearchHook;

// Runs the search setup dialog on the settings. Answers false when the dialog ended with
// the error command (the main window then ends). Until the dialog installs itself, it
// does nothing and answers true.
extern std::function<bool()> SearchSetupHook;

}  // namespace app
