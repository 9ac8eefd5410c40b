// Commands and command processors: key tables from keys and key pairs to commands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/term/backend.h"

namespace ui {

// Commands are small numbers. 3, 4, 5 and 31 are the ones every screen relies on,
// 200..255 belong to the program's screens; the rest are the framework's own.
namespace cmd {
constexpr uint8_t None = 0;         // a key with no binding and no character
constexpr uint8_t Char = 1;         // a key with no binding that types a character
constexpr uint8_t Select = 3;       // accept / choose
constexpr uint8_t Quit = 4;         // cancel / leave
constexpr uint8_t Error = 5;        // processing stops because of an error
constexpr uint8_t MouseSelect = 6;  // a left click; the position is in the last event
constexpr uint8_t UnmarkAll = 7;    // pick list: clear every mark
constexpr uint8_t Left = 10;
constexpr uint8_t Right = 11;
constexpr uint8_t Up = 12;
constexpr uint8_t Down = 13;
constexpr uint8_t PageUp = 14;
constexpr uint8_t PageDown = 15;
constexpr uint8_t Home = 16;
constexpr uint8_t End = 17;
constexpr uint8_t FirstItem = 18;  // Ctrl+PgUp
constexpr uint8_t LastItem = 19;   // Ctrl+PgDn
constexpr uint8_t NextField = 20;  // Tab
constexpr uint8_t PrevField = 21;  // Shift+Tab
constexpr uint8_t Backspace = 22;
constexpr uint8_t DeleteChar = 23;
constexpr uint8_t WordLeft = 24;
constexpr uint8_t Unmark = 25;  // pick list: unmark the highlighted item
constexpr uint8_t WordRight = 26;
constexpr uint8_t ClearField = 27;  // edit field: empty it (Ctrl+U, Ctrl+Y)
constexpr uint8_t Mark = 30;        // pick list: mark the highlighted item
constexpr uint8_t Help = 31;
constexpr uint8_t No = 47;           // message box: the No button
constexpr uint8_t Done = 51;         // entry screen: moved past the last field
constexpr uint8_t BlockBegin = 81;   // pick list: remember the block start
constexpr uint8_t BlockEnd = 82;     // pick list: mark the block
constexpr uint8_t ToggleAll = 84;    // pick list: mark all, or unmark all when any is marked
constexpr uint8_t ToggleMark = 119;  // pick list: mark or unmark the highlighted item
constexpr uint8_t FirstUser = 200;
}  // namespace cmd

// One binding: a key, or a two-key sequence (second key not 0), to a command.
struct KeyBinding {
  uint16_t key = 0;
  uint16_t second = 0;
  uint8_t command = cmd::None;
};
using KeyTable = std::vector<KeyBinding>;

// The framework's default key tables, one per kind of window.
const KeyTable& MenuKeyTable();
const KeyTable& DialogKeyTable();
const KeyTable& EntryKeyTable();
const KeyTable& PickKeyTable();
const KeyTable& MsgBoxKeyTable();
const KeyTable& HelpKeyTable();

// The hot letter, in upper case, that a key chooses in a menu or dialog: the letter of an
// Alt+letter key or, when `plainToo`, the character of a key typed without a binding
// (command Char); 0 for none.
char ChosenHotLetter(uint8_t command, uint16_t key, bool plainToo);

using HelpHook = std::function<void(int32_t topic)>;

// Turns keys into commands. The base polls the display every 50 ms; windows use the
// key-waiting kind (key_wait.h), which also runs the idle procedure and has a time-out.
// Without a display every wait answers Esc at once: nobody could answer it.
class CommandProcessor {
 public:
  explicit CommandProcessor(KeyTable table);
  virtual ~CommandProcessor() = default;
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Adds a binding that wins over the key table and over any earlier binding of the
  // same key or sequence.
  void AddCommand(uint8_t command, uint16_t key, uint16_t second = 0);
  // The command a key (or sequence) is bound to, extra bindings first.
  std::optional<uint8_t> Lookup(uint16_t key, uint16_t second = 0) const;
  // True when some binding starts with this key and needs a second one.
  bool StartsSequence(uint16_t key) const;

  void SetHelpHook(HelpHook hook) { help_ = std::move(hook); }
  bool HasHelpHook() const { return static_cast<bool>(help_); }
  // Asks the help hook for a topic; nothing when there is none.
  void Help(int32_t topic);

  // Mouse events are passed on only while the mouse is switched on.
  void EnableMouse(bool on) { mouse_ = on; }
  bool MouseEnabled() const { return mouse_; }

  // True when a key or mouse event is waiting.
  virtual bool KeyPressed();
  // The next key; waits until there is one.
  virtual uint16_t GetKey();

  // Reads keys until one makes a command (mouse events are dropped while the mouse is
  // off); two-key sequences read their second key. Unbound keys give Char or None.
  uint8_t GetCommand();
  uint16_t LastKey() const { return lastKey_; }
  // The last event read, with the cell of a mouse click.
  const KeyEvent& LastEvent() const { return lastEvent_; }

  const KeyTable& Table() const { return table_; }

 protected:
  // Takes the next event from the display, if one is waiting (kept for GetKey).
  bool PollPending();
  std::optional<KeyEvent> pending_;
  KeyEvent lastEvent_;

 private:
  KeyTable table_;
  KeyTable extra_;
  HelpHook help_;
  bool mouse_ = false;
  uint16_t lastKey_ = 0;
};

// True for the mouse pseudo keys.
bool IsMouseKey(uint16_t key);
// The framework's error beep: 700 Hz for 100 ms.
void ErrorBeep();

}  // namespace ui
