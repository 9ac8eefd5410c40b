// The progress line seam and its drawing through the screen port.
#include "catalog/progress.h"

#include <algorithm>
#include <string>

#include "msg/screen_port.h"
#include "platform/utf8.h"

namespace {

// Not owned: SetProgressLine neither copies nor deletes, so the object must outlive its
// installation, or nullptr be set first.
ProgressLine* installedLine = nullptr;

// Shades of code page 437 (0xB0, 0xB1, 0xB2) as UTF-8.
constexpr std::string_view kLightShade = "\u2591";
constexpr std::string_view kMediumShade = "\u2592";
constexpr std::string_view kDarkShade = "\u2593";

// With rows counted from 1, a height of 25 gives row 22, leaving three rows below it.
int ProgressRow(const ScreenPort& port) { return port.Height() - 3; }

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `text` cut or blank-padded to `width` characters (UTF-8 characters count as one).
std::string FitToWidth(std::string_view text, int width) {
  return utf8::FitChars(text, static_cast<size_t>(std::max(width, 0)));
}

}  // namespace

ProgressLine* CurrentProgressLine() { return installedLine; }
void SetProgressLine(ProgressLine* line) { installedLine = line; }

int ScreenProgressLine::Width() const { return Screen() != nullptr ? Screen()->Width() : 0; }

void ScreenProgressLine::Show(std::string_view text, uint8_t attr) {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  port->WriteText(1, ProgressRow(*port), FitToWidth(text, port->Width()), attr);
}

void ScreenProgressLine::Bar(int filled) {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  const int width = port->Width();
  // Keeps both repeat counts from going negative and their sum equal to the width: at width 80, a
  // `filled` of 100 draws 80 dark cells and no light ones.
  filled = std::clamp(filled, 0, width);
  port->WriteText(1, ProgressRow(*port),
                  Repeat(kDarkShade, filled) + Repeat(kLightShade, width - filled), 0x24);
}

void ScreenProgressLine::Clear() {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  port->WriteText(1, ProgressRow(*port), Repeat(kMediumShade, port->Width()), 0x70);
}
