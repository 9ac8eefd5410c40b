// The full-screen search on the memory screen with the progress line on and off, beside the
// printing mode's build of the same search: what drawing the progress line costs a search
// (and, drawn for every file instead of at the screen's pace, what it would cost), and
// beside the whole printing mode (byte check and groups printed into memory).
//
// Usage: bench_full_screen_search [FOLDER [REPEATS]]   (default: a tree of 40 000 small
// files made in a temporary folder, a third of them copies; best of 3 runs)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/print_mode.h"
#include "app/search_run.h"
#include "config/settings.h"
#include "msg/busy.h"
#include "msg/msg_file.h"
#include "ui/screens/progress_line.h"
#include "ui/term/display.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/screen_port_impl.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// `files` files of 1 to 8 KiB in folders of 200, every third one a copy of an earlier one.
bool MakeTree(const std::string& top, int files) {
  std::string body;
  for (int i = 0; i < files; ++i) {
    const std::string dir = top + "/d" + std::to_string(i / 200);
    if (i % 200 == 0) fs::create_directories(dir);
    const int source = i % 3 == 2 ? i / 3 : i;  // a copy of file i / 3
    body.assign(static_cast<size_t>(1024 + (source * 7919) % 7168),
                static_cast<char>('a' + source % 26));
    body.replace(0, std::min(body.size(), size_t{12}), std::to_string(source));
    std::ofstream out(dir + "/f" + std::to_string(i), std::ios::binary);
    out << body;
    if (!out) return false;
  }
  return true;
}

// One search, built as the run builds it, on the screen or for the printing mode; ms.
// `everyText` draws the progress line for every text, unpaced, to show what pacing saves.
double TimeSearch(bool printing, bool everyText = false) {
  std::unique_ptr<app::ScreenSeams> seams;
  if (!printing) seams = std::make_unique<app::ScreenSeams>();
  ScreenProgressLine unpaced;
  if (everyText) SetProgressLine(&unpaced);
  app::TSearchRun run(printing);
  const Clock::time_point start = Clock::now();
  run.Build();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The whole printing mode (its byte check and the groups printed, into memory); ms.
double TimePrintMode() {
  std::ostringstream out;
  std::ostringstream err;
  const Clock::time_point start = Clock::now();
  app::RunPrintMode(out, err);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Best(bool printing, int repeats, bool everyText = false) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) best = std::min(best, TimeSearch(printing, everyText));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG")) {
    std::fprintf(stderr, "cannot compile the message catalogue\n");
    return 1;
  }
  std::string scratch;
  if (folder.empty()) {
    scratch = (fs::temp_directory_path() / "gemellix-fullscreen-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    folder = scratch + "/tree";
    if (!MakeTree(folder, 40000)) {
      std::fprintf(stderr, "cannot make the files under %s\n", folder.c_str());
      return 1;
    }
  }
  SetDefaults(Settings);
  Settings.Beeps = 0;
  Settings.CatalogueMode = 0;
  Settings.SearchDir1.Assign(folder);
  IdleProc = [] {};
  ui::InstallDisplay(std::make_unique<ui::MemoryBackend>(80, 25));
  ui::InstallScreenServices();
  // The run's closing line goes to standard output; it is no part of the figures.
  std::ostringstream dropped;
  std::streambuf* const out = std::cout.rdbuf(dropped.rdbuf());

  Best(true, 1);  // the page cache warmed
  Best(false, 1);
  const double printing = Best(true, repeats);
  double printed = 1e300;
  for (int i = 0; i < repeats; ++i) printed = std::min(printed, TimePrintMode());
  Settings.ShowProgress = 0;
  const double quiet = Best(false, repeats);
  Settings.ShowProgress = 1;
  const double shown = Best(false, repeats);
  const double unpaced = Best(false, repeats, true);

  std::cout.rdbuf(out);
  std::printf("tree %s, best of %d\n", folder.c_str(), repeats);
  std::printf("printing mode (built, not printed)  %9.1f ms\n", printing);
  std::printf("printing mode, whole run            %9.1f ms\n", printed);
  std::printf("screen, no progress line            %9.1f ms  %.2fx the printing mode\n", quiet,
              quiet / printing);
  std::printf(
      "screen, progress line               %9.1f ms  %.2fx without it, %.2fx the printing mode's "
      "build,"
      " %.2fx its whole run\n",
      shown, shown / quiet, shown / printing, shown / printed);
  std::printf("screen, progress line for every text %9.1f ms  %.2fx without it\n", unpaced,
              unpaced / quiet);
  ui::RemoveScreenServices();
  ui::RemoveDisplay();
  if (!scratch.empty()) fs::remove_all(scratch);
  return 0;
}
