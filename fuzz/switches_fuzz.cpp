// Fuzzes the command line: words (split at NUL bytes) go through every switch look-up and
// through applying the switches to a settings record; the record's texts stay within
// their capacity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/switches.h"
#include "config/settings.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckText(const TShortString& text) {
  if (text.Length > TShortString::kCapacity) fuzz::Fail("a setting text is longer than its room");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseProgramCatalogue();
  fuzz::QuietReports();
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces = fuzz::SplitAt(fuzz::AsText(data, size), '\0');
  SetCommandLine(std::vector<std::string>(pieces.begin(), pieces.end()));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    SwitchPresent(letter);
    SwitchNumber(letter);
    SwitchText(letter);
  }
  SearchRunSelected();
  PrintModeSelected();
  UnknownSwitchPresent();

  TSettings settings;
  SetDefaults(settings);
  ApplySwitches(settings);
  CheckText(settings.SearchDir1);
  CheckText(settings.SearchDir2);
  if (settings.CompareMethod > 2) fuzz::Fail("a compare method out of range was taken");
  for (const uint8_t drive : settings.DriveSelected)
    if (drive > 1) fuzz::Fail("a drive flag other than 0 or 1");
  SetCommandLine(std::vector<std::string>{});
  return 0;
}
