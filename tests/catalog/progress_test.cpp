// Tests of the progress line drawn through the screen port, and of the default answers of questions.
#include "catalog/seams/progress.h"

#include <gtest/gtest.h>

#include "catalog/seams/questions.h"
#include "catalog/records/fsort_list_fixture.h"

namespace {

// Takes a string because each block character of the bars is three bytes in UTF-8, while the fill
// constructor of std::string can repeat just a single byte.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ProgressLineTest, WritesOnTheFourthLineFromTheBottomAcrossTheWidth) {
  RecordingScreen screen;  // 80 x 25
  ScreenProgressLine line;
  EXPECT_EQ(line.Width(), 80);

  line.Show("Found /a/b.txt 12", 0x30);
  line.Show(std::string(100, 'x'), 0x2E);
  line.Show("caf\xC3\xA9", 0x30);  // one character of two bytes
  line.Bar(20);
  line.Clear();
  ASSERT_EQ(screen.writes.size(), 5u);
  for (const auto& w : screen.writes) {
    EXPECT_EQ(w.col, 1);
    // On 25 rows the fourth from the bottom is 25 - 3 = 22, counted from 1.
    EXPECT_EQ(w.row, 22);
  }
  // The text has 17 characters, so 63 spaces fill the 80 columns and wipe whatever a longer text
  // left there.
  EXPECT_EQ(screen.writes[0].text, "Found /a/b.txt 12" + std::string(63, ' '));
  EXPECT_EQ(screen.writes[0].attr, 0x30);
  EXPECT_EQ(screen.writes[1].text, std::string(80, 'x'));
  EXPECT_EQ(screen.writes[1].attr, 0x2E);
  // Padding counts characters, not bytes: four characters in five bytes still need 76 spaces.
  EXPECT_EQ(screen.writes[2].text, "caf\xC3\xA9" + std::string(76, ' '));
  // Bar takes a number of columns, not a percentage: 20 are filled and the other 60 get the
  // lighter shade.
  EXPECT_EQ(screen.writes[3].text, Repeat("\u2593", 20) + Repeat("\u2591", 60));
  EXPECT_EQ(screen.writes[3].attr, 0x24);
  EXPECT_EQ(screen.writes[4].text, Repeat("\u2592", 80));
  EXPECT_EQ(screen.writes[4].attr, 0x70);
}

TEST(ProgressLineTest, NothingWithoutAScreen) {
  ScreenProgressLine line;
  EXPECT_EQ(line.Width(), 0);
  line.Show("text", 0x30);  // must not crash
  line.Bar(3);
  line.Clear();
}

TEST(QuestionsTest, WithoutAnAnswererTheDefaultComesAtOnce) {
  EXPECT_EQ(AskQuestion("t", "q", true, 1, 15), Answer::Yes);
  EXPECT_EQ(AskQuestion("t", "q", false, 1, 0), Answer::No);
  ShowNotice("t", "n");  // nowhere to show it: nothing happens

  ScriptedQuestions questions({Answer::Cancel});
  // The default here is Yes, so Cancel proves that the scripted answer wins.
  EXPECT_EQ(AskQuestion("t", "q", true, 301, 15), Answer::Cancel);
  ShowNotice("title", "notice");
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(questions.asked[0].helpTopic, 301);
  EXPECT_EQ(questions.asked[0].timeoutSeconds, 15);
  EXPECT_EQ(questions.notices.size(), 1u);
}

}  // namespace
