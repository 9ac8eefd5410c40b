// The real screen: a terminal driven through ncursesw, read through our own key decoder.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "ui/term/backend.h"
#include "ui/term/key_decoder.h"
#include "ui/term/screen.h"

namespace ui {

// Standard input and standard output are both terminals.
bool TerminalAvailable();

struct TerminalSize {
  int width = 0;
  int height = 0;
};
// The size of the terminal on fd, if it is one.
std::optional<TerminalSize> TerminalSizeOf(int fd);

// Why a terminal could not be taken over.
enum class TerminalFailure {
  None,
  NotATerminal,  // a descriptor is no terminal at all
  CannotDrive,   // a terminal, but of a type ncurses does not know or cannot address
                 // (TERM=dumb, unset or unknown)
  System,        // the system refused (descriptors, terminal settings)
};

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal on the two descriptors (the full screen, raw keys, mouse,
  // extended key reporting where the terminal offers it). Answers nullptr, with the
  // reason in LastStatus and in `failure`, when there is no usable terminal. The
  // locale's character set (LC_CTYPE) decides what is written: UTF-8, or the set's
  // own characters with line drawing through the alternate character set. With
  // NO_COLOR in the environment (any value) the screen is monochrome.
  static std::unique_ptr<TerminalBackend> Open(int inFd = 0, int outFd = 1,
                                               TerminalFailure* failure = nullptr);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Present(const ScreenBuffer& buffer) override;
  std::optional<KeyEvent> PollKey() override;
  uint8_t ShiftState() override;
  void Beep(int hz, int ms) override;
  void SetCursor(int col, int row, bool visible) override;
  bool IsColor() const override { return colors_ > 0; }
  void Suspend() override;
  void Resume() override;
  bool TakeResize() override;
  void RepaintAll() override;

  // Cells handed to the terminal since it was opened (each changed cell once).
  long CellsWritten() const { return cellsWritten_; }
  bool KittyKeys() const { return kitty_; }

 private:
  TerminalBackend(int inFd, int outFd);
  TerminalFailure Start();
  // ncurses on copies of the two descriptors; refuses a terminal it cannot address.
  TerminalFailure StartCurses();
  // Raw input, no echo, no terminfo key decoding, hidden cursor.
  void SetCursesModes();
  // The colour pairs of the 8 or 16 colours the terminal has, unless NO_COLOR is set.
  void StartColors();
  // SIGWINCH marks a pending resize.
  void CatchWindowChanges();
  // Mouse reporting and the richest key reporting the terminal has, and what a crash
  // writes to undo them.
  void StartKeyModes();
  void EnterModes();
  void LeaveModes();
  void QueryKeyboardProtocol();
  void ReadInput(int timeoutMs);
  void Queue(const DecodedKey& event);
  void DrawCell(int col, int row, const Cell& cell);
  void WriteRaw(const std::string& bytes);

  int inFd_;
  int outFd_;
  struct ScreenState;
  std::unique_ptr<ScreenState> state_;
  termios saved_{};
  int width_ = 0;
  int height_ = 0;
  int colors_ = 0;    // 16, 8, or 0 for monochrome
  bool utf8_ = true;  // the locale's character set is UTF-8
  bool console_ = false;
  bool kitty_ = false;
  bool suspended_ = false;
  ScreenBuffer shown_{0, 0};
  bool repaintAll_ = true;
  int cursorCol_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = false;
  bool cursorDirty_ = true;
  KeyDecoder decoder_;
  struct PendingKey {
    KeyEvent event;
    uint8_t shift;
    bool stateOnly = false;  // no key: only the shift keys held from here on
  };
  std::deque<PendingKey> pending_;
  uint8_t lastShift_ = 0;
  long cellsWritten_ = 0;
  std::string modesOn_;
  std::string modesOff_;
};

}  // namespace ui
