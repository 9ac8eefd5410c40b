// Tests of numbers as the user reads them.
#include "msg/number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(WithThousandsTest, GroupsDigitsByThree) {
  EXPECT_EQ(WithThousands(0), "0");
  EXPECT_EQ(WithThousands(999), "999");
  EXPECT_EQ(WithThousands(1000), "1,000");
  EXPECT_EQ(WithThousands(1234567890123), "1,234,567,890,123");
  EXPECT_EQ(WithThousands(-45678), "-45,678");
}

}  // namespace
