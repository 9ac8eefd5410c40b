// The function-key bar: ten framed buttons at the bottom of the screen that show the labels
// of F1..F10 in the layer of the shift keys held, turn clicks into function keys, and act as
// the duplicate list's command processor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/term/screen.h"
#include "ui/widgets/key_wait.h"

namespace ui {

class TKeyBar;

// Label layers: which shift key is held.
enum : int { kLayerPlain = 0, kLayerShift = 1, kLayerCtrl = 2, kLayerAlt = 3 };

// One button: function key n, eight columns wide and `style` + 2 rows high.
class TKeyButton {
 public:
  TKeyButton(TKeyBar& bar, int number, const Rect& area);
  ~TKeyButton();
  TKeyButton(const TKeyButton&) = delete;
  TKeyButton& operator=(const TKeyButton&) = delete;

  void Draw();
  // Moves the button to a new place (after the screen changed size) and draws it there.
  void Relocate(const Rect& area);
  // Blanks the six label columns and draws the current layer's label again.
  void RedrawLabel();
  void SetLayer(int layer);
  void SetLabel(int layer, std::string text);

  int Number() const { return number_; }
  int Layer() const { return layer_; }
  const Rect& Area() const { return area_; }
  const std::string& Label(int layer) const { return labels_[layer]; }

 private:
  void DrawLabel();

  std::array<std::string, 4> labels_;
  int number_;
  SavedArea saved_;
  Rect area_;
  int layer_ = kLayerPlain;
  bool drawn_ = false;
  TKeyBar& bar_;
};

class TKeyBar : public TKeyWaitProcessor {
 public:
  // The bar over a private copy of `table`, its buttons standing on `row` (the last screen
  // row), drawn at once. None when the screen is too narrow or low for the buttons.
  static std::unique_ptr<TKeyBar> Create(const KeyTable& table, int row, int style = 1);
  ~TKeyBar() override;

  // Binds a key to a command ahead of the key table and, for F1..F10 in any shift layer,
  // shows the label on that key's button. False when the binding cannot be made.
  bool Bind(uint16_t key, uint8_t command, std::string_view label);
  // A label for button 1..10 of a layer; a missing button beeps.
  void SetLabel(int layer, int button, std::string_view text);

  bool KeyPressed() override;
  uint16_t GetKey() override;

  // Called after the bar has moved to the bottom of a screen that changed size, so the
  // window it serves can lay itself out again.
  void SetResizeHook(std::function<void()> hook) { resizeHook_ = std::move(hook); }
  // Lays the window it serves out again and draws the bar, at the screen's current size:
  // after the screen was repainted beneath them while another window had the keys.
  void Repaint();

  const TKeyButton& Button(int n) const { return *buttons_[n - 1]; }
  bool Visible() const { return visible_; }
  int Row() const { return row_; }

  // The attributes of the bar's parts on the current display.
  uint8_t BodyAttr() const;
  uint8_t KeyNameAttr() const;
  uint8_t ClearedLabelAttr() const;
  uint8_t LabelAttr(int which) const;  // 0 plain, 1 highlighted, 2 and 3 the other two

  // The function key a click on button n gives while `shift` is held: Alt wins over Ctrl,
  // Ctrl over Shift.
  static uint16_t ClickKey(int n, uint8_t shift);
  // The label layer for a shift state: Ctrl over Alt over Shift.
  static int LayerOf(uint8_t shift);
  // Forgets the shift state seen at the last poll (tests, a new bar on a fresh screen).
  static void ForgetShiftState();

 private:
  TKeyBar(const KeyTable& table, int row, int style);
  void SetAllLayers(int layer);
  void FollowScreenSize();

  std::array<std::unique_ptr<TKeyButton>, 10> buttons_;
  bool mouseEventPending_ = false;
  bool visible_ = false;
  uint8_t style_;
  int row_;
  KeyEvent pendingMouse_;
  uint16_t pendingKey_ = 0;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  std::function<void()> resizeHook_;
};

}  // namespace ui
