// Tests of the scan's set of seen files: each (device, inode) pair answers "new" exactly once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "catalog/walk/scan.h"

namespace {

using Id = std::pair<uint64_t, uint64_t>;  // device, inode

TEST(FileIdSetTest, EveryPairIsNewOnceWhateverItsInode) {
  // Inodes at the edges of a run of 64, the extremes, and the same inode on other devices.
  const std::vector<Id> ids = {
      {1, 0},
      {1, 1},
      {1, 63},
      {1, 64},
      {1, 65},
      {1, 127},
      {1, 128},
      {1, UINT64_MAX},
      {1, UINT64_MAX - 1},
      {1, UINT64_MAX - 64},
      {2, 0},
      {2, 63},
      {2, 64},
      {0, 63},
      {UINT64_MAX, 63},
      {UINT64_MAX, UINT64_MAX},
  };
  TScanRun::FileIdSet set;
  for (const Id& id : ids)
    EXPECT_TRUE(set.Insert(id.first, id.second)) << id.first << ":" << id.second;
  for (const Id& id : ids)
    EXPECT_FALSE(set.Insert(id.first, id.second)) << id.first << ":" << id.second;
  // Neighbours of the pairs seen are still new.
  EXPECT_TRUE(set.Insert(1, 2));
  EXPECT_TRUE(set.Insert(1, 62));
  EXPECT_TRUE(set.Insert(2, 1));
  EXPECT_TRUE(set.Insert(3, 64));
}

TEST(FileIdSetTest, AgreesWithAPlainSetThroughEveryGrowth) {
  // Runs of neighbouring inodes, scattered inodes and repeats, on devices taking turns,
  // far more than the set holds at first.
  std::mt19937_64 random(11);
  std::set<Id> reference;
  TScanRun::FileIdSet set;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t dev = random() % 3;
    uint64_t ino;
    switch (random() % 3) {
      case 0: ino = 1000000 + static_cast<uint64_t>(i) / 2; break;  // sequential, each twice
      case 1: ino = random(); break;                                // anywhere
      default: ino = random() % 5000; break;                        // small, often repeated
    }
    const bool fresh = reference.insert({dev, ino}).second;
    ASSERT_EQ(set.Insert(dev, ino), fresh) << i << " " << dev << ":" << ino;
  }
}

}  // namespace
