// Terminal input bytes to PC key codes: a pure decoder with the time passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct DecodedKey {
  enum class Kind {
    Key,               // a key: code, with the modifiers it was pressed with
    Mouse,             // a click: code is key::MouseLeft/Right/Both, col and row 1-based
    KittyFlags,        // the terminal answered the keyboard-protocol query (value = flags)
    DeviceAttributes,  // the terminal answered the device-attributes request
    Modifiers,         // no key: the shift keys now held (a key released, or a shift key itself)
  };
  Kind kind = Kind::Key;
  uint16_t code = 0;
  int col = 0;
  int row = 0;
  uint8_t shift = 0;  // key::kLeftShift, key::kCtrl, key::kAlt as held for this key
  int value = 0;
};

// Keeps the bytes of an unfinished sequence between reads. An Esc with nothing after it
// is a key of its own once kEscTimeoutMs pass without more bytes.
class KeyDecoder {
 public:
  static constexpr int kEscTimeoutMs = 50;

  void Feed(std::string_view bytes, int64_t nowMs);
  // The next key, click or reply, if one is complete at nowMs.
  std::optional<DecodedKey> Next(int64_t nowMs);
  // True while bytes of an unfinished sequence wait for more (or for the time-out).
  bool Waiting() const { return !buffer_.empty(); }

 private:
  enum class Step { Event, Skip, NeedMore };
  Step DecodeOne(bool timedOut, DecodedKey& out, size_t& used);
  Step DecodeCsi(bool timedOut, DecodedKey& out, size_t& used);
  Step DecodeConsoleFunctionKey(bool timedOut, DecodedKey& out, size_t& used);
  Step DecodeSs3(bool timedOut, DecodedKey& out, size_t& used);
  bool DecodeMouse(std::string_view params, char final, DecodedKey& out);

  std::string buffer_;
  int64_t lastFeedMs_ = 0;
  bool leftHeld_ = false;
  bool rightHeld_ = false;
};

// The PC key code of a character typed with modifiers (key:: shift bits), US layout;
// 0 when the PC keyboard has no code for that combination. Characters beyond ASCII
// answer their code page 437 code (scan code 0) where there is one.
uint16_t PcKeyForChar(char32_t ch, uint8_t shift);

}  // namespace ui
