// Terminal byte sequences to PC key codes, clicks and terminal replies.
#include "ui/term/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/term/keys.h"

namespace ui {
namespace {

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) out += "ESC ";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

// Feeds bytes at time 0 and collects every key complete once the Esc time-out passed.
std::vector<uint16_t> DecodeAll(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  std::vector<uint16_t> codes;
  while (auto event = decoder.Next(KeyDecoder::kEscTimeoutMs)) codes.push_back(event->code);
  return codes;
}

struct KeyCase {
  std::string bytes;
  uint16_t code;
};

TEST(KeyDecoderTest, SequencesGiveTheirPcCodes) {
  const std::vector<KeyCase> cases = {
      // letters, digits and punctuation with their scan codes
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"z", 0x2C7A},
      {"q", 0x1071},
      {"m", 0x326D},
      {"1", 0x0231},
      {"0", 0x0B30},
      {"!", 0x0221},
      {" ", key::Space},
      {"+", key::Plus},
      {"-", key::Minus},
      {"/", 0x352F},
      {"~", 0x297E},
      {"\\", 0x2B5C},
      {"\"", 0x2822},
      // control bytes
      {"\r", key::Enter},
      {"\n", key::CtrlEnter},
      {"\t", key::Tab},
      {"\x7f", key::Backspace},
      {"\x08", key::Backspace},
      {"\x0b", key::CtrlK},
      {"\x01", 0x1E01},
      {"\x1a", 0x2C1A},
      {"\x1b", key::Esc},
      // Alt by Esc prefix
      {"\x1bx", 0x2D00},
      {"\x1bX", 0x2D00},
      {"\x1b\t", key::AltTab},
      {"\x1b"
       "1",
       0x7800},
      {"\x1b\x7f", 0x0E00},
      // cursor and editing keys, plain and modified
      {"\x1b[A", key::Up},
      {"\x1bOB", key::Down},
      {"\x1b[D", key::Left},
      {"\x1b[C", key::Right},
      {"\x1b[H", key::Home},
      {"\x1b[F", key::End},
      {"\x1bOH", key::Home},
      {"\x1b[1~", key::Home},
      {"\x1b[4~", key::End},
      {"\x1b[2~", key::Ins},
      {"\x1b[3~", key::Del},
      {"\x1b[5~", key::PgUp},
      {"\x1b[6~", key::PgDn},
      {"\x1b[5;5~", key::CtrlPgUp},
      {"\x1b[6;5~", key::CtrlPgDn},
      {"\x1b[1;5H", key::CtrlHome},
      {"\x1b[1;5F", key::CtrlEnd},
      {"\x1b[1;5A", 0x8D00},
      {"\x1b[1;3D", 0x9B00},
      {"\x1b[1;2A", key::Up},
      {"\x1b[Z", key::ShiftTab},
      {"\x1b[3;5~", 0x9300},
      // function keys in the xterm, vt220 and Linux console forms
      {"\x1bOP", key::F(1)},
      {"\x1bOS", key::F(4)},
      {"\x1b[11~", key::F(1)},
      {"\x1b[15~", key::F(5)},
      {"\x1b[21~", key::F(10)},
      {"\x1b[[A", key::F(1)},
      {"\x1b[[E", key::F(5)},
      {"\x1b[1;2P", key::ShiftF(1)},
      {"\x1b[1;5Q", key::CtrlF(2)},
      {"\x1b[1;3R", key::AltF(3)},
      {"\x1bO2S", key::ShiftF(4)},
      {"\x1b[15;2~", key::ShiftF(5)},
      {"\x1b[21;5~", key::CtrlF(10)},
      {"\x1b[17;3~", key::AltF(6)},
      {"\x1b[13~", key::F(3)},
      {"\x1b[24;2~", 0x8800},
      // the keypad in application mode
      {"\x1bOm", key::PadMinus},
      {"\x1bOk", key::PadPlus},
      {"\x1bOM", 0xE00D},
      {"\x1bOj", 0x372A},
      // kitty keyboard protocol
      {"\x1b[27u", key::Esc},
      {"\x1b[13;5u", key::CtrlEnter},
      {"\x1b[9;5u", 0x9400},
      {"\x1b[9;3u", key::AltTab},
      {"\x1b[9;2u", key::ShiftTab},
      {"\x1b[107;5u", key::CtrlK},
      {"\x1b[120;3u", 0x2D00},
      {"\x1b[57412u", key::PadMinus},
      {"\x1b[57413u", key::PadPlus},
      {"\x1b[57412;5u", 0x8E00},
      {"\x1b[97;2u", 0x1E41},
      {"\x1b[127;5u", 0x0E7F},
      {"\x1b[13u", key::Enter},
      // xterm modifyOtherKeys
      {"\x1b[27;5;13~", key::CtrlEnter},
      {"\x1b[27;5;107~", key::CtrlK},
      {"\x1b[27;3;9~", key::AltTab},
      {"\x1b[27;2;9~", key::ShiftTab},
      // characters beyond ASCII arrive as their code page 437 code
      {"\xc3\xa9", 0x0082},
      {"\xc3\x84", 0x008E},
  };
  for (const KeyCase& c : cases) {
    std::vector<uint16_t> codes = DecodeAll(c.bytes);
    ASSERT_EQ(codes.size(), 1u) << "input: " << Printable(c.bytes);
    EXPECT_EQ(codes[0], c.code) << "input: " << Printable(c.bytes) << " got 0x" << std::hex
                                << codes[0] << " want 0x" << c.code;
  }
}

TEST(KeyDecoderTest, UnknownAndBrokenInputIsDropped) {
  const std::vector<std::string> dropped = {
      "\x1b[200~",      // paste start (not switched on)
      "\x1b[57358u",    // Caps Lock pressed
      "\x1b[99X",       // unknown final
      "\xff",           // not UTF-8
      "\x1b[>1;2c",     // secondary device attributes
      "\x1b[1;5",       // a sequence cut off for good
      "\x1b[<35;5;5M",  // mouse motion
  };
  for (const std::string& bytes : dropped)
    EXPECT_TRUE(DecodeAll(bytes).empty()) << "input: " << Printable(bytes);
}

// With every key reported (kitty flags 1 to 16): the shift keys and releases tell what is
// held and give no key; a key's text follows the layout and Shift.
TEST(KeyDecoderTest, KittyShiftKeysReleasesAndText) {
  struct Case {
    std::string bytes;
    DecodedKey::Kind kind;
    uint16_t code;
    uint8_t shift;
  };
  using K = DecodedKey::Kind;
  const Case cases[] = {
      {"\x1b[57442;5u", K::Modifiers, 0, key::kCtrl},         // left Ctrl pressed
      {"\x1b[57442u", K::Modifiers, 0, key::kCtrl},           // pressed, own bit not reported
      {"\x1b[57442;1:3u", K::Modifiers, 0, 0},                // released
      {"\x1b[57447;6:3u", K::Modifiers, 0, key::kCtrl},       // right Shift up, Ctrl still down
      {"\x1b[57441;2:2u", K::Modifiers, 0, key::kLeftShift},  // held, repeating
      {"\x1b[13;5u", K::Key, key::CtrlEnter, key::kCtrl},
      {"\x1b[13;5:3u", K::Modifiers, 0, key::kCtrl},  // Enter released, Ctrl held
      {"\x1b[1;5:3P", K::Modifiers, 0, key::kCtrl},   // F1 released
      {"\x1b[97;;97u", K::Key, 0x1E61, 0},
      {"\x1b[97;2;65u", K::Key, 0x1E41, key::kLeftShift},
      {"\x1b[97;65;65u", K::Key, 0x1E41, 0},                  // Caps Lock on
      {"\x1b[49:33;2;33u", K::Key, 0x0221, key::kLeftShift},  // Shift+1 types '!'
      {"\x1b[49:33;2u", K::Key, 0x0221, key::kLeftShift},     // the same without the text
      {"\x1b[97;5u", K::Key, 0x1E01, key::kCtrl},
      {"\x1b[27u", K::Key, key::Esc, 0},
      {"\x1b[32;;32u", K::Key, key::Space, 0},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    const auto event = decoder.Next(KeyDecoder::kEscTimeoutMs);
    ASSERT_TRUE(event) << Printable(c.bytes);
    EXPECT_EQ(event->kind, c.kind) << Printable(c.bytes);
    EXPECT_EQ(event->code, c.code) << Printable(c.bytes);
    EXPECT_EQ(event->shift, c.shift) << Printable(c.bytes);
  }
}

TEST(KeyDecoderTest, SeveralKeysInOneRead) {
  EXPECT_EQ(DecodeAll("ab\x1b[A\r"), (std::vector<uint16_t>{0x1E61, 0x3062, key::Up, key::Enter}));
  EXPECT_EQ(DecodeAll("\x1b\x1b[B"), (std::vector<uint16_t>{key::Esc, key::Down}));
  // a broken sequence does not swallow the key after it
  EXPECT_EQ(DecodeAll("\x1b[1\rx"), (std::vector<uint16_t>{key::Enter, 0x2D78}));
}

TEST(KeyDecoderTest, LoneEscWaitsForTheTimeOut) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.Next(1000));
  EXPECT_FALSE(decoder.Next(1000 + KeyDecoder::kEscTimeoutMs - 1));
  EXPECT_TRUE(decoder.Waiting());
  auto event = decoder.Next(1000 + KeyDecoder::kEscTimeoutMs);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, key::Esc);
  EXPECT_FALSE(decoder.Waiting());
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsIsJoined) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  EXPECT_FALSE(decoder.Next(10));
  decoder.Feed("[1;", 20);
  EXPECT_FALSE(decoder.Next(30));
  decoder.Feed("5P", 40);
  auto event = decoder.Next(40);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, key::CtrlF(1));
  EXPECT_EQ(event->shift, key::kCtrl);

  // the second byte of a UTF-8 character arriving later
  decoder.Feed("\xc3", 100);
  EXPECT_FALSE(decoder.Next(101));
  decoder.Feed("\xa9", 102);
  event = decoder.Next(102);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->code, 0x0082);
}

TEST(KeyDecoderTest, EscThenLetterAfterTheTimeOutIsTwoKeys) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  auto esc = decoder.Next(KeyDecoder::kEscTimeoutMs);
  ASSERT_TRUE(esc);
  EXPECT_EQ(esc->code, key::Esc);
  decoder.Feed("x", 200);
  auto x = decoder.Next(200);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->code, 0x2D78);
}

TEST(KeyDecoderTest, ModifiersOfTheKeyAreReported) {
  struct ShiftCase {
    std::string bytes;
    uint8_t shift;
  };
  const std::vector<ShiftCase> cases = {
      {"a", 0},
      {"\x01", key::kCtrl},
      {"\x1b"
       "a",
       key::kAlt},
      {"\x1b[1;2P", key::kLeftShift},
      {"\x1b[1;7A", key::kCtrl | key::kAlt},
      {"\x1b[Z", key::kLeftShift},
  };
  for (const ShiftCase& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    auto event = decoder.Next(KeyDecoder::kEscTimeoutMs);
    ASSERT_TRUE(event) << "input: " << Printable(c.bytes);
    EXPECT_EQ(event->shift, c.shift) << "input: " << Printable(c.bytes);
  }
}

TEST(KeyDecoderTest, MouseClicksCarryTheirCell) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[<0;12;7M\x1b[<0;12;7m\x1b[<2;3;4M\x1b[<2;3;4m", 0);
  auto left = decoder.Next(0);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->kind, DecodedKey::Kind::Mouse);
  EXPECT_EQ(left->code, key::MouseLeft);
  EXPECT_EQ(left->col, 12);
  EXPECT_EQ(left->row, 7);
  auto right = decoder.Next(0);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->code, key::MouseRight);
  EXPECT_EQ(right->col, 3);
  EXPECT_EQ(right->row, 4);
  EXPECT_FALSE(decoder.Next(0));  // releases are not clicks

  // the second button pressed while the first is held is a click of both
  decoder.Feed("\x1b[<0;5;5M\x1b[<2;5;5M", 0);
  EXPECT_EQ(decoder.Next(0)->code, key::MouseLeft);
  EXPECT_EQ(decoder.Next(0)->code, key::MouseBoth);

  // the wheel moves as the arrows do
  decoder.Feed("\x1b[<64;1;1M\x1b[<65;1;1M", 0);
  EXPECT_EQ(decoder.Next(0)->code, key::Up);
  EXPECT_EQ(decoder.Next(0)->code, key::Down);
}

TEST(KeyDecoderTest, TerminalRepliesAreRecognised) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[?1u\x1b[?62;22c", 0);
  auto flags = decoder.Next(0);
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->kind, DecodedKey::Kind::KittyFlags);
  EXPECT_EQ(flags->value, 1);
  auto attributes = decoder.Next(0);
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->kind, DecodedKey::Kind::DeviceAttributes);
}

TEST(KeyDecoderTest, PcCodesOfCharactersWithModifiers) {
  EXPECT_EQ(PcKeyForChar('k', key::kCtrl), key::CtrlK);
  EXPECT_EQ(PcKeyForChar('K', key::kCtrl | key::kLeftShift), key::CtrlK);
  EXPECT_EQ(PcKeyForChar('0', key::kAlt), 0x8100);
  EXPECT_EQ(PcKeyForChar('=', key::kAlt), 0x8300);
  EXPECT_EQ(PcKeyForChar('b', key::kLeftShift), 0x3042);
  EXPECT_EQ(PcKeyForChar('5', key::kCtrl), 0);  // no such key on the PC
  EXPECT_EQ(PcKeyForChar(U'\u4E2D', 0), 0);     // nothing in code page 437
}

}  // namespace
}  // namespace ui
