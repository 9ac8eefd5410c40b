// The idle clock: today's date and the time in the top left corner of the screen.
#pragma once

// The date and time (colon blinking every half second) at row 1, column 1 in attribute
// 0x70, redrawn at most every 100 ms. Nothing without a screen port.
void ShowClock();
// Forgets the clock's timestamps and blink state (tests).
void ResetClock();
