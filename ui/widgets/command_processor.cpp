// Key tables, lookups with extra bindings first, and reading keys into commands.
#include "ui/widgets/command_processor.h"

#include <algorithm>
#include <cctype>

#include "platform/beep.h"
#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"

namespace ui {
namespace {

// Turns key events into commands. Static tables, joined from shared groups, give each kind of
// window its bindings, and a processor adds its own extra bindings, which are searched first.
// GetCommand takes a key through GetKey, asks StartsSequence whether a second key must follow, and
// then uses Lookup. Polling and reading share one pending event, so a key noticed by KeyPressed is
// still there for GetKey.
constexpr uint16_t Letter(char c) {
  // Letter keys as the keyboard reports them: scan code and lower-case character.
  constexpr uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  return static_cast<uint16_t>((scan[c - 'a'] << 8) | c);
}

// The bindings every kind shares: accept, cancel, help and the mouse buttons.
KeyTable Common() {
  return {{key::Enter, 0, cmd::Select},    {key::Esc, 0, cmd::Quit},
          {key::F(1), 0, cmd::Help},       {key::MouseLeft, 0, cmd::MouseSelect},
          {key::MouseRight, 0, cmd::Quit}, {key::MouseBoth, 0, cmd::Help}};
}

KeyTable Movement() {
  return {{key::Left, 0, cmd::Left},   {key::Right, 0, cmd::Right},  {key::Up, 0, cmd::Up},
          {key::Down, 0, cmd::Down},   {key::Home, 0, cmd::Home},    {key::End, 0, cmd::End},
          {key::PgUp, 0, cmd::PageUp}, {key::PgDn, 0, cmd::PageDown}};
}

// Order matters: Find searches from the end, so a later part overrides an earlier one that binds
// the same key.
KeyTable Join(std::initializer_list<KeyTable> parts) {
  KeyTable all;
  for (const KeyTable& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

KeyTable Editing() {
  return {{key::Backspace, 0, cmd::Backspace}, {key::Del, 0, cmd::DeleteChar},
          {0x7300, 0, cmd::WordLeft},          {0x7400, 0, cmd::WordRight},
          {key::CtrlU, 0, cmd::ClearField},    {key::CtrlY, 0, cmd::ClearField}};
}

// A second key of a sequence matches by its letter, typed plain, shifted or with Ctrl.
bool SameSecondKey(uint16_t bound, uint16_t typed) {
  if (bound == typed) return true;
  const int b = std::toupper(bound & 0xFF);
  int t = typed & 0xFF;
  // Ctrl with a letter gives 1 to 26, which becomes 'A' to 'Z': Ctrl+B is 2, and 2 + 64 is 'B'.
  if (t >= 1 && t <= 26) t += 'A' - 1;
  // Only the low byte is compared here, so the scan code does not matter. A bound key that is no
  // letter has to match exactly, above.
  return b >= 'A' && b <= 'Z' && std::toupper(t) == b;
}

std::optional<uint8_t> Find(const KeyTable& table, uint16_t key, uint16_t second) {
  // Later entries win, so a table can be extended by appending.
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (it->key != key) continue;
    // Without a second key only single-key entries match, so the first key of a sequence is not
    // mistaken for a command of its own.
    if (second == 0 ? it->second == 0 : (it->second != 0 && SameSecondKey(it->second, second)))
      return it->command;
  }
  return std::nullopt;
}

bool AnySequence(const KeyTable& table, uint16_t key) {
  return std::any_of(table.begin(), table.end(),
                     [key](const KeyBinding& b) { return b.key == key && b.second != 0; });
}

}  // namespace

const KeyTable& MenuKeyTable() {
  static const KeyTable table = Join({Common(), Movement()});
  return table;
}

const KeyTable& DialogKeyTable() {
  static const KeyTable table =
      Join({Common(),
            Movement(),
            Editing(),
            {{key::Tab, 0, cmd::NextField}, {key::ShiftTab, 0, cmd::PrevField}}});
  return table;
}

const KeyTable& EntryKeyTable() {
  static const KeyTable table = Join({Common(),
                                      Movement(),
                                      Editing(),
                                      {{key::Tab, 0, cmd::NextField},
                                       {key::ShiftTab, 0, cmd::PrevField},
                                       {key::CtrlPgUp, 0, cmd::FirstItem},
                                       {key::CtrlPgDn, 0, cmd::LastItem}}});
  return table;
}

// Ctrl+K has no binding of its own here, only sequences, so GetCommand waits for the letter:
// Ctrl+K then b gives BlockBegin, the same as F7.
const KeyTable& PickKeyTable() {
  static const KeyTable table = Join({Common(),
                                      Movement(),
                                      {{key::CtrlPgUp, 0, cmd::FirstItem},
                                       {key::CtrlPgDn, 0, cmd::LastItem},
                                       {key::CtrlHome, 0, cmd::FirstItem},
                                       {key::CtrlEnd, 0, cmd::LastItem},
                                       {key::Space, 0, cmd::ToggleMark},
                                       {key::Plus, 0, cmd::ToggleMark},
                                       {key::PadPlus, 0, cmd::ToggleMark},
                                       {key::Ins, 0, cmd::Mark},
                                       {key::Minus, 0, cmd::Unmark},
                                       {key::PadMinus, 0, cmd::Unmark},
                                       {key::CtrlEnter, 0, cmd::ToggleAll},
                                       {key::F(7), 0, cmd::BlockBegin},
                                       {key::F(8), 0, cmd::BlockEnd},
                                       {key::CtrlK, Letter('b'), cmd::BlockBegin},
                                       {key::CtrlK, Letter('k'), cmd::BlockEnd},
                                       {key::CtrlK, Letter('h'), cmd::UnmarkAll}}});
  return table;
}

const KeyTable& MsgBoxKeyTable() {
  static const KeyTable table = Join(
      {Common(), Movement(), {{key::Tab, 0, cmd::NextField}, {key::ShiftTab, 0, cmd::PrevField}}});
  return table;
}

const KeyTable& HelpKeyTable() {
  static const KeyTable table = Join({Common(),
                                      Movement(),
                                      {{key::CtrlPgUp, 0, cmd::FirstItem},
                                       {key::CtrlPgDn, 0, cmd::LastItem},
                                       {key::CtrlHome, 0, cmd::FirstItem},
                                       {key::CtrlEnd, 0, cmd::LastItem}}});
  return table;
}

CommandProcessor::CommandProcessor(KeyTable table) : table_(std::move(table)) {}

void CommandProcessor::AddCommand(uint8_t command, uint16_t key, uint16_t second) {
  // The old binding of the same key pair goes first, so extra_ holds at most one entry per pair
  // and repeated calls do not make it grow.
  std::erase_if(extra_, [&](const KeyBinding& b) { return b.key == key && b.second == second; });
  extra_.push_back({key, second, command});
}

std::optional<uint8_t> CommandProcessor::Lookup(uint16_t key, uint16_t second) const {
  if (auto found = Find(extra_, key, second)) return found;
  // A key bound on its own by an extra binding hides the table's sequences that start
  // with it, and the other way round, so that the later binding always wins.
  if (second != 0 && Find(extra_, key, 0)) return std::nullopt;
  return Find(table_, key, second);
}

bool CommandProcessor::StartsSequence(uint16_t key) const {
  // Extra sequences are tested before extra single keys: if a key has both, GetCommand waits for
  // the second key. An extra single key alone hides the table's sequences, so binding Ctrl+K by
  // itself makes it act at once.
  if (AnySequence(extra_, key)) return true;
  if (Find(extra_, key, 0)) return false;
  return AnySequence(table_, key);
}

void CommandProcessor::Help(int32_t topic) {
  if (help_) help_(topic);
}

bool CommandProcessor::PollPending() {
  // An event already held is kept and the display is not polled again, since a second read would
  // overwrite a key nobody has taken.
  if (pending_) return true;
  if (Display* display = TheDisplay()) pending_ = display->PollKey();
  return pending_.has_value();
}

bool CommandProcessor::KeyPressed() { return PollPending(); }

uint16_t CommandProcessor::GetKey() {
  Display* display = TheDisplay();
  if (display == nullptr) {
    // Common binds Esc to Quit, so a loop waiting for a command ends instead of spinning without a
    // display.
    lastEvent_ = KeyEvent{key::Esc, 0, 0};  // nobody can answer: the wait is cancelled
    return key::Esc;
  }
  // Pending output is sent before the wait, so the user sees the current screen while the program
  // sleeps between polls.
  display->Flush();
  while (!KeyPressed()) platform::SleepMs(50);
  // Relies on KeyPressed answering true only when pending_ holds an event.
  lastEvent_ = *pending_;
  pending_.reset();
  return lastEvent_.code;
}

uint8_t CommandProcessor::GetCommand() {
  for (;;) {
    const uint16_t key = GetKey();
    lastKey_ = key;
    if (IsMouseKey(key) && !mouse_) continue;
    if (StartsSequence(key)) {
      // Reading the second key overwrites lastEvent_, so the first event is saved and put back
      // when the sequence is found. lastKey_ also stays at the first key.
      const KeyEvent first = lastEvent_;
      const uint16_t second = GetKey();
      if (auto found = Lookup(key, second)) {
        lastEvent_ = first;
        return *found;
      }
      ErrorBeep();  // an unknown second key ends the sequence
      continue;
    }
    if (auto found = Lookup(key)) return *found;
    const uint8_t ch = key & 0xFF;
    // An unbound key still returns. 0x1E61 has the low byte 'a' and gives Char, with the key left
    // in lastKey_; a key whose low byte is 0 gives None.
    return (ch >= 0x20 && ch != 0xE0 && ch != 0x7F) ? cmd::Char : cmd::None;
  }
}

bool IsMouseKey(uint16_t key) {
  return key == key::MouseLeft || key == key::MouseRight || key == key::MouseBoth;
}

void ErrorBeep() { platform::Beep(700, 100); }

// An Alt letter counts whatever the command. A plain key counts only if plainToo is set and it
// came back as Char, so a key bound to another command never picks a hot letter. Returns 0 when
// there is none.
char ChosenHotLetter(uint8_t command, uint16_t key, bool plainToo) {
  const char letter = key::AltLetter(key);
  if (letter != 0 || !plainToo || command != cmd::Char) return letter;
  return static_cast<char>(std::toupper(key & 0xFF));
}

}  // namespace ui
