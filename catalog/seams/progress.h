// The progress line: the fourth line from the bottom, where long work shows what it is doing.
#pragma once

#include <cstdint>
#include <string_view>

// What a line of text on the progress line is about; the screens choose how each kind looks.
enum class ProgressKind : uint8_t {
  Found,     // a file the scan catalogues
  Member,    // an archive member the scan catalogues
  Signing,   // a file whose signature is being computed
  Deleting,  // the count and the file of a deletion under way
};

// The engine writes the file it is working on, and the catalogue's clearing bar, through
// this seam; the screens install one. Without one (tests, the printing mode) nothing shows.
class ProgressLine {
 public:
  virtual ~ProgressLine() = default;
  // Cells across the line.
  virtual int Width() const = 0;
  // Writes `text` from column 1, cut or blank-padded to the width, as its kind is shown.
  virtual void Show(std::string_view text, ProgressKind kind) = 0;
  // The clearing bar: the first `filled` cells of the width filled, the rest empty.
  virtual void Bar(int filled) = 0;
  // Blanks the whole line.
  virtual void Clear() = 0;
};

// The installed progress line, or nullptr.
ProgressLine* CurrentProgressLine();
void SetProgressLine(ProgressLine* line);
