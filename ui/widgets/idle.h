// The idle procedure: called whenever the program waits for a key or shows the busy window.
#pragma once

// Starts as a procedure that does nothing; start-up installs the clock.
using IdleProcedure = void (*)();
extern IdleProcedure IdleProc;
