// The terminal backend on a pseudo-terminal: keys, colours, changed cells, resize, exit.
#include "ui/term/terminal_backend.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "msg/status.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "tests/ui/scoped_ctype.h"
#include "ui/term/keys.h"
#include "ui/term/pty_support.h"
#include "ui/term/terminal_guard.h"

namespace ui {
namespace {

using testing::ScopedCtype;

// A pty whose terminal side the test plays: it answers the start-up query in advance
// and reads back what the backend wrote.
class PtyTerminal {
 public:
  // The default answer holds only the device attributes reply and nothing about the kitty
  // protocol, so a backend opened on it falls back to modifyOtherKeys.
  PtyTerminal(const char* term, const std::string& answers = "\x1b[?62c") {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    // Taken before a backend touches the program side, so these settings are the measure for what
    // closing, suspending or a refused open must leave behind.
    tcgetattr(slave_, &original_);
    // The environment belongs to the whole process, so the pty has to be built before its backend
    // is opened, and the one built last sets the terminal type.
    setenv("TERM", term, 1);
    Type(answers);
  }
  ~PtyTerminal() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool Ok() const { return master_ >= 0; }
  int Slave() const { return slave_; }
  // A backend that reads and writes the program side.
  std::unique_ptr<TerminalBackend> OpenBackend() const {
    return TerminalBackend::Open(slave_, slave_);
  }
  void Type(const std::string& bytes) {
    // ASSERT_EQ returns from the function it stands in, which a constructor does not allow; that
    // is why the constructor goes through this method. A short write ends only Type itself, with
    // the test marked as failed.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything written to the terminal since the last call.
  std::string Output() { return testing::ReadWaiting(master_); }
  void SetSize(int width, int height) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = static_cast<unsigned short>(height);
    // The kernel sends SIGWINCH to the foreground process group of this pty, and nothing here
    // makes it the controlling terminal of the test. Tests that need the signal therefore raise it
    // themselves after the new size is set.
    ioctl(master_, TIOCSWINSZ, &size);
  }
  const termios& Original() const { return original_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

// Makes control bytes readable in failure messages, so that they do not act on the terminal
// running the tests: Esc becomes \e, and a line feed becomes ^J, since 0x0A + '@' (0x40) is 0x4A.
// Bytes from 0x20 up are copied as they are.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) out += "\\e";
    else if (c < 0x20) out += "^" + std::string(1, static_cast<char>(c + '@'));
    else out += static_cast<char>(c);
  }
  return out;
}

// Compares the four flag words only; control characters and line speeds are left out.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

class TerminalBackendTest : public ::testing::Test {
 protected:
  platform::FakeClock clock_;
  // Members are built in the order they are declared and destroyed in reverse, so the clock must
  // come first: it then exists before useClock_ takes it and outlives it.
  platform::ScopedClock useClock_{clock_};
};

TEST_F(TerminalBackendTest, NoTerminalIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(TerminalBackend::Open(pipeFds[0], pipeFds[1]), nullptr);
  EXPECT_NE(LastStatus, 0);
  EXPECT_FALSE(TerminalSizeOf(pipeFds[0]));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(TerminalBackendTest, TerminalWithoutCursorAddressingIsRefused) {
  PtyTerminal pty("dumb");
  ASSERT_TRUE(pty.Ok());
  // Cleared first, so that the value checked below can come only from this refused open.
  LastStatus = 0;
  EXPECT_EQ(pty.OpenBackend(), nullptr);
  EXPECT_NE(LastStatus, 0);
  // A refusal must leave nothing behind: no armed guard, and the terminal settings as they were
  // before the attempt.
  EXPECT_FALSE(TerminalGuardArmed());
  termios after{};
  tcgetattr(pty.Slave(), &after);
  EXPECT_TRUE(SameSettings(after, pty.Original()));
}

TEST_F(TerminalBackendTest, LinuxConsoleGetsNoExtendedKeyModes) {
  PtyTerminal pty("linux");
  ASSERT_TRUE(pty.Ok());
  {
    // The inner block closes the backend before the output is read, so the searches cover what is
    // written on closing as well as on opening.
    auto backend = pty.OpenBackend();
    ASSERT_NE(backend, nullptr);
  }
  // the console would take "CSI > 4 m" for underline and leave the shell underlined
  std::string out = pty.Output();
  EXPECT_EQ(out.find("\x1b[>"), std::string::npos) << Visible(out);
  EXPECT_EQ(out.find("\x1b[?u"), std::string::npos) << Visible(out);
}

TEST_F(TerminalBackendTest, KeysArriveDecodedWithTheirModifiers) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  EXPECT_FALSE(backend->KittyKeys());
  EXPECT_NE(pty.Output().find("\x1b[>4;2m"), std::string::npos);  // modifyOtherKeys on
  // Three inputs in one write: F1 with modifier 5, which is 1 + 4 for Ctrl; a plain a; and a mouse
  // press of button 2 at column 7, row 3. Each PollKey must take exactly one of them and leave the
  // rest.
  pty.Type("\x1b[1;5Pa\x1b[<2;7;3M");
  auto first = backend->PollKey();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, key::CtrlF(1));
  // Without the kitty protocol the shift state is that of the last key read, so it falls back to 0
  // as soon as the plain a is taken.
  EXPECT_EQ(backend->ShiftState(), key::kCtrl);
  EXPECT_EQ(backend->PollKey()->code, 0x1E61);
  EXPECT_EQ(backend->ShiftState(), 0);
  auto click = backend->PollKey();
  ASSERT_TRUE(click);
  EXPECT_EQ(click->code, key::MouseRight);
  EXPECT_EQ(click->col, 7);
  EXPECT_EQ(click->row, 3);
  EXPECT_FALSE(backend->PollKey());

  // a lone Esc is a key once the test clock passes the time-out
  pty.Type("\x1b");
  // An Esc byte may be the start of a longer sequence, so it is held back until the time-out. The
  // test moves the fake clock instead of sleeping.
  EXPECT_FALSE(backend->PollKey());
  clock_.Advance(KeyDecoder::kEscTimeoutMs);
  auto esc = backend->PollKey();
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->code, key::Esc);
}

TEST_F(TerminalBackendTest, KittyProtocolIsUsedWhenTheTerminalAnswers) {
  // The first reply reports kitty flags of 0, yet the protocol is used: that the terminal answers
  // at all is what counts, not the value.
  PtyTerminal pty("xterm-256color", "\x1b[?0u\x1b[?62c");
  ASSERT_TRUE(pty.Ok());
  {
    auto backend = pty.OpenBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->KittyKeys());
    // 31 is 1 + 2 + 4 + 8 + 16, all five enhancement flags of the protocol. They include reports
    // of key releases and of modifier keys pressed alone, which the shift state below depends on.
    EXPECT_NE(pty.Output().find("\x1b[>31u"), std::string::npos);
    // Ctrl down, Enter down and up, Ctrl up: one key, and the shift state follows the
    // shift key itself, not the last key read.
    pty.Type("\x1b[57442;5u\x1b[13;5u\x1b[13;5:3u");
    // The report for Ctrl itself gives no key, so the same PollKey goes on to Enter. The ":3" in
    // the third report marks a release, which gives no key either.
    EXPECT_EQ(backend->PollKey()->code, key::CtrlEnter);
    EXPECT_EQ(backend->ShiftState(), key::kCtrl);
    EXPECT_FALSE(backend->PollKey());
    EXPECT_EQ(backend->ShiftState(), key::kCtrl);  // still held
    pty.Type("\x1b[57442;1:3u");
    // PollKey returns nothing here but still has to be called, since reading the release is what
    // clears the shift state.
    EXPECT_FALSE(backend->PollKey());
    EXPECT_EQ(backend->ShiftState(), 0);
  }
  EXPECT_NE(pty.Output().find("\x1b[<u"), std::string::npos);  // switched off at the end
}

TEST_F(TerminalBackendTest, OnlyChangedCellsAreWritten) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  ScreenBuffer buffer(80, 25);
  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten(), 80 * 25);
  // Reading throws away the first full picture, so the searches below see only what the second
  // Present writes.
  pty.Output();

  buffer.WriteText(10, 5, "Gemellix", 0x1E);  // yellow on blue
  backend->Present(buffer);
  // CellsWritten is a running total that is not reset between calls: 2000 for the first picture
  // and 8 for the text make 2008.
  EXPECT_EQ(backend->CellsWritten(), 80 * 25 + 8);
  std::string out = pty.Output();
  EXPECT_NE(out.find("Gemellix"), std::string::npos);
  // PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round. So 14 = 8 +
  // 4 + 2 turns into 8 + 1 + 2 = 11, written as 90 + 3, and background 1 turns into 4, written as
  // 40 + 4.
  EXPECT_NE(out.find("93m"), std::string::npos);  // PC 14 is bright yellow, ANSI 11
  EXPECT_NE(out.find("44m"), std::string::npos);  // PC 1 is ANSI 4

  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten(), 80 * 25 + 8);
  EXPECT_EQ(pty.Output(), "");
}

TEST_F(TerminalBackendTest, ColourDepthFollowsTheTerminal) {
  struct DepthCase {
    const char* term;
    bool color;
    std::vector<std::string> brightYellowOnBlue;  // pieces of what 0x1E writes
    std::vector<std::string> greyBackground;      // pieces of what 0x70 writes
  };
  // The pieces are searched for one by one, so neither their order nor other codes between them
  // matter. 0x70 is black on light grey, hence 30 and 47; a terminal without colour can show it
  // only as reverse video.
  const std::vector<DepthCase> cases = {
      {"xterm-256color", true, {"[93m", "[44m"}, {"[30m", "[47m"}},
      {"linux", true, {";1m", "[33m", "[44m"}, {"[30m", "[47m"}},  // 8 colours: bright as bold
      {"vt100", false, {";1m"}, {";7m"}},  // no colour: bold and reverse video
  };
  for (const DepthCase& c : cases) {
    PtyTerminal pty(c.term);
    ASSERT_TRUE(pty.Ok());
    auto backend = pty.OpenBackend();
    ASSERT_NE(backend, nullptr) << c.term;
    EXPECT_EQ(backend->IsColor(), c.color) << c.term;
    ScreenBuffer buffer(80, 25);
    backend->Present(buffer);
    pty.Output();
    buffer.WriteText(1, 1, "Y", 0x1E);
    backend->Present(buffer);
    std::string bright = pty.Output();
    for (const std::string& piece : c.brightYellowOnBlue)
      EXPECT_NE(bright.find(piece), std::string::npos)
          << c.term << " wrote " << Visible(bright) << " without " << piece;
    buffer.WriteText(1, 2, "R", 0x70);
    backend->Present(buffer);
    std::string grey = pty.Output();
    for (const std::string& piece : c.greyBackground)
      EXPECT_NE(grey.find(piece), std::string::npos)
          << c.term << " wrote " << Visible(grey) << " without " << piece;
  }
}

TEST_F(TerminalBackendTest, ResizeIsReportedOnceAndRepaintsEverything) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->Width(), 80);
  EXPECT_EQ(backend->Height(), 25);
  EXPECT_FALSE(backend->TakeResize());
  pty.SetSize(100, 30);
  // raise returns only after the handler has run, so TakeResize can be checked at once without
  // waiting.
  raise(SIGWINCH);
  EXPECT_TRUE(backend->TakeResize());
  EXPECT_FALSE(backend->TakeResize());
  EXPECT_EQ(backend->Width(), 100);
  EXPECT_EQ(backend->Height(), 30);
  ScreenBuffer buffer(100, 30);
  long before = backend->CellsWritten();
  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten() - before, 100 * 30);
}

TEST_F(TerminalBackendTest, ASizeThatCameBackBeforeItWasSeenStillRepaintsEverything) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  ScreenBuffer buffer(80, 25);
  buffer.WriteText(1, 1, "shown", 0x07);
  backend->Present(buffer);
  pty.Output();
  // Smaller and back to 80 x 25 between two looks: no new layout, but the terminal may
  // have lost what it showed, so every cell is written again.
  pty.SetSize(60, 20);
  raise(SIGWINCH);
  pty.SetSize(80, 25);
  raise(SIGWINCH);
  EXPECT_FALSE(backend->TakeResize());
  const long before = backend->CellsWritten();
  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten() - before, 80 * 25);
  // Without a signal nothing is written again.
  const long after = backend->CellsWritten();
  EXPECT_FALSE(backend->TakeResize());
  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten(), after);
}

TEST_F(TerminalBackendTest, SuspendLendsTheTerminalAndResumeRepaints) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  ScreenBuffer buffer(80, 25);
  backend->Present(buffer);
  pty.Output();
  backend->Suspend();
  termios lent{};
  tcgetattr(pty.Slave(), &lent);
  EXPECT_TRUE(SameSettings(lent, pty.Original()));
  std::string out = pty.Output();
  EXPECT_NE(out.find("\x1b[?1000l"), std::string::npos);  // mouse off for the viewer
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);  // normal screen
  backend->Present(buffer);                               // nothing is drawn while lent
  EXPECT_EQ(pty.Output(), "");
  // The borrower may have left anything on the screen, so the earlier picture no longer counts:
  // the unchanged buffer costs all 2000 cells again, and the mouse is back on.
  backend->Resume();
  long before = backend->CellsWritten();
  backend->Present(buffer);
  EXPECT_EQ(backend->CellsWritten() - before, 80 * 25);
  EXPECT_NE(pty.Output().find("\x1b[?1000h"), std::string::npos);
}

TEST_F(TerminalBackendTest, ClosingRestoresTheTerminal) {
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  {
    auto backend = pty.OpenBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(TerminalGuardArmed());
    termios raw{};
    tcgetattr(pty.Slave(), &raw);
    // Line input has to be off while the backend is open, or keys would arrive only after Enter.
    EXPECT_FALSE(raw.c_lflag & ICANON);
    // Drops what opening wrote, so that the resets searched for below can come only from closing.
    pty.Output();
  }
  EXPECT_FALSE(TerminalGuardArmed());
  termios after{};
  tcgetattr(pty.Slave(), &after);
  EXPECT_TRUE(SameSettings(after, pty.Original()));
  std::string out = pty.Output();
  // These undo modifyOtherKeys, the SGR mouse format, mouse reports and the alternate screen, and
  // show the cursor again. Each is searched for separately, so their order is not checked; the
  // message skips the Esc byte with reset + 1.
  for (const char* reset : {"\x1b[>4m", "\x1b[?1006l", "\x1b[?1000l", "\x1b[?1049l", "\x1b[?25h"})
    EXPECT_NE(out.find(reset), std::string::npos) << "missing reset " << (reset + 1);
}

TEST_F(TerminalBackendTest, TheLocalesCharacterSetDecidesWhatIsWritten) {
  platform::InitLocale();  // once, before the test's own locale is set
  // In a UTF-8 locale this is ┌═╗, a blank, café, a blank, then 日 in columns 10 and 11 and x in
  // column 12.
  const std::string text = "\xe2\x94\x8c\xe2\x95\x90\xe2\x95\x97 caf\xc3\xa9 \xe6\x97\xa5x";
  {
    // The locale must be set before the buffer is written as well as before the backend opens,
    // because it also decides how many cells a character takes.
    ScopedCtype c("C");
    ScreenBuffer buffer(80, 25);
    buffer.WriteText(1, 1, text, 0x07);
    PtyTerminal pty("xterm-256color");
    ASSERT_TRUE(pty.Ok());
    auto backend = pty.OpenBackend();
    ASSERT_NE(backend, nullptr);
    backend->Present(buffer);
    const std::string out = pty.Output();
    // The byte has to be unsigned: as a signed char, values from 0x80 up would be negative and
    // pass the check.
    for (unsigned char byte : out) ASSERT_LT(byte, 0x80) << Visible(out);
    // ┌═╗ through the alternate character set
    EXPECT_NE(out.find("\x1b(0"), std::string::npos) << Visible(out);
    // In the alternate set l, q and k are drawn as the corner, the line and the other corner; Esc
    // ( B switches back to ASCII before the plain text goes on.
    EXPECT_NE(out.find("lqk\x1b(B"), std::string::npos) << Visible(out);
    // Neither é nor 日 exists in ASCII or the alternate set, so each becomes one question mark. In
    // the C locale 日 takes a single cell, so x follows directly.
    EXPECT_NE(out.find("caf? ?x"), std::string::npos) << Visible(out);
  }
  ScopedCtype utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  PtyTerminal pty("xterm-256color");
  ASSERT_TRUE(pty.Ok());
  auto backend = pty.OpenBackend();
  ASSERT_NE(backend, nullptr);
  ScreenBuffer wide(80, 25);
  wide.WriteText(1, 1, text, 0x07);
  backend->Present(wide);
  std::string out = pty.Output();
  EXPECT_NE(out.find(text), std::string::npos) << Visible(out);
  // A wide character replaced by a narrow one: both of its cells are written again.
  long before = backend->CellsWritten();
  // Column 10 is the left half of 日, so "ab" covers exactly its two cells, and the x in column 12
  // is not written again.
  wide.WriteText(10, 1, "ab", 0x07);
  backend->Present(wide);
  EXPECT_EQ(backend->CellsWritten() - before, 2);
  EXPECT_NE(pty.Output().find("ab"), std::string::npos);
}

TEST_F(TerminalBackendTest, NoColorInTheEnvironmentGivesMonochrome) {
  // The empty value is tried too, because the variable being set is enough, whatever it holds.
  for (const char* value : {"1", ""}) {
    setenv("NO_COLOR", value, 1);
    PtyTerminal pty("xterm-256color");
    ASSERT_TRUE(pty.Ok());
    auto backend = pty.OpenBackend();
    // Unset before ASSERT_NE, which would return at once on a failure and leave the variable to
    // later tests. IsColor still answers false afterwards, so the choice is made when the backend
    // opens.
    unsetenv("NO_COLOR");
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->IsColor()) << "NO_COLOR='" << value << "'";
  }
}

// The optional third argument tells the caller why the result is null: either the descriptors are
// no terminal at all, or there is one that the backend cannot drive.
TEST_F(TerminalBackendTest, FailuresSayWhetherThereIsATerminalAtAll) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  TerminalFailure failure = TerminalFailure::None;
  EXPECT_EQ(TerminalBackend::Open(pipeFds[0], pipeFds[1], &failure), nullptr);
  EXPECT_EQ(failure, TerminalFailure::NotATerminal);
  close(pipeFds[0]);
  close(pipeFds[1]);
  // (An unknown type is tried end to end: ncurses keeps a little memory after refusing
  // one, which the leak checker of these tests would count.)
  PtyTerminal pty("dumb");
  ASSERT_TRUE(pty.Ok());
  failure = TerminalFailure::None;
  EXPECT_EQ(TerminalBackend::Open(pty.Slave(), pty.Slave(), &failure), nullptr);
  EXPECT_EQ(failure, TerminalFailure::CannotDrive);
}

}  // namespace
}  // namespace ui
