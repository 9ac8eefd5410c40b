// The terminal backend: ncursesw draws the changed cells; keys come raw to our decoder.
#include "ui/term/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "msg/status.h"
#include "platform/clock.h"
#include "platform/errno_status.h"
#include "platform/locale.h"
#include "ui/term/keys.h"
#include "ui/term/legacy_charset.h"
#include "ui/term/terminal_guard.h"

namespace ui {

namespace {

volatile sig_atomic_t resizePending = 0;
void OnWindowChange(int) { resizePending = 1; }

// PC colour order to the terminal's (ANSI) order.
constexpr short kAnsiOf[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Colour pairs are numbered so that pair 0, the terminal's fixed default, is light grey
// on black (PC attribute 0x07).
short PairOf(int fg, int bg, int colors) { return static_cast<short>(bg * colors + (fg ^ 7)); }

std::string Cap(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// What a UTF-8 terminal is sent for a character taking `span` columns: the character
// itself when the locale gives it that width, else a mark of one column.
wchar_t Utf8Shown(char32_t ch, int span) {
  auto wide = static_cast<wchar_t>(ch);
  if (wcwidth(wide) == span) return wide;
  static const wchar_t replacement = wcwidth(L'\uFFFD') == 1 ? L'\uFFFD' : L'?';
  return replacement;
}

}  // namespace

struct TerminalBackend::ScreenState {
  SCREEN* screen = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  struct sigaction previousWinch {};
  ~ScreenState() {
    if (screen) delscreen(screen);
    if (in) fclose(in);
    if (out) fclose(out);
  }
};

bool TerminalAvailable() { return isatty(0) == 1 && isatty(1) == 1; }

std::optional<TerminalSize> TerminalSizeOf(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

TerminalBackend::TerminalBackend(int inFd, int outFd)
    : inFd_(inFd), outFd_(outFd), state_(std::make_unique<ScreenState>()) {}

std::unique_ptr<TerminalBackend> TerminalBackend::Open(int inFd, int outFd,
                                                       TerminalFailure* failure) {
  TerminalFailure why = TerminalFailure::None;
  std::unique_ptr<TerminalBackend> backend;
  if (isatty(inFd) != 1 || isatty(outFd) != 1) {
    LastStatus = platform::StatusFromErrno(ENOTTY);
    why = TerminalFailure::NotATerminal;
  } else {
    backend.reset(new TerminalBackend(inFd, outFd));
    why = backend->Start();
    if (why != TerminalFailure::None) backend.reset();
  }
  if (failure) *failure = why;
  return backend;
}

TerminalFailure TerminalBackend::Start() {
  if (tcgetattr(inFd_, &saved_) != 0) {
    LastStatus = platform::StatusFromErrno(errno);
    return TerminalFailure::System;
  }
  // Our fatal-signal handlers go in before ncurses starts, so it leaves them alone and
  // a signal ends the process as that signal rather than through ncurses' own exit.
  ArmTerminalGuard(outFd_, saved_, "");
  // ncursesw writes the cells in the locale's character set; one that is not UTF-8
  // gets only what it can show (see DrawCell).
  platform::InitLocale();
  utf8_ = platform::LocaleIsUtf8();

  if (const TerminalFailure failure = StartCurses(); failure != TerminalFailure::None)
    return failure;
  SetCursesModes();
  StartColors();
  char type = 0;
  console_ = ioctl(outFd_, KDGKBTYPE, &type) == 0;

  auto size = TerminalSizeOf(outFd_);
  width_ = size ? size->width : COLS;
  height_ = size ? size->height : LINES;
  if (width_ != COLS || height_ != LINES) resize_term(height_, width_);
  shown_.Resize(width_, height_);

  CatchWindowChanges();
  StartKeyModes();
  clearok(curscr, TRUE);
  return TerminalFailure::None;
}

TerminalFailure TerminalBackend::StartCurses() {
  int outCopy = dup(outFd_);
  int inCopy = dup(inFd_);
  state_->out = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  state_->in = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  if (!state_->out || !state_->in) {
    if (!state_->out && outCopy >= 0) close(outCopy);
    if (!state_->in && inCopy >= 0) close(inCopy);
    DisarmTerminalGuard();
    LastStatus = platform::StatusFromErrno(errno);
    return TerminalFailure::System;
  }
  sigaction(SIGWINCH, nullptr, &state_->previousWinch);
  state_->screen = newterm(nullptr, state_->out, state_->in);
  if (state_->screen != nullptr && Cap("cup").empty()) {  // e.g. "dumb": no cursor addressing
    delscreen(state_->screen);
    state_->screen = nullptr;
    tcsetattr(inFd_, TCSANOW, &saved_);
  }
  if (state_->screen == nullptr) {  // TERM unknown or unusable
    DisarmTerminalGuard();
    LastStatus = platform::StatusFromErrno(ENOTTY);
    return TerminalFailure::CannotDrive;
  }
  return TerminalFailure::None;
}

void TerminalBackend::SetCursesModes() {
  set_term(state_->screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are decoded by us, whatever terminfo says
  typeahead(-1);          // never cut a screen update short for waiting input
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  curs_set(0);
}

void TerminalBackend::StartColors() {
  // NO_COLOR asks for no colour whatever its value (https://no-color.org).
  const bool colorRefused = std::getenv("NO_COLOR") != nullptr;
  if (!colorRefused && has_colors() && start_color() == OK) {
    colors_ = (COLORS >= 16 && COLOR_PAIRS >= 256) ? 16 : (COLOR_PAIRS >= 64 ? 8 : 0);
    if (colors_ > 0) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      for (int bg = 0; bg < colors_; ++bg) {
        for (int fg = 0; fg < colors_; ++fg) {
          short pair = PairOf(fg, bg, colors_);
          if (pair == 0) continue;
          short ansiFg = static_cast<short>(kAnsiOf[fg & 7] + (fg & 8));
          short ansiBg = static_cast<short>(kAnsiOf[bg & 7] + (bg & 8));
          init_pair(pair, ansiFg, ansiBg);
        }
      }
    }
  }
}

void TerminalBackend::CatchWindowChanges() {
  // Ours replaces the resize handler ncurses put in; the one from before comes back at
  // the end.
  struct sigaction action {};
  action.sa_handler = OnWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  resizePending = 0;
}

void TerminalBackend::StartKeyModes() {
  // The Linux console has neither extended key reporting nor the '>' forms; it would
  // read "CSI > 4 m" as plain SGR 4 and leave the shell underlined.
  const char* term = std::getenv("TERM");
  bool plainConsole = console_ || (term != nullptr && std::strncmp(term, "linux", 5) == 0);
  std::string keysOn;
  std::string keysOff;
  if (!plainConsole) {
    QueryKeyboardProtocol();
    // Kitty: every key as a sequence, with releases, shifted keys and the text it types
    // (1 | 2 | 4 | 8 | 16), so the shift keys themselves are seen.
    keysOn = kitty_ ? "\x1b[>31u" : "\x1b[>4;2m";
    keysOff = kitty_ ? "\x1b[<u" : "\x1b[>4m";
  }
  modesOn_ = Cap("smkx") + "\x1b[?1000h\x1b[?1006h" + keysOn;
  modesOff_ = keysOff + "\x1b[?1006l\x1b[?1000l" + Cap("rmkx");
  // What a crash must write: our modes off, then what leaving ncurses would write.
  std::string reset = modesOff_ + Cap("sgr0") + Cap("cnorm") + Cap("rmcup");
  ArmTerminalGuard(outFd_, saved_, reset);
  EnterModes();
}

TerminalBackend::~TerminalBackend() {
  if (state_->screen) {
    set_term(state_->screen);
    if (!suspended_) {
      LeaveModes();
      endwin();
    }
    sigaction(SIGWINCH, &state_->previousWinch, nullptr);
    tcsetattr(inFd_, TCSANOW, &saved_);
    DisarmTerminalGuard();
  }
}

void TerminalBackend::WriteRaw(const std::string& bytes) {
  fflush(state_->out);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(outFd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(written);
  }
}

void TerminalBackend::EnterModes() { WriteRaw(modesOn_); }
void TerminalBackend::LeaveModes() { WriteRaw(modesOff_); }

// Asks whether the terminal speaks the kitty keyboard protocol, with the device
// attributes request behind it: every terminal answers that one, so its answer ends the
// wait. Keys typed meanwhile are kept.
void TerminalBackend::QueryKeyboardProtocol() {
  WriteRaw("\x1b[?u\x1b[c");
  int64_t start = platform::MonotonicMs();
  bool answered = false;
  while (!answered) {
    int64_t left = 500 - (platform::MonotonicMs() - start);
    if (left <= 0) break;
    pollfd fd{inFd_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    char bytes[256];
    ssize_t got = read(inFd_, bytes, sizeof bytes);
    if (got <= 0) break;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)), platform::MonotonicMs());
    while (auto event = decoder_.Next(platform::MonotonicMs())) {
      if (event->kind == DecodedKey::Kind::KittyFlags) kitty_ = true;
      else if (event->kind == DecodedKey::Kind::DeviceAttributes) answered = true;
      else Queue(*event);
    }
  }
}

void TerminalBackend::Queue(const DecodedKey& event) {
  if (event.kind == DecodedKey::Kind::Modifiers) {
    // In line with the keys, so each key is read with the shift state it came with.
    pending_.push_back(PendingKey{KeyEvent{}, event.shift, true});
    return;
  }
  if (event.kind != DecodedKey::Kind::Key && event.kind != DecodedKey::Kind::Mouse) return;
  pending_.push_back(
      PendingKey{KeyEvent{event.code, event.col, event.row, event.shift}, event.shift});
}

void TerminalBackend::ReadInput(int timeoutMs) {
  pollfd fd{inFd_, POLLIN, 0};
  while (poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN)) {
    char bytes[512];
    ssize_t got = read(inFd_, bytes, sizeof bytes);
    if (got <= 0) break;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)), platform::MonotonicMs());
    timeoutMs = 0;
  }
  while (auto event = decoder_.Next(platform::MonotonicMs())) Queue(*event);
}

std::optional<KeyEvent> TerminalBackend::PollKey() {
  if (pending_.empty() && !suspended_) ReadInput(0);
  while (!pending_.empty() && pending_.front().stateOnly) {
    lastShift_ = pending_.front().shift;
    pending_.pop_front();
  }
  if (pending_.empty()) {
    // Without a way to see the shift keys themselves (the kitty protocol reports them), a
    // modified key holds its layer until the next poll that finds no key: then they count
    // as released.
    if (!kitty_) lastShift_ = 0;
    return std::nullopt;
  }
  PendingKey next = pending_.front();
  pending_.pop_front();
  lastShift_ = next.shift;  // off the console, the modifiers of the last key read
  return next.event;
}

uint8_t TerminalBackend::ShiftState() {
  if (console_) {
    char state = 6;  // TIOCLINUX subcode: read the shift state
    if (ioctl(outFd_, TIOCLINUX, &state) == 0) {
      auto bits = static_cast<unsigned char>(state);
      uint8_t shift = 0;
      if (bits & 0x01) shift |= key::kLeftShift;
      if (bits & 0x10) shift |= key::kLeftShift;
      if (bits & 0x20) shift |= key::kRightShift;
      if (bits & (0x04 | 0x40 | 0x80)) shift |= key::kCtrl;
      if (bits & (0x08 | 0x02)) shift |= key::kAlt;
      return shift;
    }
  }
  return lastShift_;
}

void TerminalBackend::Beep(int hz, int ms) {
  if (console_ && hz > 0 && ms > 0) {
    unsigned long tone =
        (static_cast<unsigned long>(ms) << 16) | static_cast<unsigned long>(1193180 / hz & 0xFFFF);
    if (ioctl(outFd_, KDMKTONE, tone) == 0) return;
  }
  if (suspended_) return;
  beep();
}

void TerminalBackend::SetCursor(int col, int row, bool visible) {
  if (col != cursorCol_ || row != cursorRow_ || visible != cursorVisible_) cursorDirty_ = true;
  cursorCol_ = col;
  cursorRow_ = row;
  cursorVisible_ = visible;
}

void TerminalBackend::DrawCell(int col, int row, const Cell& cell) {
  int fg = cell.attr & 0x0F;
  int bg = (cell.attr >> 4) & 0x0F;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colors_ == 16) {
    pair = PairOf(fg, bg, 16);
  } else if (colors_ == 8) {
    pair = PairOf(fg & 7, bg & 7, 8);
    if (fg & 8) attrs |= A_BOLD;
  } else {
    // Monochrome: a light background is reverse video, bright is bold, and blue on
    // black is the monochrome display's underline.
    if ((bg & 7) != 0 && (fg & 7) == 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    if ((fg & 7) == 1 && bg == 0) attrs |= A_UNDERLINE;
  }
  const int span = cell.span == 2 ? 2 : 1;
  wchar_t text[1 + std::tuple_size_v<decltype(cell.marks)> + 1] = {};
  size_t length = 0;
  if (utf8_) {
    text[length++] = Utf8Shown(cell.ch, span);
    if (text[0] == static_cast<wchar_t>(cell.ch)) {
      for (char32_t mark : cell.marks)
        if (mark != 0 && wcwidth(static_cast<wchar_t>(mark)) == 0)
          text[length++] = static_cast<wchar_t>(mark);
    }
  } else {
    const LegacyGlyph glyph = LegacyGlyphFor(cell.ch, span);
    if (glyph.kind == LegacyGlyph::Kind::LineDrawing) {
      // The terminal's own line drawing, or the ASCII stand-in ncurses keeps for it.
      const chtype acs = NCURSES_ACS(glyph.ch);
      text[length++] = static_cast<wchar_t>(acs & A_CHARTEXT);
      attrs |= acs & A_ATTRIBUTES;
    } else {
      text[length++] = static_cast<wchar_t>(glyph.ch);
    }
  }
  // What is sent takes one column where the cell pair wanted two: a blank fills the rest.
  const bool fillRight = span == 2 && wcwidth(text[0]) != 2;
  cchar_t out;
  setcchar(&out, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row - 1, col - 1, &out);
  if (fillRight) {
    const wchar_t blank[2] = {L' ', L'\0'};
    setcchar(&out, blank, attrs & ~A_ALTCHARSET, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, col, &out);
  }
}

void TerminalBackend::Present(const ScreenBuffer& buffer) {
  if (suspended_) return;
  set_term(state_->screen);
  bool sizeChanged = shown_.Width() != buffer.Width() || shown_.Height() != buffer.Height();
  if (sizeChanged) {
    shown_.Resize(buffer.Width(), buffer.Height());
    repaintAll_ = true;
  }
  int rows = std::min(buffer.Height(), height_);
  int cols = std::min(buffer.Width(), width_);
  int changed = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = buffer.At(col, row);
      // The right half of a wide character is drawn with its left half.
      if (cell.span == 0 && col > 1) continue;
      const bool wide = cell.span == 2 && col < cols;
      const bool same = shown_.At(col, row) == cell &&
                        (!wide || shown_.At(col + 1, row) == buffer.At(col + 1, row));
      if (!repaintAll_ && same) continue;
      if (wide || cell.span == 1) DrawCell(col, row, cell);
      else DrawCell(col, row, Cell{U' ', cell.attr});  // a half cut off by the terminal's edge
      changed += wide ? 2 : 1;
    }
  }
  shown_ = buffer;
  cellsWritten_ += changed;
  repaintAll_ = false;
  if (changed == 0 && !cursorDirty_) return;
  if (cursorVisible_) wmove(stdscr, cursorRow_ - 1, cursorCol_ - 1);
  curs_set(cursorVisible_ ? 1 : 0);
  cursorDirty_ = false;
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalBackend::RepaintAll() {
  if (suspended_) return;
  set_term(state_->screen);
  clearok(curscr, TRUE);  // curses clears the terminal and forgets what it showed
  repaintAll_ = true;
}

// The screen goes back to the normal one so another program can use the terminal.
void TerminalBackend::Suspend() {
  if (suspended_) return;
  set_term(state_->screen);
  LeaveModes();
  def_prog_mode();
  endwin();
  tcsetattr(inFd_, TCSANOW, &saved_);
  suspended_ = true;
}

void TerminalBackend::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  set_term(state_->screen);
  reset_prog_mode();
  EnterModes();
  // The other program may have left anything on the screen: repaint every cell.
  clearok(curscr, TRUE);
  repaintAll_ = true;
  cursorDirty_ = true;
  resizePending = 1;  // it may also have seen the terminal change size
}

bool TerminalBackend::TakeResize() {
  if (!resizePending || suspended_) return false;
  resizePending = 0;
  auto size = TerminalSizeOf(outFd_);
  if (!size) return false;
  if (size->width == width_ && size->height == height_) {
    // Back at the size it had before the program looked (a window dragged smaller and
    // back): the terminal may have cut or reflowed what it showed meanwhile, so the
    // screen is written whole again, without a new layout.
    clearok(curscr, TRUE);
    repaintAll_ = true;
    cursorDirty_ = true;
    return false;
  }
  set_term(state_->screen);
  width_ = size->width;
  height_ = size->height;
  resize_term(height_, width_);
  clearok(curscr, TRUE);
  repaintAll_ = true;
  cursorDirty_ = true;
  return true;
}

}  // namespace ui
