// The progress line drawn through the screen port, in the colours of the screens.
#include "ui/screens/progress_line.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "msg/screen_port.h"
#include "platform/clock.h"
#include "platform/utf8.h"

namespace {

// Shades of code page 437 (0xB0, 0xB1, 0xB2) as UTF-8.
constexpr std::string_view kLightShade = "\u2591";
constexpr std::string_view kMediumShade = "\u2592";
constexpr std::string_view kDarkShade = "\u2593";

// The colours of the line: each kind of text, the clearing bar, the cleared line.
constexpr uint8_t kFoundAttr = 0x30;
constexpr uint8_t kMemberAttr = 0x35;
constexpr uint8_t kSigningAttr = 0x2E;
constexpr uint8_t kDeletingAttr = 0x30;
constexpr uint8_t kBarAttr = 0x24;
constexpr uint8_t kClearedAttr = 0x70;

uint8_t AttrOf(ProgressKind kind) {
  switch (kind) {
    case ProgressKind::Found: return kFoundAttr;
    case ProgressKind::Member: return kMemberAttr;
    case ProgressKind::Signing: return kSigningAttr;
    case ProgressKind::Deleting: return kDeletingAttr;
  }
  return kFoundAttr;
}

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

int ScreenProgressLine::Width() const { return Screen() != nullptr ? Screen()->Width() : 0; }

void ScreenProgressLine::Show(std::string_view text, ProgressKind kind) {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  port->WriteText(1, ProgressRow(*port), FitToWidth(text, port->Width()), AttrOf(kind));
}

void ScreenProgressLine::Bar(int filled) {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  const int width = port->Width();
  filled = std::clamp(filled, 0, width);
  port->WriteText(1, ProgressRow(*port),
                  Repeat(kDarkShade, filled) + Repeat(kLightShade, width - filled), kBarAttr);
}

void ScreenProgressLine::Clear() {
  ScreenPort* port = Screen();
  if (port == nullptr) return;
  port->WriteText(1, ProgressRow(*port), Repeat(kMediumShade, port->Width()), kClearedAttr);
}

void PacedProgressLine::Show(std::string_view text, ProgressKind kind) {
  const int64_t now = platform::MonotonicMs();
  if (kind == ProgressKind::Deleting || !drawnOnce_ || now - lastDrawnMs_ >= kPaceMs) {
    holding_ = false;
    drawnOnce_ = true;
    lastDrawnMs_ = now;
    line_.Show(text, kind);
    return;
  }
  held_.assign(text);
  heldKind_ = kind;
  holding_ = true;
}

void PacedProgressLine::DrawHeld() {
  if (!holding_) return;
  holding_ = false;
  lastDrawnMs_ = platform::MonotonicMs();
  line_.Show(held_, heldKind_);
}

void PacedProgressLine::Bar(int filled) {
  holding_ = false;  // the bar takes the line over
  line_.Bar(filled);
}

void PacedProgressLine::Clear() {
  holding_ = false;
  line_.Clear();
}
