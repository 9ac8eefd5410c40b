// The idle procedure in force: nothing until start-up installs the clock.
#include "ui/widgets/idle.h"

namespace {
void DoNothing() {}
}  // namespace

IdleProcedure IdleProc = &DoNothing;
