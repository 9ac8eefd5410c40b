// The default search run and search setup: nothing, until the real ones install themselves.
#include "app/search_hook.h"

namespace app {

std::function<bool()> RunSearchHook = [] { return false; };
std::function<bool()> SearchSetupHook = [] { return true; };

}  // namespace app
