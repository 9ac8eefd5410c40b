// Decodes what terminals send for keys and clicks (legacy, xterm, kitty, SGR mouse).
#include "ui/term/key_decoder.h"

#include <array>
#include <vector>

#include "platform/utf8.h"
#include "ui/term/keys.h"
#include "ui/term/screen.h"

namespace ui {

namespace {

// Turns the raw bytes a terminal sends into PC key codes, clicks, terminal replies and
// held-modifier reports. Feed appends bytes to buffer_, and Next repeatedly decodes from its
// front, erasing what each step consumed, until an event comes out or more bytes are needed.
// DecodeOne handles plain bytes, UTF-8 characters and Alt combinations itself and passes longer
// escape sequences to DecodeSs3 or DecodeCsi, which passes mouse reports on to DecodeMouse. Those
// paths share the lookup tables and PcKeyForChar, where a code of 0 means there is no such key.
// Between calls the decoder keeps the unfinished bytes, the time of the last feed and the two held
// mouse buttons.
constexpr char kEsc = 0x1B;

// Keys without a character, each with its PC codes plain, with Shift, Ctrl and Alt.
enum class Named {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Enter,
  Tab,
  Esc,
  Backspace,
  PadMinus,
  PadPlus,
  PadStar,
  PadSlash,
  PadEnter,
};

// Rows are filled by position, so swapping two fields would silently exchange modifiers throughout
// kNamed.
struct NamedCodes {
  uint16_t plain, shift, ctrl, alt;
};

constexpr NamedCodes Fn(int n) { return {key::F(n), key::ShiftF(n), key::CtrlF(n), key::AltF(n)}; }

constexpr std::array<NamedCodes, 31> kNamed = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    Fn(1),
    Fn(2),
    Fn(3),
    Fn(4),
    Fn(5),
    Fn(6),
    Fn(7),
    Fn(8),
    Fn(9),
    Fn(10),
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad minus
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad plus
    {0x372A, 0x372A, 0x9600, 0x3700},  // keypad star
    {0xE02F, 0xE02F, 0x9500, 0xA400},  // keypad slash
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
}};

// As on the PC keyboard, Alt wins over Ctrl, and Ctrl over Shift.
uint16_t NamedCode(Named named, uint8_t shift) {
  const NamedCodes& codes = kNamed[static_cast<size_t>(named)];
  if (shift & key::kAlt) return codes.alt;
  if (shift & key::kCtrl) return codes.ctrl;
  if (shift & key::kShift) return codes.shift;
  return codes.plain;
}

// PC scan codes of the printable ASCII characters on a US keyboard, from 0x20.
constexpr std::array<uint8_t, 95> kScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,  // p-z{|}~
};

// Scan code 0x1E with 'a' (0x61) gives 0x1E61. A character of 0 marks a key that types nothing,
// such as Alt+A at 0x1E00.
uint16_t ScanKey(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// Searches only the upper half of the code page, as ASCII goes through kScan instead. Returns -1
// when no code shows the character, which PcKeyForChar turns into 0.
int Cp437Code(char32_t ch) {
  for (int code = 0x80; code <= 0xFF; ++code)
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == ch) return code;
  return -1;
}

// A byte below 0x20 (or DEL) typed alone: Ctrl letters and the keys that send them.
uint16_t ControlKey(unsigned char byte) {
  switch (byte) {
    case 0x00: return 0x0300;          // Ctrl+2 / Ctrl+Space
    case 0x08: return key::Backspace;  // sent by Backspace on some terminals
    case 0x09: return key::Tab;
    case 0x0A: return key::CtrlEnter;  // Enter sends CR; LF comes from Ctrl+Enter
    case 0x0D: return key::Enter;
    case 0x1B: return key::Esc;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    case 0x7F: return key::Backspace;
    default: return PcKeyForChar(static_cast<char32_t>('a' + byte - 1), key::kCtrl);
  }
}

uint8_t ShiftFromModifier(int modifier) {
  // The modifier parameter is one more than a bit set, with 1 for Shift, 2 for Alt and 4 for Ctrl.
  // A value of 6 gives bits 5, so Shift and Ctrl. Higher bits are ignored, and 0 or less means
  // nothing is held. Shift is reported as the left key because the parameter does not say which
  // one it was.
  if (modifier < 1) return 0;
  int bits = modifier - 1;
  uint8_t shift = 0;
  if (bits & 1) shift |= key::kLeftShift;
  if (bits & 2) shift |= key::kAlt;
  if (bits & 4) shift |= key::kCtrl;
  return shift;
}

// The shift bit of a kitty shift-key code (left and right Shift, Ctrl, Alt); 0 for others.
uint8_t ShiftKeyBit(int code) {
  switch (code) {
    case 57441: return key::kLeftShift;
    case 57447: return key::kRightShift;
    case 57442:
    case 57448: return key::kCtrl;
    case 57443:
    case 57449: return key::kAlt;
    default: return 0;
  }
}

// Parameters of a control sequence: numbers separated by ';', sub-numbers by ':'.
// Missing numbers are -1.
using Params = std::vector<std::vector<int>>;

// Starts with one missing number, so even an empty text yields a first parameter. "97:65;2"
// becomes {{97, 65}, {2}} and ";5" becomes {{-1}, {5}}. Characters other than digits and the two
// separators are passed over.
Params ParseParams(std::string_view text) {
  Params params(1, std::vector<int>(1, -1));
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      int& value = params.back().back();
      if (value < 0) value = 0;
      // Digits stop counting once the value reaches 10000000, so an overlong number cannot
      // overflow the int; the largest possible result is 99999999.
      if (value < 10000000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      params.emplace_back(1, -1);
    } else if (c == ':') {
      params.back().push_back(-1);
    }
  }
  return params;
}

// Reads a number without the caller checking the sizes: a parameter that is absent, too short or
// left empty answers the fallback.
int Param(const Params& params, size_t index, size_t sub = 0, int fallback = -1) {
  if (index >= params.size() || sub >= params[index].size()) return fallback;
  int value = params[index][sub];
  return value < 0 ? fallback : value;
}

// A key named by its Unicode code (kitty and modifyOtherKeys reports).
std::optional<uint16_t> CodepointKey(int code, uint8_t shift) {
  switch (code) {
    case 8:
    case 127: return NamedCode(Named::Backspace, shift);
    case 9: return NamedCode(Named::Tab, shift);
    case 13: return NamedCode(Named::Enter, shift);
    case 27: return NamedCode(Named::Esc, shift);
    case 57410: return NamedCode(Named::PadSlash, shift);
    case 57411: return NamedCode(Named::PadStar, shift);
    case 57412: return NamedCode(Named::PadMinus, shift);
    case 57413: return NamedCode(Named::PadPlus, shift);
    case 57414: return NamedCode(Named::PadEnter, shift);
    case 57417: return NamedCode(Named::Left, shift);
    case 57418: return NamedCode(Named::Right, shift);
    case 57419: return NamedCode(Named::Up, shift);
    case 57420: return NamedCode(Named::Down, shift);
    case 57421: return NamedCode(Named::PgUp, shift);
    case 57422: return NamedCode(Named::PgDn, shift);
    case 57423: return NamedCode(Named::Home, shift);
    case 57424: return NamedCode(Named::End, shift);
    case 57425: return NamedCode(Named::Ins, shift);
    case 57426: return NamedCode(Named::Del, shift);
    default: break;
  }
  // The digit selects the scan code of its keypad key, so 57406 is digit 7 and gives 0x4737. The
  // modifiers do not change this code.
  if (code >= 57399 && code <= 57408) {  // keypad digits with Num Lock on
    static constexpr uint8_t kPadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                             0x4C, 0x4D, 0x47, 0x48, 0x49};
    int digit = code - 57399;
    return ScanKey(kPadScan[digit], static_cast<uint8_t>('0' + digit));
  }
  if (code == 57409) return ScanKey(0x53, '.');
  // Rejects control codes, the private use area where kitty numbers its functional keys, and
  // values beyond Unicode. The functional keys known here were answered above, so this test has to
  // come after them.
  if (code < 32 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF) return std::nullopt;
  uint16_t pc = PcKeyForChar(static_cast<char32_t>(code), shift);
  if (pc == 0) return std::nullopt;
  return pc;
}

// Keys sent as CSI n ~ (also by the Linux console and rxvt).
std::optional<Named> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Named::Home;
    case 2: return Named::Ins;
    case 3: return Named::Del;
    case 4:
    case 8: return Named::End;
    case 5: return Named::PgUp;
    case 6: return Named::PgDn;
    case 11: return Named::F1;
    case 12: return Named::F2;
    case 13: return Named::F3;
    case 14: return Named::F4;
    case 15: return Named::F5;
    case 17: return Named::F6;
    case 18: return Named::F7;
    case 19: return Named::F8;
    case 20: return Named::F9;
    case 21: return Named::F10;
    case 23: return Named::F11;
    case 24: return Named::F12;
    default: return std::nullopt;
  }
}

// Keys whose sequences end in a letter (CSI or SS3 final).
std::optional<Named> LetterKey(char final) {
  // Shared by DecodeCsi and DecodeSs3. An unknown letter answers nothing, which lets DecodeSs3 go
  // on to try the keypad letters.
  switch (final) {
    case 'A': return Named::Up;
    case 'B': return Named::Down;
    case 'C': return Named::Right;
    case 'D': return Named::Left;
    case 'H': return Named::Home;
    case 'F': return Named::End;
    case 'P': return Named::F1;
    case 'Q': return Named::F2;
    case 'R': return Named::F3;
    case 'S': return Named::F4;
    default: return std::nullopt;
  }
}

// The kind stays at its default, Key, and the position and value stay 0.
DecodedKey KeyEvent(uint16_t code, uint8_t shift) {
  DecodedKey event;
  event.code = code;
  event.shift = shift;
  return event;
}

}  // namespace

uint16_t PcKeyForChar(char32_t ch, uint8_t shift) {
  if (ch > 0x7E) {
    int code = Cp437Code(ch);
    return code < 0 || (shift & (key::kAlt | key::kCtrl)) ? 0 : static_cast<uint16_t>(code);
  }
  if (ch < 0x20) return 0;
  bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  char32_t lower = (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch;
  uint8_t scan = kScan[ch - 0x20];
  if (shift & key::kAlt) {
    if (ch >= '1' && ch <= '9') return ScanKey(static_cast<uint8_t>(0x78 + (ch - '1')), 0);
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    if (ch == ' ') return key::Space;
    return ScanKey(scan, 0);
  }
  if (shift & key::kCtrl) {
    if (letter) return ScanKey(scan, static_cast<uint8_t>(lower - 'a' + 1));
    switch (ch) {
      case '2':
      case '@': return 0x0300;
      case '6':
      case '^': return 0x071E;
      case '-':
      case '_': return 0x0C1F;
      case '[': return 0x1A1B;
      case '\\': return 0x2B1C;
      case ']': return 0x1B1D;
      case ' ': return key::Space;
      default: return 0;
    }
  }
  if (letter && (shift & key::kShift)) ch = lower - 'a' + 'A';
  return ScanKey(scan, static_cast<uint8_t>(ch));
}

void KeyDecoder::Feed(std::string_view bytes, int64_t nowMs) {
  // An empty read must not restart the time-out, or regular polling with no input would keep a
  // lone Esc waiting forever.
  if (bytes.empty()) return;
  buffer_.append(bytes);
  lastFeedMs_ = nowMs;
}

std::optional<DecodedKey> KeyDecoder::Next(int64_t nowMs) {
  // Measured from the last bytes fed, so nowMs must come from the same clock as in Feed. One
  // answer serves the whole loop, since nothing is fed while it runs.
  bool timedOut = nowMs - lastFeedMs_ >= kEscTimeoutMs;
  while (!buffer_.empty()) {
    DecodedKey event;
    size_t used = 0;
    Step step = DecodeOne(timedOut, event, used);
    // The bytes stay in the buffer, and the next call decodes them again from the start. No
    // partial parsing state has to be kept.
    if (step == Step::NeedMore) return std::nullopt;
    // Each Event or Skip must set used to at least 1, otherwise this loop would never end.
    buffer_.erase(0, used);
    if (step == Step::Event) return event;
  }
  return std::nullopt;
}

KeyDecoder::Step KeyDecoder::DecodeOne(bool timedOut, DecodedKey& out, size_t& used) {
  auto first = static_cast<unsigned char>(buffer_[0]);
  if (first != kEsc) {
    if (first < 0x20 || first == 0x7F) {
      out = KeyEvent(ControlKey(first), first == 0x7F || first == 0x08 || first == 0x09 ||
                                                first == 0x0D || first == 0x1B
                                            ? 0
                                            : key::kCtrl);
      used = 1;
      return out.code ? Step::Event : Step::Skip;
    }
    const utf8::Decoded ch = utf8::DecodeFirst(buffer_);
    if (ch.kind == utf8::Sequence::Truncated && !timedOut) return Step::NeedMore;
    if (ch.kind != utf8::Sequence::Valid) {  // not UTF-8: drop the byte
      used = 1;
      return Step::Skip;
    }
    used = ch.length;
    uint16_t code = PcKeyForChar(ch.code, 0);
    out = KeyEvent(code, 0);
    return code ? Step::Event : Step::Skip;
  }
  if (buffer_.size() == 1) {
    if (!timedOut) return Step::NeedMore;
    out = KeyEvent(key::Esc, 0);
    used = 1;
    return Step::Event;
  }
  char second = buffer_[1];
  if (second == '[') return DecodeCsi(timedOut, out, used);
  if (second == 'O') return DecodeSs3(timedOut, out, used);
  if (second == kEsc) {  // Esc pressed twice: the first is a key of its own
    out = KeyEvent(key::Esc, 0);
    used = 1;
    return Step::Event;
  }
  // Esc before a key is how terminals send Alt with it.
  auto byte = static_cast<unsigned char>(second);
  std::optional<uint16_t> code;
  if (byte == 0x7F || byte == 0x08) code = NamedCode(Named::Backspace, key::kAlt);
  else if (byte == 0x0D) code = NamedCode(Named::Enter, key::kAlt);
  else if (byte == 0x09) code = NamedCode(Named::Tab, key::kAlt);
  else if (byte < 0x20) code = PcKeyForChar(static_cast<char32_t>('a' + byte - 1), key::kAlt);
  else if (byte < 0x7F) code = PcKeyForChar(static_cast<char32_t>(byte), key::kAlt);
  used = 2;
  if (!code || *code == 0) return Step::Skip;
  out = KeyEvent(*code, key::kAlt);
  return Step::Event;
}

// Reads sequences starting with ESC O, which carry cursor, function and application keypad keys.
// An optional number before the final letter is the modifier parameter, so ESC O 5 P is Ctrl+F1.
// Without digits the modifier stays 0, which means nothing is held.
KeyDecoder::Step KeyDecoder::DecodeSs3(bool timedOut, DecodedKey& out, size_t& used) {
  // ESC O [modifier digits] final
  size_t i = 2;
  int modifier = 0;
  while (i < buffer_.size() && buffer_[i] >= '0' && buffer_[i] <= '9') {
    modifier = modifier * 10 + (buffer_[i] - '0');
    // Capped at every digit so that a long run of digits cannot overflow.
    if (modifier > 255) modifier = 255;
    ++i;
  }
  if (i >= buffer_.size()) {
    if (!timedOut) return Step::NeedMore;
    if (i == 2) {  // Alt+O typed alone
      out = KeyEvent(PcKeyForChar('O', key::kAlt), key::kAlt);
      used = 2;
      return Step::Event;
    }
    used = i;
    return Step::Skip;
  }
  char final = buffer_[i];
  used = i + 1;
  uint8_t shift = ShiftFromModifier(modifier);
  if (auto named = LetterKey(final)) {
    out = KeyEvent(NamedCode(*named, shift), shift);
    return Step::Event;
  }
  // The keypad in application mode.
  std::optional<uint16_t> code;
  switch (final) {
    case 'm': code = NamedCode(Named::PadMinus, shift); break;
    case 'k': code = NamedCode(Named::PadPlus, shift); break;
    case 'j': code = NamedCode(Named::PadStar, shift); break;
    case 'o': code = NamedCode(Named::PadSlash, shift); break;
    case 'M': code = NamedCode(Named::PadEnter, shift); break;
    case 'n': code = ScanKey(0x53, '.'); break;
    default:
      // The letters 'p' to 'y' stand for the keypad digits 0 to 9 and reuse the kitty numbers: 's'
      // becomes 57402, the digit 3.
      if (final >= 'p' && final <= 'y') code = CodepointKey(57399 + (final - 'p'), shift);
      break;
  }
  if (!code) return Step::Skip;
  out = KeyEvent(*code, shift);
  return Step::Event;
}

namespace {

// A reply to a query the program sent: CSI ? flags u (the kitty keyboard flags) or
// CSI ? attributes c (the device attributes); none for any other private sequence.
std::optional<DecodedKey> PrivateReply(const Params& params, char final) {
  if (final == 'u')
    return DecodedKey{DecodedKey::Kind::KittyFlags, 0, 0, 0, 0, Param(params, 0, 0, 0)};
  if (final == 'c')
    return DecodedKey{DecodedKey::Kind::DeviceAttributes, 0, 0, 0, 0, Param(params, 0, 0, 0)};
  return std::nullopt;
}

// What a kitty key report comes to: an event of its own (the modifiers held now), or the
// code of the key it typed (none or 0: no key).
struct KittyReport {
  std::optional<DecodedKey> event;
  std::optional<uint16_t> code;
};

// kitty: code[:shifted[:base]];modifiers[:event];text
KittyReport KittyKey(const Params& params, uint8_t shift, int eventType) {
  const int keyCode = Param(params, 0, 0, 0);
  if (const uint8_t own = ShiftKeyBit(keyCode); own != 0) {
    // The protocol's Shift bit stands for either Shift key: a release clears both.
    const uint8_t cleared = (own & key::kShift) != 0 ? key::kShift : own;
    const uint8_t held =
        eventType == 3 ? static_cast<uint8_t>(shift & ~cleared) : static_cast<uint8_t>(shift | own);
    return {DecodedKey{DecodedKey::Kind::Modifiers, 0, 0, 0, held, 0}, std::nullopt};
  }
  if (eventType == 3)
    return {DecodedKey{DecodedKey::Kind::Modifiers, 0, 0, 0, shift, 0}, std::nullopt};
  // The text the key types, where the terminal sends it, beats the key's own code:
  // it follows the layout, Shift and Caps Lock.
  const int text = Param(params, 2, 0, 0);
  const int shifted = Param(params, 0, 1, 0);
  if (text >= 32 && (shift & (key::kCtrl | key::kAlt)) == 0)
    return {std::nullopt, CodepointKey(text, 0)};
  if (shifted >= 32 && (shift & key::kShift)) return {std::nullopt, CodepointKey(shifted, shift)};
  return {std::nullopt, CodepointKey(keyCode, shift)};
}

// The other key reports: CSI n ~ (xterm's modifyOtherKeys as 27;modifiers;code), CSI Z
// (Shift+Tab: it adds Left Shift to `shift`) and the letter finals.
std::optional<uint16_t> LegacyKey(const Params& params, char final, uint8_t& shift) {
  if (final == '~') {
    int n = Param(params, 0, 0, 0);
    if (n == 27) return CodepointKey(Param(params, 2, 0, 0), shift);
    if (auto named = TildeKey(n)) return NamedCode(*named, shift);
    return std::nullopt;
  }
  if (final == 'Z') {
    const uint16_t code = NamedCode(Named::Tab, shift | key::kLeftShift);
    shift |= key::kLeftShift;
    return code;
  }
  if (auto named = LetterKey(final)) return NamedCode(*named, shift);
  return std::nullopt;
}

}  // namespace

// The Linux console sends F1-F5 as ESC [ [ A..E.
KeyDecoder::Step KeyDecoder::DecodeConsoleFunctionKey(bool timedOut, DecodedKey& out,
                                                      size_t& used) {
  if (buffer_.size() < 4) {
    if (!timedOut) return Step::NeedMore;
    used = 3;
    return Step::Skip;
  }
  used = 4;
  char final = buffer_[3];
  if (final < 'A' || final > 'E') return Step::Skip;
  out = KeyEvent(NamedCode(static_cast<Named>(static_cast<int>(Named::F1) + (final - 'A')), 0), 0);
  return Step::Event;
}

KeyDecoder::Step KeyDecoder::DecodeCsi(bool timedOut, DecodedKey& out, size_t& used) {
  if (buffer_.size() >= 3 && buffer_[2] == '[')
    return DecodeConsoleFunctionKey(timedOut, out, used);
  size_t i = 2;
  while (i < buffer_.size()) {
    auto c = static_cast<unsigned char>(buffer_[i]);
    if (c >= 0x40 && c <= 0x7E) break;  // final byte
    if (c < 0x20 || c > 0x7E) {         // not part of a sequence: drop what came so far
      used = i;
      return Step::Skip;
    }
    ++i;
  }
  if (i >= buffer_.size()) {
    if (!timedOut) return Step::NeedMore;
    if (i == 2) {  // Alt+[ typed alone
      out = KeyEvent(PcKeyForChar('[', key::kAlt), key::kAlt);
      used = 2;
      return Step::Event;
    }
    used = i;
    return Step::Skip;
  }
  used = i + 1;
  char final = buffer_[i];
  std::string_view body(buffer_.data() + 2, i - 2);
  char prefix = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
    prefix = body[0];
    body.remove_prefix(1);
  }
  if (prefix == '<') return DecodeMouse(body, final, out) ? Step::Event : Step::Skip;
  Params params = ParseParams(body);
  if (prefix == '?') {
    const std::optional<DecodedKey> reply = PrivateReply(params, final);
    if (!reply) return Step::Skip;
    out = *reply;
    return Step::Event;
  }
  if (prefix != 0) return Step::Skip;
  uint8_t shift = ShiftFromModifier(Param(params, 1, 0, 1));
  std::optional<uint16_t> code;
  // The kitty protocol reports releases (event type 3) and the shift keys themselves:
  // they carry no key, only what is held now.
  const int eventType = Param(params, 1, 1, 1);
  if (final == 'u') {
    const KittyReport report = KittyKey(params, shift, eventType);
    if (report.event) {
      out = *report.event;
      return Step::Event;
    }
    code = report.code;
  } else if (eventType == 3) {
    out = DecodedKey{DecodedKey::Kind::Modifiers, 0, 0, 0, shift, 0};
    return Step::Event;
  } else {
    code = LegacyKey(params, final, shift);
  }
  if (!code || *code == 0) return Step::Skip;
  out = KeyEvent(*code, shift);
  return Step::Event;
}

// SGR mouse reports: CSI < button ; column ; row M (press) or m (release).
bool KeyDecoder::DecodeMouse(std::string_view body, char final, DecodedKey& out) {
  if (final != 'M' && final != 'm') return false;
  Params params = ParseParams(body);
  int button = Param(params, 0);
  int col = Param(params, 1);
  int row = Param(params, 2);
  if (button < 0 || col < 1 || row < 1) return false;
  uint8_t shift = 0;
  if (button & 4) shift |= key::kLeftShift;
  if (button & 8) shift |= key::kAlt;
  if (button & 16) shift |= key::kCtrl;
  if (button & 32) return false;  // motion
  if (button & 64) {              // the wheel scrolls as the arrow keys do
    if (final == 'm') return false;
    int wheel = button & 3;
    if (wheel > 1) return false;
    out = KeyEvent(wheel == 0 ? key::Up : key::Down, shift);
    return true;
  }
  int which = button & 3;
  bool press = final == 'M';
  if (which == 0) leftHeld_ = press;
  else if (which == 2) rightHeld_ = press;
  else return false;
  if (!press) return false;
  out.kind = DecodedKey::Kind::Mouse;
  out.code = leftHeld_ && rightHeld_ ? key::MouseBoth
             : which == 0            ? key::MouseLeft
                                     : key::MouseRight;
  out.col = col;
  out.row = row;
  out.shift = shift;
  return true;
}

}  // namespace ui
