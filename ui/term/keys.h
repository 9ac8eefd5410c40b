// PC key codes: scan code in the high byte, character in the low byte.
#pragma once

#include <cstdint>

namespace key {
constexpr uint16_t Esc = 0x011B;
constexpr uint16_t Enter = 0x1C0D;
constexpr uint16_t CtrlEnter = 0x1C0A;
constexpr uint16_t Tab = 0x0F09;
constexpr uint16_t ShiftTab = 0x0F00;
constexpr uint16_t AltTab = 0xA500;
constexpr uint16_t Backspace = 0x0E08;
constexpr uint16_t Space = 0x3920;
constexpr uint16_t Plus = 0x0D2B;
constexpr uint16_t Minus = 0x0C2D;
constexpr uint16_t PadMinus = 0x4A2D;
constexpr uint16_t PadPlus = 0x4E2B;
constexpr uint16_t Up = 0x4800;
constexpr uint16_t Down = 0x5000;
constexpr uint16_t Left = 0x4B00;
constexpr uint16_t Right = 0x4D00;
constexpr uint16_t Home = 0x4700;
constexpr uint16_t End = 0x4F00;
constexpr uint16_t PgUp = 0x4900;
constexpr uint16_t PgDn = 0x5100;
constexpr uint16_t CtrlPgUp = 0x8400;
constexpr uint16_t CtrlPgDn = 0x7600;
constexpr uint16_t CtrlHome = 0x7700;
constexpr uint16_t CtrlEnd = 0x7500;
constexpr uint16_t Ins = 0x5200;
constexpr uint16_t Del = 0x5300;
constexpr uint16_t CtrlK = 0x250B;
constexpr uint16_t CtrlL = 0x260C;
constexpr uint16_t CtrlU = 0x1615;
constexpr uint16_t CtrlY = 0x1519;
constexpr uint16_t AltF4 = 0x6B00;

// Function keys, n = 1..10.
constexpr uint16_t F(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }
constexpr uint16_t ShiftF(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t CtrlF(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }
constexpr uint16_t AltF(int n) { return static_cast<uint16_t>((0x67 + n) << 8); }

// The letter of an Alt+letter key (character 0, a letter key's scan code), 0 for any other.
constexpr char AltLetter(uint16_t code) {
  if ((code & 0xFF) != 0) return 0;
  const int scan = code >> 8;
  if (scan >= 0x10 && scan <= 0x19) return "QWERTYUIOP"[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return "ASDFGHJKL"[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return "ZXCVBNM"[scan - 0x2C];
  return 0;
}

// Mouse clicks arrive as pseudo keys carrying the cell position.
constexpr uint16_t MouseLeft = 0xEF00;
constexpr uint16_t MouseRight = 0xEE00;
constexpr uint16_t MouseBoth = 0xED00;

// Shift-state bits, in the PC keyboard's order.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kShift = kRightShift | kLeftShift;
}  // namespace key
