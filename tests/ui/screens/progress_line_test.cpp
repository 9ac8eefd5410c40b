// Tests of the screens' progress line: where it writes, how it cuts, the colour of each kind.
#include "ui/screens/progress_line.h"

#include <gtest/gtest.h>

#include "catalog/records/fsort_list_fixture.h"
#include "platform/clock.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ProgressLineTest, WritesOnTheFourthLineFromTheBottomAcrossTheWidth) {
  RecordingScreen screen;  // 80 x 25
  ScreenProgressLine line;
  EXPECT_EQ(line.Width(), 80);

  line.Show("Found /a/b.txt 12", ProgressKind::Found);
  line.Show(std::string(100, 'x'), ProgressKind::Signing);
  line.Show("caf\xC3\xA9", ProgressKind::Found);  // one character of two bytes
  line.Bar(20);
  line.Clear();
  ASSERT_EQ(screen.writes.size(), 5u);
  for (const auto& w : screen.writes) {
    EXPECT_EQ(w.col, 1);
    EXPECT_EQ(w.row, 22);
  }
  EXPECT_EQ(screen.writes[0].text, "Found /a/b.txt 12" + std::string(63, ' '));
  EXPECT_EQ(screen.writes[0].attr, 0x30);
  EXPECT_EQ(screen.writes[1].text, std::string(80, 'x'));
  EXPECT_EQ(screen.writes[1].attr, 0x2E);
  EXPECT_EQ(screen.writes[2].text, "caf\xC3\xA9" + std::string(76, ' '));
  EXPECT_EQ(screen.writes[3].text, Repeat("\u2593", 20) + Repeat("\u2591", 60));
  EXPECT_EQ(screen.writes[3].attr, 0x24);
  EXPECT_EQ(screen.writes[4].text, Repeat("\u2592", 80));
  EXPECT_EQ(screen.writes[4].attr, 0x70);
}

TEST(ProgressLineTest, EachKindOfTextInItsColour) {
  struct Case {
    ProgressKind kind;
    uint8_t attr;
  };
  const Case cases[] = {{ProgressKind::Found, 0x30},
                        {ProgressKind::Member, 0x35},
                        {ProgressKind::Signing, 0x2E},
                        {ProgressKind::Deleting, 0x30}};
  RecordingScreen screen;
  ScreenProgressLine line;
  for (const Case& c : cases) {
    screen.writes.clear();
    line.Show("text", c.kind);
    ASSERT_EQ(screen.writes.size(), 1u);
    EXPECT_EQ(screen.writes[0].attr, c.attr) << static_cast<int>(c.kind);
  }
}

TEST(ProgressLineTest, NothingWithoutAScreen) {
  ScreenProgressLine line;
  EXPECT_EQ(line.Width(), 0);
  line.Show("text", ProgressKind::Found);  // must not crash
  line.Bar(3);
  line.Clear();
}

// The paced line over a recording one, on a clock that moves only when told.
class PacedProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }

  // The texts the screen got, in order.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> texts;
    for (const auto& w : screen_.writes) texts.push_back(w.text.substr(0, w.text.find(' ')));
    return texts;
  }

  platform::FakeClock clock_;
  RecordingScreen screen_;
  ScreenProgressLine inner_;
  PacedProgressLine line_{inner_};
};

TEST_F(PacedProgressLineTest, DrawsAtMostEveryFiftyMillisecondsTheLatestText) {
  line_.Show("first", ProgressKind::Found);  // the first is drawn at once
  clock_.Advance(10);
  line_.Show("second", ProgressKind::Found);
  clock_.Advance(10);
  line_.Show("third", ProgressKind::Signing);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"first"}));
  EXPECT_TRUE(line_.Holding());
  clock_.Advance(30);  // 50 ms after the first
  line_.Show("fourth", ProgressKind::Found);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"first", "fourth"}));
  EXPECT_FALSE(line_.Holding());
  clock_.Advance(49);
  line_.Show("fifth", ProgressKind::Signing);
  line_.DrawHeld();  // the screen is about to be shown: the latest text goes first
  line_.DrawHeld();  // nothing held any more
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"first", "fourth", "fifth"}));
  EXPECT_EQ(screen_.writes.back().attr, 0x2E);  // in the colour of its kind
  // The pace counts from the held text's drawing.
  clock_.Advance(49);
  line_.Show("sixth", ProgressKind::Found);
  EXPECT_EQ(Drawn().size(), 3u);
}

TEST_F(PacedProgressLineTest, ADeletionTheBarAndTheClearedLineAreDrawnAtOnceAndDropTheHeldText) {
  line_.Show("first", ProgressKind::Found);
  line_.Show("deleting", ProgressKind::Deleting);
  line_.Show("held", ProgressKind::Found);
  line_.Bar(40);
  line_.DrawHeld();
  line_.Show("held", ProgressKind::Found);
  line_.Clear();
  line_.DrawHeld();
  ASSERT_EQ(screen_.writes.size(), 4u);
  EXPECT_EQ(Drawn()[1], "deleting");
  EXPECT_EQ(screen_.writes[2].attr, 0x24);  // the bar
  EXPECT_EQ(screen_.writes[3].attr, 0x70);  // the cleared line
  EXPECT_EQ(line_.Width(), 80);
}

}  // namespace
