// Tests of file sizes written with k, M and G: reading them, refusing others, writing them.
#include "config/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Checks ParseSize and SizeText, which turn a text with an optional k, M or G into bytes and back.
// Both tests run a table, and the second feeds each written text to the parser again, so that no
// size changes on the way.
TEST(SizeTextTest, ReadsBytesAndThePowersOf1024) {
  const struct {
    const char* text;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"1000", 1000},
      {"4k", 4096},
      {"4K", 4096},
      {"3M", 3u << 20},
      {"2g", uint64_t{2} << 30},
      {" 12k ", 12288},
      {"18446744073709551615", UINT64_MAX},
      {"17179869184G", std::nullopt},  // 2^64 bytes
      {"17179869183G", ((uint64_t{1} << 34) - 1) << 30},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"k", std::nullopt},
      {"1x", std::nullopt},
      {"1kb", std::nullopt},
      {"1 k", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5M", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // A refused text must leave the output untouched, so it starts at 77, a value that no accepted
    // row gives.
    uint64_t bytes = 77;
    EXPECT_EQ(ParseSize(c.text, bytes), c.bytes.has_value());
    EXPECT_EQ(bytes, c.bytes.value_or(77));
  }
}

TEST(SizeTextTest, WritesTheLargestSuffixThatDividesAndReadsBackTheSame) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {1000, "1000"},
      {1024, "1k"},
      {1536 * 1024, "1536k"},
      {3u << 20, "3M"},
      {uint64_t{5} << 30, "5G"},
      {uint64_t{5} << 40, "5120G"},
      {1025, "1025"},
  };
  for (const auto& c : cases) {
    // 1536 * 1024 divides by 1024 but not by 1024 * 1024, so it becomes 1536k and not 1.5M, which
    // ParseSize refuses.
    EXPECT_EQ(SizeText(c.bytes), c.text);
    uint64_t back = 0;
    EXPECT_TRUE(ParseSize(SizeText(c.bytes), back));
    EXPECT_EQ(back, c.bytes);
  }
}

}  // namespace
