// How fast the duplicate list opens and answers keys on a large result: the list over
// 1 000 and over 1 000 000 records in groups, on the memory screen, timing the opening and
// the time per key of each kind of move, of marking and of a deletion's recount.
//
// Usage: bench_duplicate_list [MESSAGE_SOURCE]   (default: the source tree's data/ENGLISH.MSG)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalog/fnode.h"
#include "catalog/fsort_list.h"
#include "catalog/grouping.h"
#include "config/settings.h"
#include "msg/idle.h"
#include "msg/msg_file.h"
#include "msg/status.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/key_bar.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/command_processor.h"
#include "ui/widgets/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Groups of two or three records (a third of them three), a separator between groups;
// paths as deep as a real tree's, no file behind them.
void FillCatalogue(FSortListT& list, int records) {
  const TimeStamp stamp{20000, 3600};
  int made = 0;
  for (int group = 0; made < records; ++group) {
    if (group > 0) list.Append(FNodeT::MakeSeparator());
    const int members = group % 3 == 2 ? 3 : 2;
    const int64_t size = 100000 - group % 90000;
    for (int m = 0; m < members && made < records; ++m, ++made) {
      char folder[64];
      std::snprintf(folder, sizeof folder, "/home/user/pictures/%04d/%02d", made / 500, m);
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%07d.JPG", group);
      auto node = FNodeT::Make(folder, name, size, stamp, false, false, group * 7919, 0);
      list.Append(std::move(node));
    }
  }
}

struct Timing {
  const char* what;
  std::vector<uint16_t> keys;
};

class Bench {
 public:
  // Both lists share the one memory screen.
  Bench(int records, ui::MemoryBackend& term) : records_(records), term_(&term) {
    FillCatalogue(catalogue_, records);
    catalogue_.SetTotalDupes(records / 2);
  }

  double Open() {
    const Clock::time_point start = Clock::now();
    auto bar = ui::TKeyBar::Create(ui::PickKeyTable(), 25);
    ui::BindDuplicateListKeys(*bar);
    list_ = std::make_unique<ui::TDuplicateList>(catalogue_, std::move(bar), kMethodSignature);
    list_->Draw();
    ui::FlushScreen();
    return MsSince(start);
  }

  // Microseconds per key: `repeat` rounds of the keys, then Esc and Enter to leave; the
  // time of leaving alone is taken off.
  double PerKey(const std::vector<uint16_t>& keys, int repeat) {
    const double leaving = Run({}, 1);
    const double all = Run(keys, repeat);
    return (all - leaving) * 1000.0 / static_cast<double>(keys.size() * static_cast<size_t>(repeat));
  }

  // A deletion's recount: a record leaves its slot, the groups are tidied and the list
  // (counts, highlight) is built again, as after a deletion.
  double Recount() {
    const int n = list_->Current();
    const Clock::time_point start = Clock::now();
    catalogue_.DelNode(n - 1);
    TidyGroups(catalogue_);
    list_.reset();
    Open();
    list_->PlaceHighlight(n);
    return MsSince(start);
  }

  int Records() const { return records_; }

 private:
  double Run(const std::vector<uint16_t>& keys, int repeat) {
    for (int r = 0; r < repeat; ++r)
      for (uint16_t k : keys) term_->PushKey(k);
    term_->PushKeys({key::Esc, key::Enter});
    const Clock::time_point start = Clock::now();
    list_->Process();
    return MsSince(start);
  }

  int records_;
  ui::MemoryBackend* term_;
  FSortListT catalogue_;
  std::unique_ptr<ui::TDuplicateList> list_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string messages = argc > 1 ? argv[1] : std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG";
  if (!UseCatalogueForTests(messages)) {
    std::fprintf(stderr, "cannot compile %s\n", messages.c_str());
    return 1;
  }
  SetDefaults(Settings);
  IdleProc = [] {};
  using namespace key;
  const std::vector<Timing> timings = {
      {"Down", {Down}},
      {"Up", {Up}},
      {"PgDn", {PgDn}},
      {"PgUp", {PgUp}},
      {"End/Home", {End, Home}},
      {"Space", {Space, Down}},
  };
  constexpr int kRepeat = 200;
  std::printf("%-10s %14s %14s %8s\n", "per key", "1 000 (us)", "1 000 000 (us)", "ratio");
  auto backend = std::make_unique<ui::MemoryBackend>(80, 25);
  ui::MemoryBackend& term = *backend;
  ui::InstallDisplay(std::move(backend));
  Bench small(1000, term);
  Bench large(1000000, term);
  const double openSmall = small.Open();
  const double openLarge = large.Open();
  for (const Timing& t : timings) {
    const double a = small.PerKey(t.keys, kRepeat);
    const double b = large.PerKey(t.keys, kRepeat);
    std::printf("%-10s %14.1f %14.1f %8.2f\n", t.what, a, b, b / a);
  }
  std::printf("%-10s %14.2f %14.2f %8.2f\n", "open (ms)", openSmall, openLarge, openLarge / openSmall);
  const double recountSmall = small.Recount();
  const double recountLarge = large.Recount();
  std::printf("%-10s %14.2f %14.2f %8.2f\n", "recount ms", recountSmall, recountLarge,
              recountLarge / recountSmall);
  ui::RemoveDisplay();
  return 0;
}
