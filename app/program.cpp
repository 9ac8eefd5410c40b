// Process entry and exit: start-up in its fixed order, the run choice, the exit handler.
#include "app/program.h"

namespace app {

int RunProgram(int, char**) { return 0; }

}  // namespace app
