// Tests of reading the files of one size in step: their CRCs, which are alike, and the files that fail.
#include "catalog/sign/in_step_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/signature.h"
#include "msg/status.h"
#include "platform/file.h"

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

// Files read whole in one piece may come in any number within the byte budget; larger
// ones, each holding a descriptor while the class is read, at most kInStepFiles.
TEST(InStepReadingTest, OnlyClassesWithinTheBoundsOfFilesAndBytesAreReadInStep) {
  constexpr int64_t kSmall = 100;  // one page a file
  constexpr int64_t kLarge = int64_t{1} << 30;
  const struct {
    size_t files;
    int64_t size;
    bool fits;
  } cases[] = {
      {1, kSmall, false},
      {2, kSmall, true},
      {kInStepFiles + 1, kSmall, true},
      {kInStepBudget / 4096, kSmall, true},
      {kInStepBudget / 4096 + 1, kSmall, false},
      {2, kLarge, true},
      {kInStepBudget / kPiece, kLarge, true},
      {kInStepBudget / kPiece + 1, kLarge, false},
      {kInStepFiles + 1, int64_t{kPiece} - 1, false},  // one piece, but over the budget
      {kInStepFiles + 1, 40000, true},                 // one piece each, within the budget
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitsInStep(c.files, c.size), c.fits) << c.files << " files of " << c.size;
  }
}

// A class of many small files: every file signed and labelled by its first twin, and no
// more than one of them open at a time.
TEST(InStepReadingTest, ManySmallFilesAreReadOneAtATimeAndLabelledByTheirFirstTwin) {
  ScratchDir dir;
  constexpr size_t kFiles = 300;
  std::vector<std::string> paths;
  std::vector<uint32_t> expected;
  paths.reserve(kFiles);
  expected.reserve(kFiles);
  std::map<std::string, uint32_t> firstWith;  // contents -> the first file holding them
  for (size_t i = 0; i < kFiles; ++i) {
    std::string bytes = Bytes(1000, static_cast<char>('a' + i % 23));
    bytes[500] = static_cast<char>(i % 7);  // 161 different contents among 300 files
    expected.push_back(firstWith.emplace(bytes, static_cast<uint32_t>(i)).first->second);
    paths.push_back(dir.Write("f" + std::to_string(i), bytes));
  }
  ASSERT_TRUE(FitsInStep(kFiles, 1000));
  int open = 0;
  int mostOpen = 0;
  platform::IoFaults faults;
  faults.onOpenToRead = [&](const std::string&) {
    open = DescriptorsInUse();
    mostOpen = std::max(mostOpen, open);
  };
  const int before = DescriptorsInUse();
  std::vector<const std::string*> pointers;
  pointers.reserve(kFiles);
  for (const std::string& path : paths) pointers.push_back(&path);
  std::vector<InStepFile> files(kFiles);
  {
    platform::ScopedIoFaults watch(faults);
    ReadInStep(pointers.data(), kFiles, 1000, nullptr, files.data());
  }
  EXPECT_LE(mostOpen, before + 1);
  for (size_t i = 0; i < kFiles; ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    ASSERT_TRUE(files[i].isSigned);
    EXPECT_EQ(files[i].crc, FileCRC(nullptr, paths[i]));
    EXPECT_EQ(files[i].label, expected[i]);
  }
}

}  // namespace
