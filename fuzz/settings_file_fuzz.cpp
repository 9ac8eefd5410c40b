// Fuzzes the settings file: a file that loads must save and load again as the same tree,
// and the settings read from it must survive the program's save-and-reload unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "config/settings_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// A name or value as the file can hold it: line breaks inside it are written as blanks.
std::string OnOneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The tree as text: each node's level, name and values, children in order. The writer
// leaves nameless nodes out (they cannot be named in a path), so they are left out here.
void DescribeNode(const TConfigNode& node, std::string& out) {
  out += std::to_string(node.Level()) + " [" + OnOneLine(node.Name()) + "]\n";
  for (const auto& value : node.Values()) out += "  = [" + OnOneLine(value->Text()) + "]\n";
  for (const auto& child : node.Children())
    if (!child->Name().empty()) DescribeNode(*child, out);
  out += "end " + std::to_string(node.Level()) + "\n";
}

std::string Describe(const TConfigNode& node) {
  std::string out;
  DescribeNode(node, out);
  return out;
}

void AddText(std::string& out, const char* name, const TShortString& text) {
  out += std::string(name) + "=[" + text.Str() + "]\n";
}

// Every field of the settings record as text.
std::string Describe(const TSettings& s) {
  std::string out;
  AddText(out, "ZipProgram", s.ZipProgram);
  AddText(out, "UnzipProgram", s.UnzipProgram);
  AddText(out, "ListOptions", s.ListOptions);
  AddText(out, "DeleteOptions", s.DeleteOptions);
  AddText(out, "SearchDir1", s.SearchDir1);
  AddText(out, "SearchDir2", s.SearchDir2);
  AddText(out, "CatalogueFile", s.CatalogueFile);
  // The mask entries in use, in order: empty entries are skipped when the masks are
  // saved, so the ones after them move up.
  for (const TShortString& mask : s.Masks)
    if (!mask.Empty()) AddText(out, "Mask", mask);
  for (const TShortString& viewer : s.Viewers) AddText(out, "Viewer", viewer);
  const int bytes[] = {s.CompareMethod, s.ShowProgress,   s.LogLevel,      s.Beeps,
                       s.AskReadOnly,   s.CatalogueMode,  s.GraphicsFlag1, s.GraphicsFlag2,
                       s.GraphicsFlag3, s.LookInArchives, s.AskArchiveBit, s.ArchiverFamily};
  for (const int b : bytes) out += std::to_string(b) + " ";
  for (const uint8_t d : s.DriveSelected) out += std::to_string(d);
  return out + "\n";
}

void ExpectSame(const char* what, const std::string& before, const std::string& after) {
  if (before != after) fuzz::Fail(what, "before:\n" + before + "after:\n" + after);
}

// The tree alone: load, save, load.
void CheckTreeRoundTrip(const std::string& input) {
  std::unique_ptr<TSettingsFile> first = TSettingsFile::Load(input);
  if (!first) return;
  const std::string again = fuzz::ScratchPath("AGAIN.INI");
  if (!first->Save(again)) fuzz::Fail("a loaded tree cannot be saved");
  std::unique_ptr<TSettingsFile> second = TSettingsFile::Load(again);
  if (!second) fuzz::Fail("a saved tree cannot be loaded");
  ExpectSame("load, save, load gives another tree", Describe(*first), Describe(*second));
}

// The program's own cycle: the settings read at start, then saved and reloaded twice.
void CheckProgramCycle() {
  LoadSettings();
  if (!SettingsFile) return;
  const std::string loaded = Describe(Settings);
  SaveSettings();
  if (!SettingsFile) fuzz::Fail("the saved settings file cannot be loaded");
  const std::string firstSettings = Describe(Settings);
  const std::string firstTree = Describe(*SettingsFile);
  SaveSettings();
  if (!SettingsFile) fuzz::Fail("the settings file saved twice cannot be loaded");
  ExpectSame("the settings change on the first save", loaded, firstSettings);
  ExpectSame("the settings change on the second save", firstSettings, Describe(Settings));
  ExpectSame("the settings tree changes on the second save", firstTree, Describe(*SettingsFile));
  SettingsFile.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseProgramCatalogue();
  StartDir = fuzz::ScratchDir() + "/";
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::WriteScratch("GEMELLIX.INI", fuzz::AsText(data, size));
  CheckTreeRoundTrip(input);
  fuzz::WriteScratch("GEMELLIX.INI", fuzz::AsText(data, size));
  CheckProgramCycle();
  return 0;
}
