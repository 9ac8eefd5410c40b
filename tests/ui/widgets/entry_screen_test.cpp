// Entry screens: moving through the fields, ending past the last one, pictures, scrolling.
#include <gtest/gtest.h>

#include <array>

#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/entry_screen.h"
#include "ui/widgets/key_wait.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Drives a scrolling entry screen with queued keys and checks the strings it edits, the command it
// ends with and the rows it shows. The fixture gives the fields pointers into masks_, so typing
// shows up there directly, and Run queues keys, processes until one ends the screen and answers
// its last command. The current field carries over from one Run to the next. The last two tests
// build small screens with the plain key table, where Tab moves between fields.
class EntryScreenTest : public ScreenTest {
 protected:
  // Like the mask list: 32 fields of 42 columns in a window showing six rows, with Tab
  // and Shift+Tab bound to the program's own commands.
  void SetUp() override {
    ScreenTest::SetUp();
    entry_ = std::make_unique<TEntryScreen>(Rect{2, 2, 43, 7}, MenuColors());
    entry_->SetFrame(kSingleFrame);
    entry_->SetScrollBar(176, 178);
    auto processor = std::make_unique<TKeyWaitProcessor>(EntryKeyTable());
    processor->AddCommand(213, key::Tab);
    processor->AddCommand(214, key::ShiftTab);
    processor->SetHelpHook([this](int32_t topic) { help_.push_back(topic); });
    entry_->SetProcessor(std::move(processor));
    for (int i = 0; i < 32; ++i) {
      masks_[static_cast<size_t>(i)] = "*." + std::to_string(i + 1);
      // The screen edits through these pointers, which hold because a std::array never moves its
      // elements. The help number is 151 for the second field and 150 for the others, so the help
      // test can tell two fields apart.
      entry_->AddStringField(i + 1, 1, 42, &masks_[static_cast<size_t>(i)], std::string(254, 'X'),
                             150 + (i == 1));
    }
  }
  uint8_t Run(std::initializer_list<uint16_t> keys) {
    term_->PushKeys(keys);
    entry_->Process();
    return entry_->LastCommand();
  }
  std::unique_ptr<TEntryScreen> entry_;
  std::array<std::string, 32> masks_;
  std::vector<int32_t> help_;
};

TEST_F(EntryScreenTest, EnterMovesOnAndThePastTheLastFieldEnds) {
  EXPECT_EQ(Run({key::Enter, key::Down, key::Up, key::Esc}), cmd::Quit);
  EXPECT_EQ(entry_->CurrentField(), 1);
  // Indexes count from 0, so 31 is the last of the 32 fields and Enter has nowhere further to go.
  entry_->SetCurrentField(31);
  EXPECT_EQ(Run({key::Enter}), cmd::Done);
  EXPECT_EQ(Run({key::Tab}), 213);
  EXPECT_EQ(Run({key::ShiftTab}), 214);
}

TEST_F(EntryScreenTest, TypingEditsTheCurrentFieldsString) {
  // On "*.2" Backspace leaves "*.", the digit makes "*.3", and Home with Del takes the star.
  Run({key::Down, key::Backspace, 0x0233 /* 3 */, key::Home, key::Del, key::Esc});
  EXPECT_EQ(masks_[1], ".3");
  EXPECT_EQ(masks_[0], "*.1");
}

TEST_F(EntryScreenTest, ScrollsWhenTheFieldsReachBelowTheWindow) {
  entry_->Draw();
  EXPECT_EQ(TextAt(2, 7, 4), "*.6 ");
  Run({key::CtrlPgDn, key::Esc});
  EXPECT_EQ(entry_->CurrentField(), 31);
  // Row 32 has to sit on the last of six window rows, so the top is 32 - 6 + 1 = 27.
  EXPECT_EQ(entry_->TopRow(), 27);
  EXPECT_EQ(TextAt(2, 2, 4), "*.27");
  EXPECT_EQ(TextAt(2, 7, 4), "*.32");
  EXPECT_EQ(CharAt(44, 7), "▓");
  Run({key::PgUp, key::Esc});
  // PgUp goes six fields back, from 31 to 25. That field is on row 26, one above the old top, so
  // the view moves just one row.
  EXPECT_EQ(entry_->CurrentField(), 25);
  EXPECT_EQ(entry_->TopRow(), 26);
}

TEST_F(EntryScreenTest, HelpAsksForTheCurrentFieldsNumber) {
  Run({key::F(1), key::Down, key::F(1), key::Esc});
  EXPECT_EQ(help_, (std::vector<int32_t>{150, 151}));
}

TEST_F(EntryScreenTest, PictureLimitsLengthAndDigits) {
  std::string number = "1";
  TEntryScreen small(Rect{10, 10, 24, 10}, MenuColors());
  small.SetProcessor(std::make_unique<TKeyWaitProcessor>(EntryKeyTable()));
  small.AddStringField(1, 2, 4, &number, "999", 350);
  // End keeps the text the field starts with; typed digits go after it.
  term_->PushKeys(
      {key::End, 0x1E61 /* a */, 0x0332 /* 2 */, 0x0433 /* 3 */, 0x0534 /* 4 */, key::Enter});
  small.Process();
  EXPECT_EQ(number, "123");
  EXPECT_EQ(small.LastCommand(), cmd::Done);
  EXPECT_EQ(term_->Beeps().size(), 2u);  // the letter, and the fourth digit
}

TEST_F(EntryScreenTest, AFieldThatGetsTheFocusIsReplacedByTheFirstTypedKey) {
  std::string first = "old", second = "kept";
  TEntryScreen screen(Rect{10, 10, 40, 12}, MenuColors());
  screen.SetProcessor(std::make_unique<TKeyWaitProcessor>(EntryKeyTable()));
  screen.AddStringField(1, 2, 10, &first, std::string(20, 'X'), 350);
  screen.AddStringField(2, 2, 10, &second, std::string(20, 'X'), 351);
  // The first x replaces "old". In the second field Right comes before typing, which keeps the
  // text, so x is appended.
  term_->PushKeys({0x2D78 /* x */, key::Tab, key::Right, 0x2D78 /* x */, key::Enter});
  screen.Process();
  EXPECT_EQ(first, "x");
  EXPECT_EQ(second, "keptx");
  screen.SetCurrentField(0);
  term_->PushKeys({key::CtrlU, key::Enter, key::Enter});
  screen.Process();
  EXPECT_EQ(first, "");
}

}  // namespace
}  // namespace ui
