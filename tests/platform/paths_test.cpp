// Path pieces, the absolute form of paths, and the case-insensitive orders.
#include "platform/paths.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace platform {
namespace {

// Compares path and case functions with expected answers, mostly through tables whose rows hold an
// input and its result, and puts the failing input in the message. Tests that depend on
// process-wide state set it through a scoped object: ScopedCwd for relative paths, ScopedLocale
// for the upper-case table. The two comparisons are checked pair by pair first, in both
// directions, and then CompareForSort has to carry a std::sort and a binary search.
struct PieceCase {
  const char* path;
  const char* fileName;
  const char* dirName;
  const char* extension;
};

TEST(PathPieces, SplitsNameDirectoryAndExtension) {
  // The extension is what follows the last dot of the name, upper-cased: archive.tar.gz gives GZ,
  // and the leading dot of .bashrc counts too. Name and directory keep their case, and the
  // directory loses its trailing slash unless it is the root.
  const PieceCase cases[] = {
      {"/home/ann/report.txt", "report.txt", "/home/ann", "TXT"},
      {"/report.txt", "report.txt", "/", "TXT"},
      {"report.txt", "report.txt", "", "TXT"},
      {"/a/archive.tar.gz", "archive.tar.gz", "/a", "GZ"},
      {"/a/photo.jpeg", "photo.jpeg", "/a", "JPE"},  // cut to 3 characters
      {"/a/README", "README", "/a", ""},
      {"/a.b/README", "README", "/a.b", ""},  // the dot of a directory is no extension
      {"/a/name.", "name.", "/a", ""},
      {"/a/.bashrc", ".bashrc", "/a", "BAS"},
      {"/a/dir/", "", "/a/dir", ""},
      {"/", "", "/", ""},
      {"", "", "", ""},
      {"/a/b c.Zip", "b c.Zip", "/a", "ZIP"},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(JustFileName(c.path), c.fileName);
    EXPECT_EQ(JustDirName(c.path), c.dirName);
    EXPECT_EQ(JustExtension(c.path), c.extension);
  }
}

TEST(PathPieces, TrailingSeparatorRule) {
  // An empty path stays empty, since a slash added to it would turn it into the root.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"/", "/"}, {"/home/", "/home/"}, {"/home", "/home/"}, {"a", "a/"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(AddTrailingSeparator(in), out) << in;
}

TEST(PathPieces, ForceExtensionReplacesOrAdds) {
  // Only a dot after the last slash counts, so /prog.d/ENGLISH gains an extension instead of
  // losing part of its directory. The new extension is given without a dot and keeps its case, and
  // "name." does not end up with two dots.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/prog/ENGLISH.MSG", "MSX", "/prog/ENGLISH.MSX"},
      {"/prog/ENGLISH", "MSX", "/prog/ENGLISH.MSX"},
      {"/prog.d/ENGLISH", "MSX", "/prog.d/ENGLISH.MSX"},
      {"a.tar.gz", "zip", "a.tar.zip"},
      {"name.", "TXT", "name.TXT"},
  };
  for (const auto& [path, ext, out] : cases) EXPECT_EQ(ForceExtension(path, ext), out) << path;
}

TEST(FullPath, FoldsDotsAndRepeatedSeparators) {
  // Going up from the root stays there: /a/../../.. drops a and then has nothing left to remove.
  // Names that merely begin with dots, such as ..b and "...", are ordinary names.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},           {"/a/b/c", "/a/b/c"},     {"/a/b/", "/a/b"},
      {"//a///b", "/a/b"},  {"/a/./b/.", "/a/b"},     {"/a/b/../c", "/a/c"},
      {"/a/../../..", "/"}, {"/a/..b/c", "/a/..b/c"}, {"/a/.../c", "/a/.../c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FullPath(in), out) << in;
}

TEST(FullPath, RelativePathsStartAtTheCurrentDirectory) {
  TempDir dir;
  ScopedCwd cwd(dir.Path());
  char real[4096];
  // getcwd answers with symbolic links resolved, which can differ from dir.Path() when the
  // temporary folder is reached through a link, so the expected values are built from its answer.
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  const std::string here = real;
  EXPECT_EQ(FullPath("x.txt"), here + "/x.txt");
  EXPECT_EQ(FullPath("./sub/../y"), here + "/y");
  EXPECT_EQ(FullPath(""), here);
  EXPECT_EQ(FullPath(".."), JustDirName(here));
}

TEST(FullPath, DoesNotResolveSymbolicLinks) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
  // Only the dot is folded away; following the link would put real in place of link. The file f
  // does not exist, and FullPath has to answer all the same.
  EXPECT_EQ(FullPath(dir / "link/./f"), FullPath(dir.Path()) + "/link/f");
}

// Reduces a comparison result to -1, 0 or 1, so the tables fix only its sign and not its size: -7
// gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  const char* a;
  const char* b;
  int ignoringCase;
  // Equals ignoringCase where that is not 0; where it is 0, the bytes decide, and only identical
  // texts give 0.
  int forSort;
};

TEST(CaseCompare, IgnoresCaseAndBreaksTiesByBytes) {
  // Letters are compared in upper case, which matters for a_b against aBb: '_' (0x5F) is above 'B'
  // (0x42) but would be below 'b' (0x62). In a tie the first differing byte decides, so aB comes
  // after Ab.
  const CompareCase cases[] = {
      {"", "", 0, 0},
      {"abc", "ABC", 0, 1},  // equal ignoring case; 'a' > 'A' breaks the tie
      {"ABC", "abc", 0, -1},
      {"abc", "abd", -1, -1},
      {"ab", "abc", -1, -1},  // the shorter text is smaller
      {"ABC", "ab", 1, 1},
      {"a_b", "aBb", 1, 1},  // '_' (0x5F) lies above every upper-case letter
      {"/home/ann/Zeta", "/home/ann/alpha", 1, 1},
      {"/very/long/common/prefix/x", "/very/long/common/prefix/X", 0, 1},
      {"/very/long/common/prefix/aB", "/very/long/common/prefix/Ab", 0, 1},
      {"\xC3\xA4", "\xC3\x84", 1, 1},  // UTF-8 bytes are not letters: compared by code
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(CompareIgnoringCase(c.a, c.b)), c.ignoringCase);
    EXPECT_EQ(Sign(CompareIgnoringCase(c.b, c.a)), -c.ignoringCase);
    EXPECT_EQ(Sign(CompareForSort(c.a, c.b)), c.forSort);
    EXPECT_EQ(Sign(CompareForSort(c.b, c.a)), -c.forSort);
  }
}

TEST(CaseCompare, EmbeddedZeroBytesAndHighBytesCompareAsBytes) {
  // The explicit length keeps the zero byte and the c behind it; built from the literal alone, the
  // string would end after ab.
  const std::string withZero("ab\0c", 4);
  const std::string withOne("ab\1c", 4);
  EXPECT_LT(CompareIgnoringCase(withZero, withOne), 0);
  EXPECT_GT(CompareIgnoringCase("\xFF", "a"), 0);  // unsigned byte order, not signed char
  EXPECT_LT(CompareForSort("a", "\x80"), 0);
}

TEST(CaseCompare, SortOrderIsTotalAndBisectable) {
  std::vector<std::string> paths = {"/b/x", "/B/x", "/a/Y",  "/a/y",          "/a/y",         "/A",
                                    "/a",   "/a/",  "/a/yy", "/C/readme.TXT", "/c/README.txt"};
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return CompareForSort(a, b) < 0; });
  // CompareForSort gives 0 only for identical texts, so there is just one sorted order, and it
  // does not matter that std::sort is not stable. The duplicate /a/y must survive as two
  // neighbours.
  const std::vector<std::string> expected = {
      "/A",    "/a",   "/a/",  "/a/Y",          "/a/y",         "/a/y",
      "/a/yy", "/B/x", "/b/x", "/C/readme.TXT", "/c/README.txt"};
  EXPECT_EQ(paths, expected);
  for (const std::string& p : expected) {
    // The search needs the same order as the sort. For the duplicate it stops at the first of the
    // two, which is equal by value.
    const auto it = std::lower_bound(
        paths.begin(), paths.end(), p,
        [](const std::string& a, const std::string& b) { return CompareForSort(a, b) < 0; });
    ASSERT_NE(it, paths.end());
    EXPECT_EQ(*it, p);
  }
}

// Puts a locale in force for one test and rebuilds the case table around it.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite the string it points to.
    old_ = std::setlocale(LC_ALL, nullptr);
    // An unknown name gives null and leaves the locale as it was, so a test has to ask Ok() before
    // it relies on the new one.
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    RefreshCaseTable();
  }
  ~ScopedLocale() {
    // The locale has to be back before the table is rebuilt, or later tests would keep the case
    // rules of this one.
    std::setlocale(LC_ALL, old_.c_str());
    RefreshCaseTable();
  }
  bool Ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST(CaseTable, LettersOnlyInTheCLocale) {
  ScopedLocale c("C");
  for (int b = 0; b < 256; ++b) {
    // For example 'a' (97) becomes 65, 'A'; bytes outside a to z, including those from 0x80 up,
    // stay as they are.
    const int expected = (b >= 'a' && b <= 'z') ? b - 32 : b;
    EXPECT_EQ(UpperCaseByte(static_cast<uint8_t>(b)), expected) << b;
  }
}

TEST(CaseTable, HighBytesAreUntouchedInUtf8) {
  ScopedLocale utf8("C.UTF-8");
  if (!utf8.Ok()) GTEST_SKIP() << "no C.UTF-8 locale";
  // In UTF-8 these bytes are parts of longer characters, so changing one alone would damage the
  // text.
  for (int b = 0x80; b < 256; ++b) EXPECT_EQ(UpperCaseByte(static_cast<uint8_t>(b)), b) << b;
  EXPECT_EQ(UpperCaseByte('q'), 'Q');
}

TEST(CaseTable, SingleByteLocaleMapsOnlyTheNamedRange) {
  ScopedLocale latin1("de_DE.ISO-8859-1");
  if (!latin1.Ok()) GTEST_SKIP() << "no Latin-1 locale installed";
  // 0xE4 (a with diaeresis) has an upper case in Latin-1 but lies above 0xA5.
  EXPECT_EQ(UpperCaseByte(0xE4), 0xE4);
  EXPECT_EQ(UpperCaseByte('z'), 'Z');
}

}  // namespace
}  // namespace platform
