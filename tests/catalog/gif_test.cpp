// Tests of GIFSignature: the colour set of the first image, and the whole-file CRC otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/signature.h"
#include "msg/status.h"
#include "scan_fixture.h"

namespace {

using Colours = std::vector<uint32_t>;  // 0xBBGGRR: first byte of an entry least significant

void AppendTable(std::string& out, const Colours& colours) {
  for (uint32_t c : colours) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
  }
}

// The size bits of a packed byte for a table of `count` entries (a power of two >= 2).
char SizeBits(size_t count) {
  int bits = 0;
  while ((2u << bits) < count) ++bits;
  return static_cast<char>(bits);
}

struct GifParts {
  Colours global;         // empty: no global colour table
  Colours local;          // empty: no local colour table
  bool extension;         // a graphic control extension before the image
  std::string pixels;     // stands in for the image data
};

const char kPixels[] = "\x02\x02\x4C\x01\x00";

std::string MakeGif(const Colours& global, const Colours& local = {}, bool extension = true,
                    const std::string& pixels = kPixels) {
  const GifParts p{global, local, extension, pixels};
  std::string g = "GIF89a";
  g += std::string("\x10\x00\x10\x00", 4);  // 16 x 16
  g.push_back(static_cast<char>(p.global.empty() ? 0 : 0x80 | SizeBits(p.global.size())));
  g += std::string("\x00\x00", 2);
  AppendTable(g, p.global);
  if (p.extension) g += std::string("!\xF9\x04\x01\x00\x00\x00\x00", 8);
  g += ',';
  g += std::string("\x00\x00\x00\x00\x10\x00\x10\x00", 8);
  g.push_back(static_cast<char>(p.local.empty() ? 0 : 0x80 | SizeBits(p.local.size())));
  AppendTable(g, p.local);
  g += p.pixels;
  g += ';';
  return g;
}

// Writes small GIFs into a scratch directory and compares their signatures with one another or
// with a CRC taken over raw bytes, so no expected value is hard-coded. Signature() and
// WholeFileCrc() both write their bytes to disk first and then call the code under test.
// LastStatus is shared global state, cleared before each test and read after the calls.
class GifSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override { LastStatus = 0; }
  int32_t Signature(const std::string& name, const std::string& bytes) {
    return GIFSignature(dir_.Write(name, bytes));
  }
  int32_t WholeFileCrc(const std::string& name, const std::string& bytes) {
    // The added suffix keeps this copy apart from the file that Signature() writes under the same
    // name.
    return FileCRC(nullptr, dir_.Write(name + ".raw", bytes));
  }
  ScratchDir dir_;
};

const Colours kFour = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
const Colours kFourPermuted = {0x00FF00, 0x0000FF, 0x000000, 0xFF0000};

TEST_F(GifSignatureTest, SameColoursInAnotherOrderAreEqual) {
  const int32_t sigA = Signature("a.gif", MakeGif(kFour));
  // The pixel bytes differ as well, so equality also shows that image data does not count.
  EXPECT_EQ(sigA, Signature("b.gif", MakeGif(kFourPermuted, {}, true, "\x02\x03\x11\x22\x33")));
  EXPECT_EQ(LastStatus, 0);

  // The signature is the CRC register over the sorted entries, preset and not inverted:
  // the inverse of the CRC-32 of those bytes.
  Colours sorted = kFour;
  // Numeric order weighs the third byte most: 000000, 0000FF, 00FF00, FF0000, written out as 00 00
  // 00, FF 00 00, 00 FF 00, 00 00 FF.
  std::sort(sorted.begin(), sorted.end());
  std::string bytes;
  AppendTable(bytes, sorted);
  EXPECT_EQ(sigA, ~WholeFileCrc("sorted", bytes));
}

TEST_F(GifSignatureTest, DifferentColoursDiffer) {
  Colours other = kFour;
  other[3] = 0x0000FE;
  EXPECT_NE(Signature("a.gif", MakeGif(kFour)),
            Signature("b.gif", MakeGif(other)));
}

TEST_F(GifSignatureTest, LocalTableOfTheFirstImageWins) {
  const Colours two = {0x123456, 0xABCDEF};
  EXPECT_EQ(Signature("local.gif", MakeGif(kFour, two, false)),
            Signature("global.gif", MakeGif(two)));
}

TEST_F(GifSignatureTest, FilesThatAreNotSuchGifsGetTheWholeFileCrc) {
  std::string truncated = MakeGif(kFour);
  // The header takes 13 bytes and the table 12, so the cut falls one byte into the third entry.
  truncated.resize(20);  // inside the global colour table
  std::string endsBeforeImage = MakeGif(kFour);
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
