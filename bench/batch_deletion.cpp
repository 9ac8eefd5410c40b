// How a marked deletion scales with the size of its groups: 20 000 files in groups of 200
// and 20 000 files in pairs, each group's first copy kept by the rule and every other file
// deleted through the duplicate list (F4, Yes) on the memory screen with the busy window
// and the progress line; the time per deleted file of both and their ratio.
//
// Usage: bench_batch_deletion [FILES [GROUP]]   (defaults: 20 000 files, groups of 200)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "catalog/group/grouping.h"
#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/sign/signature.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "platform/directory.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/key_bar.h"
#include "ui/screens/progress_line.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/screen_port_impl.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// `files` files in groups of `group` copies in `folder` (one folder per hundred files), a
// separator between groups; false when a file cannot be made.
bool MakeGroups(FSortListT& list, const std::string& folder, int files, int group) {
  for (int made = 0; made < files;) {
    if (list.Count() > 0) list.Append(FNodeT::MakeSeparator());
    const int g = made / group;
    for (int c = 0; c < group && made < files; ++c, ++made) {
      const std::string dir = folder + "/" + std::to_string(made / 100);
      if (made % 100 == 0) std::filesystem::create_directories(dir);
      const std::string path = dir + "/g" + std::to_string(g) + "_" + std::to_string(c);
      std::ofstream(path) << "contents of group " << g << "\n";
      auto node = RecordOf(path);
      if (!node) return false;
      list.Append(std::move(node));
    }
  }
  return true;
}

struct Result {
  int deleted = 0;
  double ms = 0;
};

// The keys that leave the list go in once the deletion has taken the records out: the
// busy window would read them (and stop at the Esc) while it runs.
ui::MemoryBackend* leaveTerm = nullptr;
const FSortListT* leaveList = nullptr;
int leaveBelow = 0;
void LeaveOnceDeleted() {
  if (leaveList == nullptr || leaveList->Count() >= leaveBelow || leaveTerm->PendingKeys() > 0)
    return;
  leaveTerm->PushKeys({key::Esc, key::Enter});
  leaveList = nullptr;
}

// Marks all but the first of every group and deletes them through the list.
Result DeleteAllButFirst(ui::MemoryBackend& term, FSortListT& catalogue) {
  auto bar = ui::TKeyBar::Create(ui::PickKeyTable(), 25);
  ui::BindDuplicateListKeys(*bar);
  ui::TDuplicateList list(catalogue, std::move(bar), kMethodSignature);
  list.Draw();
  list.MarkByRule(ui::MarkRule::KeepFirst);
  const int marked = list.MarkedCount();
  const int before = catalogue.Count();
  term.PushKeys({key::F(4), key::Enter});
  leaveTerm = &term;
  leaveList = &catalogue;
  leaveBelow = before;
  IdleProc = LeaveOnceDeleted;
  const Clock::time_point start = Clock::now();
  list.Process();
  Result result;
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  result.deleted = marked;
  if (before - catalogue.Count() < marked)
    std::printf("WARNING: %d of %d marked lines left the list\n", before - catalogue.Count(),
                marked);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int group = argc > 2 ? std::atoi(argv[2]) : 200;
  if (!UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG")) {
    std::fprintf(stderr, "cannot compile the message catalogue\n");
    return 1;
  }
  SetDefaults(Settings);
  Settings.Beeps = 0;
  IdleProc = [] {};
  auto backend = std::make_unique<ui::MemoryBackend>(80, 25);
  ui::MemoryBackend& term = *backend;
  ui::InstallDisplay(std::move(backend));
  // The screen's seams as a run has them: the busy window and the progress line.
  ui::InstallScreenServices();
  ScreenProgressLine progress;
  SetProgressLine(&progress);
  std::string scratch = (std::filesystem::temp_directory_path() / "gemellix-batch-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  FSortListT large;
  FSortListT pairs;
  // As many files deleted in pairs as there are files in the large groups.
  if (!MakeGroups(large, scratch + "/large", files, group) ||
      !MakeGroups(pairs, scratch + "/pairs", 2 * files, 2)) {
    std::fprintf(stderr, "cannot make the files under %s\n", scratch.c_str());
    return 1;
  }
  const Result a = DeleteAllButFirst(term, large);
  const Result b = DeleteAllButFirst(term, pairs);
  const double perA = a.ms * 1000.0 / a.deleted;
  const double perB = b.ms * 1000.0 / b.deleted;
  std::printf("%-22s %10s %12s %14s\n", "marked deletion", "files", "total (ms)", "per file (us)");
  std::printf("groups of %-12d %10d %12.1f %14.1f\n", group, a.deleted, a.ms, perA);
  std::printf("%-22s %10d %12.1f %14.1f\n", "pairs", b.deleted, b.ms, perB);
  std::printf("ratio per file: %.2f\n", perA / perB);
  SetProgressLine(nullptr);
  ui::RemoveScreenServices();
  ui::RemoveDisplay();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
