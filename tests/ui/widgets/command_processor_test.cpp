// Command processors: key tables, later bindings first, two-key sequences, mouse, idling.
#include <gtest/gtest.h>

#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/command_processor.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

using testing::ScreenTest;

// SetUp installs a new memory display and an empty IdleProc before each test, so keys, beeps and
// idle procedures left by one test do not reach the next.
class CommandProcessorTest : public ScreenTest {};

// The low byte is the character, here lower-case b, h and k; the table below also tries H as
// 0x2348 and as the bare control code 0x0008.
constexpr uint16_t kLetterB = 0x3062;
constexpr uint16_t kLetterH = 0x2368;
constexpr uint16_t kLetterK = 0x256B;

TEST_F(CommandProcessorTest, PickTableGivesTheListCommands) {
  struct Case {
    std::vector<uint16_t> keys;
    uint8_t command;
  };
  const Case cases[] = {
      {{key::Space}, cmd::ToggleMark},
      {{key::Plus}, cmd::ToggleMark},
      {{key::Ins}, cmd::Mark},
      {{key::Minus}, cmd::Unmark},
      {{key::CtrlEnter}, cmd::ToggleAll},
      {{key::F(7)}, cmd::BlockBegin},
      {{key::F(8)}, cmd::BlockEnd},
      {{key::CtrlK, kLetterB}, cmd::BlockBegin},
      {{key::CtrlK, kLetterK}, cmd::BlockEnd},
      {{key::CtrlK, kLetterH}, cmd::UnmarkAll},
      {{key::CtrlK, 0x0008}, cmd::UnmarkAll},  // Ctrl+H as the second key
      {{key::CtrlK, 0x2348}, cmd::UnmarkAll},  // shifted H
      {{key::Enter}, cmd::Select},
      {{key::Esc}, cmd::Quit},
      {{key::F(1)}, cmd::Help},
      {{key::CtrlPgDn}, cmd::LastItem},
      {{0x1E61}, cmd::Char},
      {{key::F(9)}, cmd::None},
  };
  for (const Case& c : cases) {
    // A new processor for each case, so LastKey can only come from the keys pushed here.
    TKeyWaitProcessor p(PickKeyTable());
    for (uint16_t k : c.keys) term_->PushKey(k);
    EXPECT_EQ(p.GetCommand(), c.command) << "first key " << std::hex << c.keys[0];
    // For a two-key sequence LastKey stays at the first key: after Ctrl+K and B it is still
    // Ctrl+K.
    EXPECT_EQ(p.LastKey(), c.keys[0]);
  }
}

TEST_F(CommandProcessorTest, LaterBindingsWinOverTheTable) {
  TKeyWaitProcessor p(PickKeyTable());
  p.AddCommand(201, key::Del);
  p.AddCommand(202, key::Space);  // the table binds Space to ToggleMark
  p.AddCommand(203, key::Space);  // and a later extra binding wins over the earlier one
  term_->PushKeys({key::Del, key::Space, key::Ins});
  EXPECT_EQ(p.GetCommand(), 201);
  EXPECT_EQ(p.GetCommand(), 203);
  // Ins has no extra binding, so the lookup still falls through to the table.
  EXPECT_EQ(p.GetCommand(), cmd::Mark);
}

TEST_F(CommandProcessorTest, ASingleKeyBindingHidesTheTablesSequencesOnIt) {
  TKeyWaitProcessor p(PickKeyTable());
  p.AddCommand(220, key::CtrlK);
  term_->PushKeys({key::CtrlK, kLetterB});
  // Ctrl+K is answered without waiting for a second key, which leaves the B in the queue for the
  // next call.
  EXPECT_EQ(p.GetCommand(), 220);
  EXPECT_EQ(p.GetCommand(), cmd::Char);  // the B is read on its own
}

TEST_F(CommandProcessorTest, UnknownSecondKeyBeepsAndIsDropped) {
  TKeyWaitProcessor p(PickKeyTable());
  term_->PushKeys({key::CtrlK, 0x2D78 /* x */, key::Esc});
  // A single call takes all three keys: the unknown pair gives one beep and no command, not even
  // Char for the x, and reading goes on to Esc.
  EXPECT_EQ(p.GetCommand(), cmd::Quit);
  EXPECT_EQ(term_->Beeps(), (std::vector<std::pair<int, int>>{{700, 100}}));
}

TEST_F(CommandProcessorTest, MouseEventsPassOnlyWhileSwitchedOn) {
  TKeyWaitProcessor p(MenuKeyTable());
  term_->PushMouse(key::MouseLeft, 7, 9);
  EXPECT_EQ(p.GetCommand(), cmd::MouseSelect);
  EXPECT_EQ(p.LastEvent().col, 7);
  EXPECT_EQ(p.LastEvent().row, 9);
  p.EnableMouse(false);
  term_->PushMouse(key::MouseRight, 1, 1);
  term_->PushKey(key::Enter);
  // The right click is swallowed, not kept: the same call passes over it and answers Enter.
  EXPECT_EQ(p.GetCommand(), cmd::Select);
}

TEST_F(CommandProcessorTest, KeyPressedIdlesAndSleepsOnlyWhenNothingWaits) {
  // The lambda captures nothing, so the counter has to be static; it is set to zero by hand
  // because a static outlives a repeated run of the test.
  static int idleCalls;
  idleCalls = 0;
  IdleProc = [] { ++idleCalls; };
  TKeyWaitProcessor p(MenuKeyTable());
  EXPECT_FALSE(p.KeyPressed());
  EXPECT_EQ(clock_.SleptMs(), 50);
  term_->PushKey(key::Enter);
  EXPECT_TRUE(p.KeyPressed());
  EXPECT_EQ(clock_.SleptMs(), 50);
  // Both calls idled, but only the first, with no key waiting, slept its 50 ms.
  EXPECT_EQ(idleCalls, 2);
  // KeyPressed only looked at the key; it is still there to be read.
  EXPECT_EQ(p.GetKey(), key::Enter);
}

TEST_F(CommandProcessorTest, WaitingKeepsCallingTheIdleProcedure) {
  static int idleCalls;
  idleCalls = 0;
  IdleProc = [] { ++idleCalls; };
  TKeyWaitProcessor p(MenuKeyTable());
  p.SetTimeout(key::Esc, 1000);
  // No key is pushed, so this Esc is the time-out's own answer.
  EXPECT_EQ(p.GetKey(), key::Esc);
  EXPECT_GE(idleCalls, 20);  // one call per 50 ms poll over a second
}

TEST_F(CommandProcessorTest, TimeoutAnswersTheTimeoutKeyWithOneBeep) {
  TKeyWaitProcessor p(MsgBoxKeyTable());
  p.SetTimeout(key::PadMinus, 3000);
  EXPECT_EQ(p.GetKey(), key::PadMinus);
  EXPECT_GT(clock_.SleptMs(), 3000);
  // Time moves in 50 ms polls and must pass 3000, so the wait may end at 3050 or 3100.
  EXPECT_LE(clock_.SleptMs(), 3100);
  EXPECT_EQ(term_->Beeps(), (std::vector<std::pair<int, int>>{{700, 100}}));
}

TEST_F(CommandProcessorTest, KeyBeforeTheTimeoutIsAnsweredAtOnce) {
  TKeyWaitProcessor p(MsgBoxKeyTable());
  p.SetTimeout(key::PadMinus, 3000);
  term_->PushKey(key::Esc);
  EXPECT_EQ(p.GetKey(), key::Esc);
  EXPECT_LT(clock_.SleptMs(), 100);
  EXPECT_TRUE(term_->Beeps().empty());
}

TEST_F(CommandProcessorTest, NoTimeoutWhenZeroOrLess) {
  TKeyWaitProcessor p(MsgBoxKeyTable());
  EXPECT_EQ(p.Timeout(), -1);
  // Were zero taken as a limit already reached, GetKey would answer PadMinus with a beep.
  p.SetTimeout(key::PadMinus, 0);
  // Without a time-out the wait goes on; a key pushed from the idle procedure after a
  // while ends it, with no beep.
  static MemoryBackend* term;
  static platform::FakeClock* clock;
  term = term_;
  clock = &clock_;
  IdleProc = [] {
    // Equality works because 50 ms polls land on 60000 exactly, after 1200 sleeps. With a step
    // that misses it, Enter would never be pushed and the fixture's watchdog would fail the test
    // after an hour of fake time.
    if (clock->SleptMs() == 60000) term->PushKey(key::Enter);
  };
  EXPECT_EQ(p.GetKey(), key::Enter);
  EXPECT_TRUE(term_->Beeps().empty());
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A plain TEST, since the fixture would install a display.
TEST(CommandProcessorWithoutScreen, EveryWaitIsCancelledAtOnce) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  ASSERT_EQ(TheDisplay(), nullptr);
  TKeyWaitProcessor waiting(MsgBoxKeyTable());
  EXPECT_EQ(waiting.GetCommand(), cmd::Quit);
  CommandProcessor plain(MenuKeyTable());
  EXPECT_EQ(plain.GetKey(), key::Esc);
  // Neither wait may poll even once before giving up.
  EXPECT_EQ(clock.SleptMs(), 0);
}

}  // namespace
}  // namespace ui
