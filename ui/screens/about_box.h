// The About box: the program's name and version, what it does, and whom it is by.
#pragma once

#include <string>
#include <vector>

#include "sound/sound_commands.h"

namespace ui {

// The box's title and its seventeen lines (the version follows the first text).
std::string AboutTitle();
std::vector<std::string> AboutLines();

// Shows the box with one Ok button (help topic 200) until the user closes it. When the
// Beeps setting is on, the chime (the file message 366 names, in `soundFolder`) plays in
// the background through `commands` while the box is open, and stops when it closes.
// Without a folder the box is silent.
void ShowAboutBox(const std::string& soundFolder = "",
                  sound::SoundCommands& commands = sound::SystemSound());

}  // namespace ui
