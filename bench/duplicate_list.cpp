// How fast the duplicate list opens and answers keys on a large result: the list over
// 1 000 and over 1 000 000 records in groups, on the memory screen, timing the opening,
// the time per key of each kind of move and of marking, and real deletions (of files made
// for it in a scratch folder) from a group that stays and from one that goes.
//
// Usage: bench_duplicate_list [MESSAGE_SOURCE]   (default: the source tree's data/ENGLISH.MSG)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/signature.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/key_bar.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/command_processor.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int kDeletions = 20;  // of each kind

// The record of a real file, as the scan and the signature pass leave it.
std::unique_ptr<FNodeT> RecordOf(const std::string& path) {
  platform::DirEntry entry;
  int32_t status = 0;
  if (!platform::StatPath(path, entry, status)) return nullptr;
  const size_t slash = path.rfind('/');
  entry.name = path.substr(slash + 1);
  auto node = FNodeT::FromEntry(path.substr(0, slash), entry, -1, 0);
  int32_t crc = -1;
  if (FileSignature(nullptr, path, crc)) node->SetCrc(crc);
  return node;
}

// Real files in `folder` for the deletions, in front of the list: one group of
// kDeletions + 2 copies, then kDeletions groups of two.
bool RealGroups(FSortListT& list, const std::string& folder) {
  const auto group = [&](int g, int copies) {
    if (list.Count() > 0) list.Append(FNodeT::MakeSeparator());
    for (int c = 0; c < copies; ++c) {
      const std::string path = folder + "/g" + std::to_string(g) + "_" + std::to_string(c);
      std::ofstream(path) << "contents of group " << g << "\n";
      auto node = RecordOf(path);
      if (!node) return false;
      list.Append(std::move(node));
    }
    return true;
  };
  if (!group(0, kDeletions + 2)) return false;
  for (int g = 1; g <= kDeletions; ++g)
    if (!group(g, 2)) return false;
  return true;
}

// Groups of two or three records (a third of them three), a separator between groups;
// paths as deep as a real tree's, no file behind them.
void FillCatalogue(FSortListT& list, int records) {
  const TimeStamp stamp{20000, 3600};
  int made = 0;
  for (int group = 0; made < records; ++group) {
    if (list.Count() > 0) list.Append(FNodeT::MakeSeparator());
    int members = std::min(group % 3 == 2 ? 3 : 2, records - made);
    if (records - made - members == 1) ++members;  // no group of one at the end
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
  // Both lists share the one memory screen; the real files go in `folder`.
  Bench(int records, ui::MemoryBackend& term, const std::string& folder)
      : records_(records), term_(&term) {
    real_ = RealGroups(catalogue_, folder);
    FillCatalogue(catalogue_, records);
    catalogue_.SetTotalDupes(records / 2);
  }
  bool Ready() const { return real_; }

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
    return (all - leaving) * 1000.0 /
           static_cast<double>(keys.size() * static_cast<size_t>(repeat));
  }

  // Milliseconds per deletion (F4, Enter for Yes) of the first file of the first group,
  // which keeps two files at the end.
  double DeleteInGroupThatStays() {
    return PerKey({key::Home, key::F(4), key::Enter}, kDeletions) * 3 / 1000.0;
  }
  // The same for the first file of the second group, a group of two that then goes.
  double DeleteGroupThatGoes() {
    return PerKey({key::Home, key::Down, key::Down, key::F(4), key::Enter}, kDeletions) * 5 /
           1000.0;
  }
  int Count() const { return catalogue_.Count(); }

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
  bool real_ = false;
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
      {"Down", {Down}},          {"Up", {Up}},
      {"PgDn", {PgDn}},          {"PgUp", {PgUp}},
      {"End/Home", {End, Home}}, {"Space", {Space, Space}},  // marks, then unmarks
  };
  constexpr int kRepeat = 200;
  std::printf("%-10s %14s %14s %8s\n", "per key", "1 000 (us)", "1 000 000 (us)", "ratio");
  auto backend = std::make_unique<ui::MemoryBackend>(80, 25);
  ui::MemoryBackend& term = *backend;
  ui::InstallDisplay(std::move(backend));
  std::string scratch = (std::filesystem::temp_directory_path() / "gemellix-list-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::create_directories(scratch + "/small");
  std::filesystem::create_directories(scratch + "/large");
  Bench small(1000, term, scratch + "/small");
  Bench large(1000000, term, scratch + "/large");
  if (!small.Ready() || !large.Ready()) {
    std::fprintf(stderr, "cannot make the files to delete under %s\n", scratch.c_str());
    return 1;
  }
  const double openSmall = small.Open();
  const double openLarge = large.Open();
  for (const Timing& t : timings) {
    const double a = small.PerKey(t.keys, kRepeat);
    const double b = large.PerKey(t.keys, kRepeat);
    std::printf("%-10s %14.1f %14.1f %8.2f\n", t.what, a, b, b / a);
  }
  std::printf("%-10s %14.2f %14.2f %8.2f\n", "open (ms)", openSmall, openLarge,
              openLarge / openSmall);
  const int countSmall = small.Count(), countLarge = large.Count();
  const double staysSmall = small.DeleteInGroupThatStays();
  const double staysLarge = large.DeleteInGroupThatStays();
  const double goesSmall = small.DeleteGroupThatGoes();
  const double goesLarge = large.DeleteGroupThatGoes();
  std::printf("%-10s %14.2f %14.2f %8.2f   a group that stays (ms)\n", "delete", staysSmall,
              staysLarge, staysLarge / staysSmall);
  std::printf("%-10s %14.2f %14.2f %8.2f   a group that goes (ms)\n", "delete", goesSmall,
              goesLarge, goesLarge / goesSmall);
  // Lines gone: a file each, then two files and a separator each.
  const int gone = kDeletions + 3 * kDeletions;
  if (countSmall - small.Count() != gone || countLarge - large.Count() != gone)
    std::printf("WARNING: not every deletion took place (%d and %d lines fewer)\n",
                countSmall - small.Count(), countLarge - large.Count());
  ui::RemoveDisplay();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
