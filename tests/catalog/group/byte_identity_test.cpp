// Tests of the printing mode's byte check: groups split into their classes of byte-identical files.
#include "catalog/group/byte_identity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/compare/byte_compare.h"
#include "catalog/records/fnode.h"
#include "catalog/seams/scan_fixture.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

class PrintModeTest : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& contents) {
    scratch_.Write("tree/" + relative, contents);
  }

  ScratchDir scratch_;
  const std::string tree_ = scratch_.Path("tree");
};

// The byte check on its own: each group of `files` (relative paths, "" between groups)
// is split by the files' bytes; answers the groups left, as one text.
std::string CheckedGroups(const std::string& dir, const std::vector<std::string>& files,
                          SkippedFiles& skipped, unsigned threads = 1) {
  FSortListT list;
  for (const std::string& file : files) {
    const auto size = file.empty() ? 0 : static_cast<int64_t>(fs::file_size(dir + "/" + file));
    list.Append(file.empty() ? FNodeT::MakeSeparator()
                             : FNodeT::Make(dir, file, size, TimeStamp{1, 0}, false, false, 1, 0));
  }
  KeepByteIdenticalGroups(list, skipped, threads);
  std::string groups;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    groups += node->IsSeparator() ? std::string("|") : node->FullName.substr(dir.size() + 1) + " ";
  }
  return groups;
}

TEST_F(PrintModeTest, TheByteCheckFindsADifferenceInAnyChunkAndAFileOfWholeChunksEqual) {
  // Files of one, two and a half chunks; each copy with one byte changed somewhere.
  const size_t chunk = kByteCheckChunk;
  const struct {
    const char* what;
    size_t size;
    size_t changed;  // the byte changed in the second file; `size`: none
    bool grouped;
  } cases[] = {
      {"one whole chunk alike", chunk, chunk, true},
      {"one whole chunk, differing in its middle", chunk, chunk / 2, false},
      {"one whole chunk, differing in its last byte", chunk, chunk - 1, false},
      {"two whole chunks alike", 2 * chunk, 2 * chunk, true},
      {"two and a half chunks alike", 2 * chunk + chunk / 2, 2 * chunk + chunk / 2, true},
      {"differing inside the first full chunk", 2 * chunk + chunk / 2, 1000, false},
      {"differing at the start of the second full chunk", 2 * chunk + chunk / 2, chunk, false},
      {"differing in the last partial chunk", 2 * chunk + chunk / 2, 2 * chunk + 7, false},
  };
  for (const auto& c : cases) {
    std::string bytes(c.size, 'q');
    Write("x/one", bytes);
    if (c.changed < c.size) bytes[c.changed] = 'r';
    Write("x/two", bytes);
    SkippedFiles skipped;
    EXPECT_EQ(CheckedGroups(tree_ + "/x", {"one", "two"}, skipped), c.grouped ? "one two " : "")
        << c.what;
    EXPECT_EQ(skipped.Total(), 0) << c.what;
  }
}

TEST_F(PrintModeTest, AFileThatFailsToReadLeavesItsClassWithoutTakingTheOthersAlong) {
  // Two classes of bytes in one group; "bad" would head the first of them, and its class
  // has further files; on one thread and on several, with a second group beside it.
  Write("d/bad", "xxxx");
  Write("d/y1", "yyyy");
  Write("d/x2", "xxxx");
  Write("d/y2", "yyyy");
  Write("d/x3", "xxxx");
  Write("d/z1", "zzzz");
  Write("d/z2", "zzzz");
  platform::IoFaults faults;
  faults.readErrno = EIO;
  faults.onlyName = "bad";
  for (unsigned threads : {1u, 4u}) {
    SkippedFiles skipped;
    std::vector<std::string> named;
    skipped.SetListener(
        [&named](std::string_view path, SkipReason, size_t) { named.emplace_back(path); });
    std::string groups;
    {
      platform::ScopedIoFaults installed(faults);
      groups = CheckedGroups(tree_ + "/d", {"bad", "y1", "x2", "y2", "x3", "", "z1", "z2"}, skipped,
                             threads);
    }
    EXPECT_EQ(groups, "y1 y2 |x2 x3 |z1 z2 ") << threads;
    EXPECT_EQ(skipped.Count(SkipReason::Unreadable), 1) << threads;
    EXPECT_EQ(named, std::vector<std::string>{tree_ + "/d/bad"}) << threads;
  }
}

}  // namespace
