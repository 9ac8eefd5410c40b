// Tests of folder copies on scanned trees: copy groups at their tops, contained folders, counts that differ, hard links.
#include "catalog/group/folder_copies.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/group/grouping.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/status.h"

namespace {

class FolderCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
    SetSkippedFiles(&skipped_);
  }
  void TearDown() override {
    SetSkippedFiles(nullptr);
    SetDefaults(Settings);
  }

  // Files below `top`: each name (a path relative to it) with its contents.
  void Tree(const std::string& top, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, contents] : files)
      dir_.Write(std::string(top).append("/").append(name), contents);
  }
  // The search as a run makes it: scan, count the folders, group by content.
  FolderCopies Search() {
    TMaskList masks = TMaskList::ForScan();
    {
      TScanRun run(list_, masks, false);
      Scan(run, dir_.Root());
    }
    SortAndPruneUnique(list_, 0, kMethodSignature, &folders_);
    return FindFolderCopies(list_, folders_, {dir_.Root()});
  }
  std::string Rel(const std::string& path) const { return path.substr(dir_.Root().size() + 1); }
  std::vector<std::vector<std::string>> Groups(const FolderCopies& copies) const {
    std::vector<std::vector<std::string>> groups;
    for (const FolderCopyGroup& group : copies.groups) {
      groups.emplace_back();
      for (const FolderEntry& folder : group.folders) groups.back().push_back(Rel(folder.path));
    }
    return groups;
  }

  const std::vector<std::pair<std::string, std::string>> photos_ = {
      {"one.jpg", "first picture"},
      {"two.jpg", "second picture"},
      {"sub/three.jpg", "third picture!"}};
  ScratchDir dir_;
  SkippedFiles skipped_;
  FSortListT list_;
  CataloguedFolders folders_;
};

using Names = std::vector<std::vector<std::string>>;

TEST_F(FolderCopiesTest, TwoIdenticalTreesUnderOtherNamesAreOneGroupOfTheirTops) {
  Tree("photos", photos_);
  Tree("backup/old", {{"a.jpg", "first picture"},
                      {"b.jpg", "second picture"},
                      {"deeper/c.jpg", "third picture!"}});
  const FolderCopies copies = Search();
  // "backup" holds nothing but "backup/old", which stands for it; the sub-folders are implied.
  EXPECT_EQ(Groups(copies), (Names{{"backup", "photos"}}));
  ASSERT_EQ(copies.groups.size(), 1u);
  EXPECT_EQ(copies.groups[0].folders[0].files, 3);
  EXPECT_EQ(copies.groups[0].folders[0].bytes, 13 + 14 + 14);
  EXPECT_TRUE(copies.contained.empty());
}

TEST_F(FolderCopiesTest, AnExtraUniqueFileMakesNoCopyButTheOtherIsContained) {
  Tree("photos", photos_);
  Tree("photos", {{"only-here.jpg", "nobody else has this"}});
  Tree("old", photos_);
  const FolderCopies copies = Search();
  EXPECT_TRUE(copies.groups.empty());
  ASSERT_EQ(copies.contained.size(), 1u);
  EXPECT_EQ(Rel(copies.contained[0].folder.path), "old");
  EXPECT_EQ(copies.contained[0].folder.files, 3);
  EXPECT_EQ(Rel(copies.contained[0].holder.path), "photos");
  EXPECT_EQ(copies.contained[0].holderCatalogued, 4);
}

TEST_F(FolderCopiesTest, OneFileWithOtherBytesMakesNoCopy) {
  Tree("photos", photos_);
  Tree("old", {{"one.jpg", "first picture"},
               {"two.jpg", "second pictur!"},
               {"sub/three.jpg", "third picture!"}});
  const FolderCopies copies = Search();
  // Only the sub-folders, whose one file still matches, are copies.
  EXPECT_EQ(Groups(copies), (Names{{"old/sub", "photos/sub"}}));
  EXPECT_TRUE(copies.contained.empty());
}

TEST_F(FolderCopiesTest, NestedCopiesAreReportedOnlyAtTheirTop) {
  Tree("a/inner/deep", photos_);
  Tree("a", {{"top.txt", "at the top of a"}});
  Tree("b/other/deep", photos_);
  Tree("b", {{"top.txt", "at the top of a"}});
  const FolderCopies copies = Search();
  EXPECT_EQ(Groups(copies), (Names{{"a", "b"}}));
}

TEST_F(FolderCopiesTest, ThreeCopiesOfOneTreeAreOneGroup) {
  Tree("one", photos_);
  Tree("two", photos_);
  Tree("three/x", photos_);
  Tree("three/y", {{"lone.txt", "only in y"}});
  const FolderCopies copies = Search();
  EXPECT_EQ(Groups(copies), (Names{{"one", "three/x", "two"}}));
}

TEST_F(FolderCopiesTest, TwoCopiesOfAFileAgainstOneAreNoCopies) {
  Tree("twice", {{"a", "the same bytes"}, {"b", "the same bytes"}});
  Tree("once", {{"a", "the same bytes"}});
  const FolderCopies copies = Search();
  EXPECT_TRUE(copies.groups.empty());
  // "once" has its one file inside "twice", which holds more.
  ASSERT_EQ(copies.contained.size(), 1u);
  EXPECT_EQ(Rel(copies.contained[0].folder.path), "once");
  EXPECT_EQ(Rel(copies.contained[0].holder.path), "twice");
}

TEST_F(FolderCopiesTest, AHardLinkedFileIsCountedOnce) {
  Tree("left", photos_);
  Tree("right", photos_);
  ASSERT_EQ(link(dir_.Path("left/one.jpg").c_str(), dir_.Path("left/one-again.jpg").c_str()), 0);
  const FolderCopies copies = Search();
  EXPECT_EQ(Groups(copies), (Names{{"left", "right"}}));
  EXPECT_EQ(copies.groups[0].folders[0].files, 3);
}

TEST_F(FolderCopiesTest, GroupsComeLargestFirstAndTheRootsTakeNoPart) {
  Tree("small1", {{"s", "tiny"}});
  Tree("small2", {{"s", "tiny"}});
  Tree("big1", {{"b", "a great deal larger"}});
  Tree("big2", {{"b", "a great deal larger"}});
  const FolderCopies copies = Search();
  EXPECT_EQ(Groups(copies), (Names{{"big1", "big2"}, {"small1", "small2"}}));
}

TEST_F(FolderCopiesTest, AFolderWithAFileThatIsNoCopyIsNoCopy) {
  Tree("x", photos_);
  Tree("y", photos_);
  // A file of a size no other has is pruned before signing: the folder still counts it.
  Tree("y", {{"odd-size", "a file of a size nobody else has at all"}});
  const FolderCopies copies = Search();
  EXPECT_TRUE(copies.groups.empty());
  ASSERT_EQ(copies.contained.size(), 1u);
  EXPECT_EQ(Rel(copies.contained[0].folder.path), "x");
}

TEST(FolderOfTest, FolderOfPlainFilesAndMembers) {
  auto plain = FNodeT::Make("/a/b", "c.txt", 1, {}, false, false, -1, 0);
  EXPECT_EQ(FolderOf(*plain), "/a/b");
  auto top = FNodeT::Make("/", "c.txt", 1, {}, false, false, -1, 0);
  EXPECT_EQ(FolderOf(*top), "/");
  auto member = FNodeT::Make("/a", "pack.zip>>inner/m.txt", 1, {}, false, false, -1, 0);
  member->Member = true;
  EXPECT_EQ(FolderOf(*member), "/a");
}

TEST(InFolderTest, APathIsInAFolderOnlyAtASeparator) {
  EXPECT_TRUE(InFolder("/a/b", "/a"));
  EXPECT_TRUE(InFolder("/a", "/a"));
  EXPECT_FALSE(InFolder("/ab", "/a"));
  EXPECT_TRUE(InFolder("/ab", "/"));
}

}  // namespace
