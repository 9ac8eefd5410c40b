// Tests of GIFSignature: the colour set of the first image, and the whole-file CRC otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/signature.h"
#include "msg/status.h"

namespace {

// Builds small GIFs, writes them to a scratch directory and compares what GIFSignature returns for
// them with each other and with FileCRC. Both helpers write the bytes to a real file first,
// because the functions under test take paths. The CRC helper adds ".raw" to the name, so one name
// can serve both in a single test. LastStatus is global and would carry over from an earlier test,
// hence the reset in SetUp.
class GifSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }
  int32_t Signature(const std::string& name, const std::string& bytes) {
    return GIFSignature(dir_.Write(name, bytes));
  }
  int32_t WholeFileCrc(const std::string& name, const std::string& bytes) {
    return FileCRC(nullptr, dir_.Write(name + ".raw", bytes));
  }
  ScratchDir dir_;
};

// The entries of kFour moved round by two places. The test also changes the pixels, so equal
// signatures show that neither order nor image data counts.
const Colours kFourPermuted = {0x00FF00, 0x0000FF, 0x000000, 0xFF0000};

TEST_F(GifSignatureTest, SameColoursInAnotherOrderAreEqual) {
  const int32_t sigA = Signature("a.gif", MakeGif(kFour));
  EXPECT_EQ(sigA, Signature("b.gif", MakeGif(kFourPermuted, {}, true, "\x02\x03\x11\x22\x33")));
  EXPECT_EQ(LastStatus, 0);

  // The signature is the CRC register over the sorted entries, preset and not inverted:
  // the inverse of the CRC-32 of those bytes.
  Colours sorted = kFour;
  // Sorted by value the entries are 0x000000, 0x0000FF, 0x00FF00, 0xFF0000. AppendTable writes the
  // low byte first, giving 00 00 00, FF 00 00, 00 FF 00, 00 00 FF.
  std::sort(sorted.begin(), sorted.end());
  std::string bytes;
  AppendTable(bytes, sorted);
  EXPECT_EQ(sigA, ~WholeFileCrc("sorted", bytes));
}

TEST_F(GifSignatureTest, DifferentColoursDiffer) {
  Colours other = kFour;
  other[3] = 0x0000FE;
  EXPECT_NE(Signature("a.gif", MakeGif(kFour)), Signature("b.gif", MakeGif(other)));
}

TEST_F(GifSignatureTest, LocalTableOfTheFirstImageWins) {
  const Colours two = {0x123456, 0xABCDEF};
  EXPECT_EQ(Signature("local.gif", MakeGif(kFour, two, false)),
            Signature("global.gif", MakeGif(two)));
}

TEST_F(GifSignatureTest, FilesThatAreNotSuchGifsGetTheWholeFileCrc) {
  std::string truncated = MakeGif(kFour);
  // The header takes 13 bytes and the table 12, so 20 bytes leave 7 of the table's 12.
  truncated.resize(20);  // inside the global colour table
  std::string endsBeforeImage = MakeGif(kFour);
  // 13 header bytes, four entries of 3 bytes and an 8-byte extension; the trailer then stands
  // where the image's ',' would be.
  endsBeforeImage.resize(13 + 12 + 8);  // after the extension
  endsBeforeImage += ';';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no-global-table.gif", MakeGif({}, kFour)},
      {"not-a-gif.gif", "PNG-ish content that is long enough to hold a header"},
      {"truncated.gif", truncated},
      {"trailer-first.gif", endsBeforeImage},
      {"empty.gif", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Signature(c.name, c.bytes), WholeFileCrc(c.name, c.bytes)) << c.name;
    EXPECT_EQ(LastStatus, 0) << c.name;
  }
}

TEST_F(GifSignatureTest, MissingFileHasNoSignature) {
  EXPECT_EQ(GIFSignature(dir_.Path("gone.gif")), kNoSignature);
  EXPECT_EQ(LastStatus, 2);
}

}  // namespace
