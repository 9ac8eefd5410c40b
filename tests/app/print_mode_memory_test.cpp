// The printing mode when memory runs out at any point of the run: the failure leaves the
// run as std::bad_alloc (which the top level turns into the fatal path), never through a
// destructor that throws while unwinding, and what was written is whole groups only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "app/app_fixture.h"
#include "app/print_mode.h"
#include "config/settings.h"

// Allocation in this test program goes through these; once armed, the allocation with the
// given number and every one after it fail, as when memory is exhausted.
namespace {
std::atomic<long> allocationsLeft{-1};  // -1: not armed
std::atomic<long> allocationsMade{0};
}  // namespace

// These are the allocation functions themselves: malloc and free pair up inside them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocationsMade.fetch_add(1, std::memory_order_relaxed);
  if (allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
      allocationsLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) {
    allocationsLeft.store(0, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The non-throwing forms fail alike, and pair with the same free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace app {
namespace {

namespace fs = std::filesystem;

// Output with its room taken before the run, so that writing it allocates nothing.
class ReservedOutput : public std::streambuf {
 public:
  ReservedOutput() { text.reserve(1 << 20); }
  std::string text;

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const auto n = static_cast<size_t>(size);
    if (text.size() + n > text.capacity()) return 0;
    text.append(data, n);
    return size;
  }
  int overflow(int c) override {
    if (c == traits_type::eof() || text.size() == text.capacity()) return traits_type::eof();
    text.push_back(static_cast<char>(c));
    return c;
  }
};

std::set<std::string> GroupsOf(const std::string& printed) {
  std::set<std::string> groups;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find("\n\n", start);
    if (end == std::string::npos) end = printed.size() - 1;
    groups.insert(printed.substr(start, end - start));
    start = end + 2;
  }
  return groups;
}

class PrintModeMemoryTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    SetScreenPort(nullptr);
    SetDefaults(Settings);
    Settings.SearchDir1.Assign(tree_);
    Settings.CatalogueFile.Assign(scratch_.Path() + "GEMELLIX.STM");
    for (int g = 0; g < 12; ++g) {
      for (int k = 0; k < 2 + g % 3; ++k) {
        const fs::path path =
            fs::path(tree_) / ("d" + std::to_string(k)) / ("f" + std::to_string(g));
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(10 + g), 'x') << g;
      }
    }
  }
  void TearDown() override {
    allocationsLeft = -1;
    SetDefaults(Settings);
    CatalogueTest::TearDown();
  }

  // One run with allocation failing from allocation number `failAt` on (-1: never).
  struct Outcome {
    bool threw = false;
    bool completed = false;
    std::string printed;
    long allocations = 0;
  };
  Outcome Run(long failAt) {
    Outcome outcome;
    ReservedOutput output;
    ReservedOutput errors;
    std::ostream out(&output);
    std::ostream err(&errors);
    const long before = allocationsMade.load();
    allocationsLeft = failAt;
    try {
      outcome.completed = RunPrintMode(out, err);
    } catch (const std::bad_alloc&) {
      outcome.threw = true;
    }
    allocationsLeft = -1;
    outcome.allocations = allocationsMade.load() - before;
    outcome.printed = output.text;
    return outcome;
  }

  const std::string tree_ = scratch_.Path() + "tree";
};

TEST_F(PrintModeMemoryTest, MemoryRunningOutAnywhereEndsTheRunCleanlyWithWholeGroupsOnly) {
  const Outcome whole = Run(-1);
  ASSERT_TRUE(whole.completed);
  const std::set<std::string> groups = GroupsOf(whole.printed);
  ASSERT_EQ(groups.size(), 12u);
  const std::string catalogueFile = scratch_.Path() + "GEMELLIX.STM";
  const std::string savedCatalogue = scratch_.Path() + "saved.STM";
  fs::copy_file(catalogueFile, savedCatalogue);

  // Every allocation of a short run, up to a few hundred failure points over a long one;
  // runs alternate between a first search and one that merges into the catalogue file.
  const long step = whole.allocations / 400 + 1;
  int threw = 0;
  for (long failAt = 0; failAt < whole.allocations; failAt += step) {
    fs::remove(catalogueFile);
    if (failAt / step % 2 == 1) fs::copy_file(savedCatalogue, catalogueFile);
    const Outcome cut = Run(failAt);
    if (cut.threw) ++threw;
    if (cut.completed && !cut.threw) {
      EXPECT_EQ(cut.printed, whole.printed) << "failing from allocation " << failAt;
      continue;
    }
    if (cut.printed.empty()) continue;
    EXPECT_EQ(cut.printed.back(), '\n') << failAt;
    EXPECT_NE(cut.printed.substr(cut.printed.size() - 2), "\n\n") << failAt;
    for (const std::string& group : GroupsOf(cut.printed))
      EXPECT_EQ(groups.count(group), 1u)
          << "failing from allocation " << failAt << " cut a group:\n"
          << group;
  }
  EXPECT_GT(threw, 0) << "no run met the failure";
}

}  // namespace
}  // namespace app
