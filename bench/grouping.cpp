// Benchmark: grouping a catalogue of a million records against one of a hundred thousand.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"

namespace {

// A catalogue as the signature pass of a stored catalogue leaves it: every record signed,
// about two records per size, equal sizes equal in content half of the time.
void Fill(FSortListT& list, int count, std::mt19937& random) {
  std::uniform_int_distribution<int64_t> size(0, count / 2);
  std::uniform_int_distribution<int32_t> coin(0, 1);
  for (int i = 0; i < count; ++i) {
    const int dir = i / 100;
    const int64_t bytes = size(random);
    auto node = FNodeT::Make(
        "/home/user/projects/area" + std::to_string(dir / 100) + "/dir" + std::to_string(dir),
        "Document_" + std::to_string(i % 100) + ".txt", bytes, {160000, i % 86400}, false, false,
        static_cast<int32_t>(bytes * 2 + coin(random)), 0);
    list.Append(std::move(node));
  }
}

struct Result {
  double seconds = 0;
  int32_t dupes = 0;
};

// One grouping in a process of its own, as a search run does it: the records lie in
// memory in the order they were made, not scattered over what an earlier round freed.
Result GroupInChild(int count, int method, bool pathOrder, unsigned seed) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::mt19937 random(seed);
    FSortListT list;
    Fill(list, count, random);
    if (pathOrder) list.SortByPath();
    const auto start = std::chrono::steady_clock::now();
    SortAndPruneUnique(list, 0, method);
    Result result{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  list.GetTotalDupes()};
    if (write(pipeFds[1], &result, sizeof result) != sizeof result) _exit(1);
    _exit(0);  // the list's memory goes with the process
  }
  close(pipeFds[1]);
  Result result;
  if (read(pipeFds[0], &result, sizeof result) != sizeof result) result = {};
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

struct Timing {
  Result median;
  double fastest = 0;
};

Timing Summary(std::vector<Result> results) {
  std::sort(results.begin(), results.end(),
            [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
  return {results[results.size() / 2], results.front().seconds};
}

// Both sizes timed in turns, so that a busy spell of the machine falls on both alike, and
// each summed up by the median of its rounds.
std::pair<Timing, Timing> TimeGrouping(int method, bool pathOrder) {
  constexpr unsigned kRounds = 5;
  std::vector<Result> small;
  std::vector<Result> large;
  for (unsigned round = 0; round < kRounds; ++round) {
    small.push_back(GroupInChild(100'000, method, pathOrder, 7 + round));
    large.push_back(GroupInChild(1'000'000, method, pathOrder, 7 + round));
  }
  return {Summary(small), Summary(large)};
}

}  // namespace

int main() {
  const struct {
    const char* name;
    int method;
    bool pathOrder;
  } cases[] = {
      // The default: the catalogue file was written just before, in path order.
      {"signature, catalogue in path order", kMethodSignature, true},
      {"signature, catalogue in scan order", kMethodSignature, false},
      {"file size, catalogue in scan order", kMethodFileSize, false},
      {"file name, catalogue in scan order", kMethodFileName, false},
  };
  for (const auto& c : cases) {
    const auto [small, large] = TimeGrouping(c.method, c.pathOrder);
    std::printf(
        "grouping by %s: 100 000 records %.3f s (fastest %.3f, %d surplus), 1 000 000 "
        "records %.3f s (fastest %.3f, %d surplus), ratio %.2f (target at most 12)\n",
        c.name, small.median.seconds, small.fastest, small.median.dupes, large.median.seconds,
        large.fastest, large.median.dupes, large.median.seconds / small.median.seconds);
  }
  return 0;
}
