// The progress line of the screens: the engine's progress seam drawn on the fourth line from the bottom.
#pragma once

#include <string_view>

#include "catalog/seams/progress.h"

// The progress line drawn through the installed ScreenPort, on row H - 3 (rows counted
// from 1, H the screen height). A file found shows in attribute 0x30, an archive member
// in 0x35, a file being signed in 0x2E, a deletion under way in 0x30; the clearing bar
// is the first `filled` cells shaded dark (0xB2), the rest light (0xB0), in 0x24; a
// cleared line is the medium shade (0xB1) in 0x70. Draws nothing while no port is
// installed.
class ScreenProgressLine : public ProgressLine {
 public:
  int Width() const override;
  void Show(std::string_view text, ProgressKind kind) override;
  void Bar(int filled) override;
  void Clear() override;
};
