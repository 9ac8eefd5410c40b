// Colour sets: every part of a window takes its attribute from a set of (colour, mono) pairs.
#pragma once

#include <array>
#include <cstdint>

namespace ui {

// A colour attribute and the attribute used instead on a monochrome display.
struct ColorPair {
  uint8_t color = 0x07;
  uint8_t mono = 0x07;
};

// The parts of a window, in the order the program's colour tables list them.
enum class Role : int {
  Text,
  Ctrl,
  Frame,
  Header,
  Shadow,
  Highlight,
  Prompt,
  SelPrompt,
  ProPrompt,
  Field,
  SelField,
  ProField,
  ScrollBar,
  Slider,
  HotSpot,
  Block,
  Marker,
  Delim,
  SelDelim,
  ProDelim,
  SelItem,
  ProItem,
  HighItem,
  AltItem,
  AltSelItem,
  FlexHelpA,
  FlexHelpB,
  FlexHelpC,
  UnselXref,
  SelXref,
  Mouse,
  Count
};

struct ColorSet {
  std::array<ColorPair, static_cast<int>(Role::Count)> pairs{};
  ColorPair& operator[](Role r) { return pairs[static_cast<int>(r)]; }
  const ColorPair& operator[](Role r) const { return pairs[static_cast<int>(r)]; }
};

// The parts of dialog controls, in the order of the program's dialog colour tables.
enum class DlgRole : int {
  HiPrompt,
  Button,
  DefButton,
  HiButton,
  SelButton,
  ProButton,
  ButtonShadow,
  Cluster,
  ProCluster,
  HiCluster,
  SelCluster,
  Count
};

struct DialogColorSet {
  std::array<ColorPair, static_cast<int>(DlgRole::Count)> pairs{};
  ColorPair& operator[](DlgRole r) { return pairs[static_cast<int>(r)]; }
  const ColorPair& operator[](DlgRole r) const { return pairs[static_cast<int>(r)]; }
};

// The program's colour sets.
const ColorSet& MenuColors();          // menus, the duplicate list, embedded lists
const ColorSet& StatusColors();        // the main window's status line
const ColorSet& MsgBoxColors();        // message boxes
const ColorSet& FixedColors();         // the ERROR box and the busy window
const ColorSet& HelpColors();          // the help window
const ColorSet& DialogWindowColors();  // setup dialogs (the message-box set)
const DialogColorSet& DialogColors();  // buttons, check boxes and radio buttons
// The setup dialogs (search setup, program options, file categories) share these two.
const ColorSet& SetupDialogColors();
const DialogColorSet& SetupControlColors();

// Picks the attribute of a pair for the current display (colour unless it is monochrome).
uint8_t PickAttr(const ColorPair& pair);

}  // namespace ui
