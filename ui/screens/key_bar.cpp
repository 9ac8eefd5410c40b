// The function-key bar: button drawing, label layers, shift-state polling and clicks.
#include "ui/screens/key_bar.h"

#include <utility>

#include "platform/clock.h"
#include "platform/utf8.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/widgets/clock.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/window.h"

namespace ui {
namespace {

constexpr int kButtons = 10;
constexpr int kButtonWidth = 8;
constexpr int kLabelWidth = 6;
constexpr char kToggle = '\x01';  // switches a label between plain and highlighted

// The frame of a button: single lines at the top and left, double at the bottom and right.
constexpr uint8_t kTopLeft = 218, kTop = 196, kTopRight = 183, kRight = 186;
constexpr uint8_t kBottomRight = 188, kBottom = 205, kBottomLeft = 212, kLeft = 179;

// Shift, Ctrl and Alt as seen at the last poll of any bar.
uint8_t lastShiftState = 0;

const char* const kLayerPrefix[4] = {"F", "SF", "CF", "AF"};

uint8_t Pick(uint8_t color, uint8_t mono) { return PickAttr(ColorPair{color, mono}); }

// Centres text in `width` cells (extra blank on the right).
std::string Centre(std::string_view text, int width) {
  const int len = TextWidth(text);
  if (len >= width) return TextPrefix(text, width);
  const int left = (width - len) / 2;
  return std::string(left, ' ') + std::string(text) + std::string(width - len - left, ' ');
}

std::string PadRight(std::string_view text, int width) {
  const int len = TextWidth(text);
  if (len >= width) return TextPrefix(text, width);
  return std::string(text) + std::string(width - len, ' ');
}

// The number of cells `text` takes when the toggle characters are left out.
int VisibleWidth(std::string_view text) {
  int n = 0;
  for (char c : text) n += c != kToggle;
  return n;
}

}  // namespace

// ---- TKeyButton -----------------------------------------------------------------------

TKeyButton::TKeyButton(TKeyBar& bar, int number, const Rect& area)
    : number_(number), area_(area), bar_(bar) {
  saved_ = Canvas().Save(area_);
  IdleProc = ShowClock;
  labels_.fill(std::string(kLabelWidth, ' '));
  Draw();
}

TKeyButton::~TKeyButton() {
  if (drawn_) Canvas().Restore(saved_);
}

void TKeyButton::Draw() {
  ScreenBuffer& canvas = Canvas();
  const uint8_t body = bar_.BodyAttr();
  const Rect& r = area_;
  canvas.Fill(r, U' ', body);
  for (int x = r.x1 + 1; x < r.x2; ++x) {
    canvas.PutCp437(x, r.y1, kTop, body);
    canvas.PutCp437(x, r.y2, kBottom, body);
  }
  for (int y = r.y1 + 1; y < r.y2; ++y) {
    canvas.PutCp437(r.x1, y, kLeft, body);
    canvas.PutCp437(r.x2, y, kRight, body);
  }
  canvas.PutCp437(r.x1, r.y1, kTopLeft, body);
  canvas.PutCp437(r.x2, r.y1, kTopRight, body);
  canvas.PutCp437(r.x1, r.y2, kBottomLeft, body);
  canvas.PutCp437(r.x2, r.y2, kBottomRight, body);

  // The key name, padded with the top line to three cells; "SF10" runs one cell further.
  std::string name = std::string(kLayerPrefix[layer_]) + std::to_string(number_);
  const int nameCol = r.x1 + 1;
  canvas.WriteText(nameCol, r.y1, name, bar_.KeyNameAttr());
  for (int i = static_cast<int>(name.size()); i < 3; ++i)
    canvas.PutCp437(nameCol + i, r.y1, kTop, bar_.KeyNameAttr());

  DrawLabel();
  drawn_ = true;
}

void TKeyButton::Relocate(const Rect& area) {
  area_ = area;
  saved_ = Canvas().Save(area_);
  Draw();
}

void TKeyButton::DrawLabel() {
  ScreenBuffer& canvas = Canvas();
  const std::string& label = labels_[layer_];
  const int col = area_.x1 + 1;
  const int row = area_.y1 + 1;
  const uint8_t plain = bar_.LabelAttr(0);
  const uint8_t high = bar_.LabelAttr(1);

  // Draws text from `x` on `y`; the first `lead` visible characters highlighted, the rest
  // plain, a toggle character swapping the two.
  auto draw = [&](int x, int y, std::string_view text, int lead, bool allHigh) {
    bool swapped = false;
    int i = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      if (text[pos] == kToggle) {
        swapped = !swapped;
        ++pos;
        continue;
      }
      const size_t end = utf8::NextChar(text, pos);
      bool highlighted = allHigh || i < lead;
      if (swapped) highlighted = !highlighted;
      canvas.WriteText(x + i, y, text.substr(pos, end - pos), highlighted ? high : plain);
      ++i;
      pos = end;
    }
  };

  const size_t slash = label.find('/');
  if (slash == std::string::npos) {
    const int width = kLabelWidth + static_cast<int>(label.size()) - VisibleWidth(label);
    draw(col, row, Centre(label, width), 0, true);
    return;
  }
  const std::string before = label.substr(0, slash);
  const std::string after = label.substr(slash + 1);
  const bool slashLast = slash + 1 == label.size();
  draw(col, row, PadRight(before, kLabelWidth), slashLast ? 2 : 1, false);
  if (!after.empty()) draw(col, row + 1, PadRight(after, kLabelWidth), 1, false);
}

void TKeyButton::RedrawLabel() {
  Canvas().Fill(Rect{area_.x1 + 1, area_.y1 + 1, area_.x1 + kLabelWidth, area_.y1 + 1}, U' ',
                bar_.ClearedLabelAttr());
  DrawLabel();
}

void TKeyButton::SetLayer(int layer) {
  layer_ = layer;
  Draw();
}

void TKeyButton::SetLabel(int layer, std::string text) { labels_[layer] = std::move(text); }

// ---- TKeyBar --------------------------------------------------------------------------

TKeyBar::TKeyBar(const KeyTable& table, int row, int style)
    : TKeyWaitProcessor(table), style_(static_cast<uint8_t>(style)), row_(row) {}

std::unique_ptr<TKeyBar> TKeyBar::Create(const KeyTable& table, int row, int style) {
  if (style < 0 || row - style - 1 < 1 || ScreenWidth() < kButtons * kButtonWidth) return nullptr;
  std::unique_ptr<TKeyBar> bar(new TKeyBar(table, row, style));
  bar->SetHelpHook([](int32_t topic) { ShowHelp(topic); });
  for (int n = 1; n <= kButtons; ++n) {
    const Rect area{kButtonWidth * n - 7, row - style - 1, kButtonWidth * n, row};
    bar->buttons_[n - 1] = std::make_unique<TKeyButton>(*bar, n, area);
  }
  bar->visible_ = true;
  bar->screenWidth_ = ScreenWidth();
  bar->screenHeight_ = ScreenHeight();
  FlushScreen();
  return bar;
}

TKeyBar::~TKeyBar() {
  // The last button drawn goes first, so each puts back exactly what lay under it.
  for (int n = kButtons; n >= 1; --n) buttons_[n - 1].reset();
  visible_ = false;
}

uint8_t TKeyBar::BodyAttr() const { return Pick(0x70, 0x70); }
uint8_t TKeyBar::KeyNameAttr() const { return Pick(0x70, 0x70); }
uint8_t TKeyBar::ClearedLabelAttr() const { return Pick(0x74, 0x70); }
uint8_t TKeyBar::LabelAttr(int which) const {
  static constexpr uint8_t kColor[4] = {0x70, 0x74, 0x7F, 0x71};
  return Pick(kColor[which & 3], 0x70);
}

bool TKeyBar::Bind(uint16_t key, uint8_t command, std::string_view label) {
  AddCommand(command, key);
  const int scan = key >> 8;
  const bool function = (key & 0xFF) == 0;
  struct Range {
    int first;
    int layer;
  };
  static constexpr Range kRanges[] = {
      {0x3B, kLayerPlain}, {0x54, kLayerShift}, {0x5E, kLayerCtrl}, {0x68, kLayerAlt}};
  if (function) {
    for (const Range& range : kRanges) {
      if (scan >= range.first && scan < range.first + kButtons) {
        SetLabel(range.layer, scan - range.first + 1, label);
        break;
      }
    }
  }
  return true;
}

void TKeyBar::SetLabel(int layer, int button, std::string_view text) {
  if (button < 1 || button > kButtons || layer < 0 || layer > 3) {
    ErrorBeep();
    return;
  }
  TKeyButton& b = *buttons_[button - 1];
  b.SetLabel(layer, std::string(text));
  if (visible_ && b.Layer() == layer) {
    b.RedrawLabel();
    FlushScreen();
  }
}

int TKeyBar::LayerOf(uint8_t shift) {
  if (shift & key::kCtrl) return kLayerCtrl;
  if (shift & key::kAlt) return kLayerAlt;
  if (shift & key::kShift) return kLayerShift;
  return kLayerPlain;
}

uint16_t TKeyBar::ClickKey(int n, uint8_t shift) {
  int base = 0x3B;
  if (shift & key::kShift) base = 0x54;
  if (shift & key::kCtrl) base = 0x5E;
  if (shift & key::kAlt) base = 0x68;
  return static_cast<uint16_t>((base + n - 1) << 8);
}

void TKeyBar::ForgetShiftState() { lastShiftState = 0; }

void TKeyBar::FollowScreenSize() {
  // The display noticed a new terminal size while polling and cleared its buffer: the
  // window the bar serves lays itself out again, and the bar moves to the new bottom row.
  if (ScreenWidth() == screenWidth_ && ScreenHeight() == screenHeight_) return;
  Repaint();
}

void TKeyBar::Repaint() {
  screenWidth_ = ScreenWidth();
  screenHeight_ = ScreenHeight();
  row_ = screenHeight_;
  // The window first: taking itself off its old place may put back cells where the
  // buttons now stand.
  if (resizeHook_) resizeHook_();
  for (int n = 1; n <= kButtons; ++n)
    buttons_[n - 1]->Relocate(
        Rect{kButtonWidth * n - 7, row_ - style_ - 1, kButtonWidth * n, row_});
  FlushScreen();
}

void TKeyBar::SetAllLayers(int layer) {
  for (auto& button : buttons_) button->SetLayer(layer);
}

bool TKeyBar::KeyPressed() {
  IdleProc();
  // The key waiting is read first: off the Linux console the shift state is that of the
  // last key read, so the layers and a click follow the event in hand, not the one before.
  const bool waiting = PollPending();
  Display* display = TheDisplay();
  const uint8_t shift = display != nullptr ? (display->ShiftState() & 0x0F) : 0;
  if (shift != lastShiftState) {
    // Applied in this order, each redrawing every button: Ctrl wins over Alt over Shift.
    if (shift & key::kShift) SetAllLayers(kLayerShift);
    if (shift & key::kAlt) SetAllLayers(kLayerAlt);
    if (shift & key::kCtrl) SetAllLayers(kLayerCtrl);
    if (shift == 0) SetAllLayers(kLayerPlain);
    lastShiftState = shift;
    FlushScreen();
  }
  mouseEventPending_ = false;

  FollowScreenSize();
  if (waiting && IsMouseKey(pending_->code)) {
    const KeyEvent event = *pending_;
    pending_.reset();
    if (event.code == key::MouseLeft) {
      for (const auto& button : buttons_) {
        if (button->Area().Contains(event.col, event.row)) {
          // Returned as a key at the next poll, shifted by the keys the click reports.
          pendingKey_ = ClickKey(button->Number(), static_cast<uint8_t>(shift | event.shift));
          return false;
        }
      }
    }
    pendingMouse_ = event;
    mouseEventPending_ = true;
    return true;
  }
  if (!pending_ && pendingKey_ == 0) {
    platform::SleepMs(50);
    return false;
  }
  return true;
}

uint16_t TKeyBar::GetKey() {
  Display* display = TheDisplay();
  // Without a screen nobody can answer: the wait is cancelled, as every window's is.
  if (display == nullptr) {
    lastEvent_ = KeyEvent{key::Esc, 0, 0};
    return key::Esc;
  }
  display->Flush();
  while (!KeyPressed()) display->Flush();
  if (mouseEventPending_) {
    mouseEventPending_ = false;
    lastEvent_ = pendingMouse_;
  } else if (pendingKey_ != 0) {
    lastEvent_ = KeyEvent{pendingKey_, 0, 0};
    pendingKey_ = 0;
  } else {
    lastEvent_ = *pending_;
    pending_.reset();
  }
  return lastEvent_.code;
}

}  // namespace ui
