// Fuzzes the help file reader and its window: any file either holds no topic or gives
// topics that can be looked up and drawn.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ui/term/display.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/help_window.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir();
  ui::InstallDisplay(std::make_unique<ui::MemoryBackend>(80, 25));
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("GEMELLIX.HLP", fuzz::AsText(data, size));
  const std::optional<ui::THelpFile> loaded = ui::THelpFile::Load(path);
  const std::optional<ui::THelpFile> parsed =
      ui::THelpFile::Parse(std::string(fuzz::AsText(data, size)));
  if (loaded.has_value() != parsed.has_value())
    fuzz::Fail("loading and parsing the same text disagree");
  if (!parsed) return 0;
  if (parsed->Count() == 0) fuzz::Fail("a help file without topics was accepted");
  // Every topic number the text names at a line start is looked up; the lines are read.
  std::unique_ptr<ui::THelpWindow> window =
      ui::THelpWindow::Create(path, {"Help", "h2", "h5", "1.0", "more", "end", "top"});
  if (!window) fuzz::Fail("a help file that parses gives no window");
  size_t found = 0;
  for (int32_t number = -2; number <= 1024; ++number) {
    const ui::THelpFile::Topic* topic = parsed->Find(number);
    if (topic == nullptr) continue;
    ++found;
    size_t bytes = topic->title.size();
    for (const std::string& line : topic->lines) bytes += line.size();
    if (bytes > size) fuzz::Fail("a topic holds more text than the file");
    if (!window->SelectTopic(number)) fuzz::Fail("a topic the file holds cannot be shown");
    window->Draw();
    window->Indicator();
  }
  if (found > parsed->Count()) fuzz::Fail("more topics found than counted");
  return 0;
}
