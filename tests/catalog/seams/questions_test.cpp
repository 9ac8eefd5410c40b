// Tests of the questions seam: the default answer at once without an answerer, else the answerer's.
#include "catalog/seams/questions.h"

#include <gtest/gtest.h>

#include "catalog/seams/seam_fakes.h"

namespace {

TEST(QuestionsTest, WithoutAnAnswererTheDefaultComesAtOnce) {
  EXPECT_EQ(AskQuestion("t", "q", true, 1, 15), Answer::Yes);
  EXPECT_EQ(AskQuestion("t", "q", false, 1, 0), Answer::No);
  ShowNotice("t", "n");  // nowhere to show it: nothing happens

  ScriptedQuestions questions({Answer::Cancel});
  EXPECT_EQ(AskQuestion("t", "q", true, 301, 15), Answer::Cancel);
  ShowNotice("title", "notice");
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(questions.asked[0].helpTopic, 301);
  EXPECT_EQ(questions.asked[0].timeoutSeconds, 15);
  EXPECT_EQ(questions.notices.size(), 1u);
}

}  // namespace
