// Tests of reading the files of one size in step: their CRCs, which are alike, and the files that fail.
#include "catalog/sign/in_step_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/signature.h"
#include "msg/status.h"

namespace {

constexpr size_t kPiece = size_t{128} << 10;

struct Case {
  const char* what;
  std::vector<std::string> files;  // "" for a file that is not there
  std::vector<uint32_t> labels;    // of the files that are
};

std::string Bytes(size_t size, char fill, size_t changedAt = std::string::npos) {
  std::string bytes(size, fill);
  if (changedAt != std::string::npos) bytes[changedAt] = static_cast<char>(fill + 1);
  return bytes;
}

TEST(InStepReadingTest, EachFileIsSignedAndTheFilesAlikeShareALabel) {
  const size_t big = 3 * kPiece + 77;
  const Case cases[] = {
      {"alike", {Bytes(big, 'a'), Bytes(big, 'a')}, {0, 0}},
      {"the last piece differs",
       {Bytes(big, 'a'), Bytes(big, 'a', big - 1), Bytes(big, 'a')},
       {0, 1, 0}},
      {"the first byte differs",
       {Bytes(big, 'a', 0), Bytes(big, 'a'), Bytes(big, 'a', 0)},
       {0, 1, 0}},
      {"a piece in the middle differs", {Bytes(big, 'a', kPiece + 5), Bytes(big, 'a')}, {0, 1}},
      {"three of five alike",
       {Bytes(900, 's'), Bytes(900, 't'), Bytes(900, 's'), Bytes(900, 'u'), Bytes(900, 's')},
       {0, 1, 0, 3, 0}},
      {"one longer than the rest",
       {Bytes(kPiece, 'a'), Bytes(kPiece + 1, 'a'), Bytes(kPiece, 'a')},
       {0, 1, 0}},
      {"the first is missing",
       {"", Bytes(500, 'a'), Bytes(500, 'b'), Bytes(500, 'a')},
       {0, 1, 2, 1}},
      {"empty files", {"", "", std::string()}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> paths;
    std::vector<bool> there;
    for (size_t i = 0; i < c.files.size(); ++i) {
      const bool missing = c.files[i].empty() && std::string(c.what) != "empty files";
      paths.push_back(missing ? dir.Path("missing" + std::to_string(i))
                              : dir.Write("f" + std::to_string(i), c.files[i]));
      there.push_back(!missing);
    }
    std::vector<const std::string*> pointers;
    for (const std::string& path : paths) pointers.push_back(&path);
    std::vector<InStepFile> files(paths.size());
    ReadInStep(pointers.data(), paths.size(), static_cast<int64_t>(c.files.back().size()), nullptr,
               files.data());
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(std::string(c.what) + ", file " + std::to_string(i));
      if (!there[i]) {
        EXPECT_FALSE(files[i].isSigned);
        EXPECT_NE(files[i].status, status::kNone);
        continue;
      }
      ASSERT_TRUE(files[i].isSigned);
      EXPECT_EQ(files[i].status, status::kNone);
      EXPECT_EQ(files[i].crc, FileCRC(nullptr, paths[i]));
      EXPECT_EQ(files[i].label, c.labels[i]);
    }
  }
}

TEST(InStepReadingTest, AStopEndsTheReadingOfEveryFileWithoutASignature) {
  ScratchDir dir;
  const std::string a = dir.Write("a", Bytes(2 * kPiece, 'a'));
  const std::string b = dir.Write("b", Bytes(2 * kPiece, 'a'));
  const std::string* paths[] = {&a, &b};
  InStepFile files[2];
  const std::atomic<bool> stop{true};
  ReadInStep(paths, 2, static_cast<int64_t>(2 * kPiece), &stop, files);
  for (const InStepFile& file : files) {
    EXPECT_FALSE(file.isSigned);
    EXPECT_EQ(file.status, status::kUserAbort);
  }
}

TEST(InStepReadingTest, OnlyClassesOfTwoToThirtyTwoFilesWithinTheBudgetAreReadInStep) {
  EXPECT_FALSE(FitsInStep(1, 100));
  EXPECT_TRUE(FitsInStep(2, 100));
  EXPECT_TRUE(FitsInStep(kInStepFiles, 100));
  EXPECT_FALSE(FitsInStep(kInStepFiles + 1, 100));
  EXPECT_TRUE(FitsInStep(kInStepBudget / kPiece, int64_t{1} << 30));
  EXPECT_FALSE(FitsInStep(kInStepBudget / kPiece + 1, int64_t{1} << 30));
}

}  // namespace
