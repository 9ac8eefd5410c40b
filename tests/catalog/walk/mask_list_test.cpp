// Tests of the file-mask list: the mask language, exclusion masks and the limits of the list.
#include "catalog/walk/mask_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MaskCase {
  std::vector<std::string> masks;
  std::string path;
  bool selected;
};

std::ostream& operator<<(std::ostream& os, const MaskCase& c) {
  os << "masks {";
  for (const std::string& m : c.masks) os << " '" << m << "'";
  return os << " } path '" << c.path << "' expected " << (c.selected ? "selected" : "skipped");
}

class MaskMatching : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatching, SelectsThePathsItShould) {
  const MaskCase& c = GetParam();
  TMaskList list = TMaskList::ForScan();
  for (const std::string& m : c.masks) ASSERT_TRUE(list.AddMask(m)) << m;
  EXPECT_EQ(list.MatchesMasks(c.path), c.selected) << c;
}

INSTANTIATE_TEST_SUITE_P(
    Language, MaskMatching,
    ::testing::Values(
        // No masks: everything.
        MaskCase{{}, "/any/file.xyz", true},
        // The directory's dot does not make an extension.
        MaskCase{{"*.TXT"}, "/A.B/X.TXT", true}, MaskCase{{"*.TXT"}, "/A.B/X", false},
        MaskCase{{"*.txt"}, "/home/u/Notes.TxT", true},
        // The extension starts at the first dot of the name.
        MaskCase{{"*.GZ"}, "/d/archive.tar.gz", false},
        MaskCase{{"*.TAR.GZ"}, "/d/archive.tar.gz", true},
        // A bare dot selects names without an extension.
        MaskCase{{"*."}, "/d/README", true}, MaskCase{{"*."}, "/d/README.TXT", false},
        // Without a dot the extension part is empty and matches anything.
        MaskCase{{"README"}, "/d/README.TXT", true}, MaskCase{{"README"}, "/d/README", true},
        MaskCase{{"README"}, "/d/READMEX", false},
        // Everything after a star in a part is ignored.
        MaskCase{{"A*B.TXT"}, "/d/Apple.txt", true}, MaskCase{{"A*B.TXT"}, "/d/Banana.txt", false},
        MaskCase{{"A*B.TXT"}, "/d/Apple.doc", false},
        // The question mark takes one character or a padding blank.
        MaskCase{{"A?.*"}, "/d/AB.c", true}, MaskCase{{"A?.*"}, "/d/A.c", true},
        MaskCase{{"A?.*"}, "/d/ABC.c", false},
        // A literal mask part must match the whole part.
        MaskCase{{"AB.C"}, "/d/ABC.C", false},
        // Square-bracket sets with ranges, either case.
        MaskCase{{"[A-C]*.*"}, "/d/apple", true}, MaskCase{{"[A-C]*.*"}, "/d/Cherry.pie", true},
        MaskCase{{"[A-C]*.*"}, "/d/date", false}, MaskCase{{"[~A-C]*.*"}, "/d/date", true},
        MaskCase{{"[~A-C]*.*"}, "/d/apple", false}, MaskCase{{"[X,Y,0-9]*.*"}, "/d/7up", true},
        MaskCase{{"[X,Y,0-9]*.*"}, "/d/zed", false}, MaskCase{{"[\",\"]*.*"}, "/d/,comma", true},
        MaskCase{{"[\",\"]*.*"}, "/d/nocomma", false},
        // A dot inside a pair of brackets does not start the extension, in a mask or a path.
        MaskCase{{"[-,.]X.*"}, "/d/-X.dat", true}, MaskCase{{"[-,.]X.*"}, "/d/.X.dat", false},
        MaskCase{{"*.TXT"}, "/d/a(b.c)d.txt", true}, MaskCase{{"*.TXT"}, "/d/a(b.txt", true},
        // Curly-bracket sets skip a run of their characters.
        MaskCase{{"{0-9}X.*"}, "/d/123X.dat", true}, MaskCase{{"{0-9}X.*"}, "/d/X.dat", true},
        MaskCase{{"{0-9}X.*"}, "/d/12aX.dat", false},
        // Parentheses search the rest of the part.
        MaskCase{{"(COPY).*"}, "/d/my copy of it.doc", true},
        MaskCase{{"(COPY).*"}, "/d/original.doc", false},
        MaskCase{{"A(COPY).*"}, "/d/a copy", true}, MaskCase{{"A(COPY).*"}, "/d/copy a", false},
        // A bracket that never closes is an ordinary character.
        MaskCase{{"[AB.*"}, "/d/[AB.x", true}, MaskCase{{"[AB.*"}, "/d/A.x", false},
        // Directory parts.
        MaskCase{{"/HOME/*/*.*"}, "/home/u/a.txt", true},
        MaskCase{{"/HOME/*/*.*"}, "/srv/u/a.txt", false},
        MaskCase{{"/HOME/U/*.*"}, "/home/u/sub/a.txt", false},
        // Exclusion masks.
        MaskCase{{"~*.BAK"}, "/d/a.txt", true}, MaskCase{{"~*.BAK"}, "/d/a.bak", false},
        MaskCase{{"*.*", "~*.BAK"}, "/d/a.txt", true},
        MaskCase{{"*.*", "~*.BAK"}, "/d/a.bak", false},
        MaskCase{{"~*.BAK", "*.*"}, "/d/a.bak", false},
        MaskCase{{"*.TXT", "~*.BAK"}, "/d/a.doc", false},
        MaskCase{{"*.TXT", "*.DOC"}, "/d/a.doc", true},
        // Quotes make a leading tilde an ordinary character.
        MaskCase{{"\"~*.*\""}, "/d/~lock.txt", true}, MaskCase{{"\"~*.*\""}, "/d/lock.txt", false},
        MaskCase{{"~\"*.BAK\""}, "/d/a.bak", false}));

TEST(MaskList, EmptyMaskIsIgnoredAndNothingLeftIsRefused) {
  TMaskList list = TMaskList::ForScan();
  EXPECT_TRUE(list.AddMask(""));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.AddMask("~"));
  EXPECT_FALSE(list.AddMask("\"\""));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ExclusionCount(), 0);
}

TEST(MaskList, HoldsAtMost32Masks) {
  TMaskList list = TMaskList::ForScan();
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(list.AddMask("*.A" + std::to_string(i)));
  EXPECT_FALSE(list.AddMask("*.TXT"));
  EXPECT_EQ(list.Count(), 32);
  EXPECT_FALSE(list.MatchesMasks("/d/x.txt"));
  EXPECT_TRUE(list.MatchesMasks("/d/x.a31"));
}

TEST(MaskList, StoresMaskTextsWithoutTildeAndQuotes) {
  TMaskList list = TMaskList::ForScan();
  ASSERT_TRUE(list.AddMask("~\"*.bak\""));
  ASSERT_TRUE(list.AddMask("*.txt"));
  EXPECT_EQ(list.Text(0), "*.bak");
  EXPECT_TRUE(list.IsExclusion(0));
  EXPECT_FALSE(list.IsExclusion(1));
  EXPECT_EQ(list.ExclusionCount(), 1);
}

TEST(MaskList, OtherConfigurationsTakeBracketsLiterallyAndCaseExactly) {
  TMaskList plain(0x00, 255, '/');
  ASSERT_TRUE(plain.AddMask("~[A]*.*"));
  EXPECT_TRUE(plain.MatchesMasks("~[a]x.y"));
  EXPECT_FALSE(plain.MatchesMasks("a.y"));
  // Without the empty-part option an empty mask part matches only an empty path part.
  EXPECT_FALSE(plain.MatchesMasks("/d/~[a]x.y"));

  TMaskList exact(TMaskList::kExactCase | TMaskList::kEmptyMatchesAll, 255, '/');
  ASSERT_TRUE(exact.AddMask("*.TXT"));
  EXPECT_TRUE(exact.MatchesMasks("/d/a.TXT"));
  EXPECT_FALSE(exact.MatchesMasks("/d/a.txt"));
}

TEST(MaskList, PartLimitBoundsTheComparison) {
  TMaskList list(TMaskList::kExtendedSyntax | TMaskList::kEmptyMatchesAll, 12, '/');
  ASSERT_TRUE(list.AddMask("ABCDEFGHIJKL.*"));
  EXPECT_TRUE(list.MatchesMasks("/d/ABCDEFGHIJKLMNOP.x"));  // differs after 12 only
  EXPECT_FALSE(list.MatchesMasks("/d/ABCDEFGHIJK.x"));

  TMaskList scan = TMaskList::ForScan();
  ASSERT_TRUE(scan.AddMask("*.*"));
  const std::string deep = "/" + std::string(600, 'd') + "/" + std::string(300, 'n') + ".txt";
  EXPECT_TRUE(scan.MatchesMasks(deep));

  // Masks longer than the limit compare their first 255 characters only.
  TMaskList longMasks = TMaskList::ForScan();
  ASSERT_TRUE(longMasks.AddMask(std::string(300, 'N') + ".TXT"));
  ASSERT_TRUE(longMasks.AddMask("[" + std::string(70000, 'Q') + "]*.*"));
  EXPECT_TRUE(longMasks.MatchesMasks(deep));
  EXPECT_TRUE(longMasks.MatchesMasks("/d/q.x"));
  EXPECT_FALSE(longMasks.MatchesMasks("/d/" + std::string(254, 'n') + ".txt"));
}

}  // namespace
