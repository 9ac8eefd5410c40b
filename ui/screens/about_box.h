// The About box: the program's name and version, what it does, and whom it is by.
#pragma once

#include <string>
#include <vector>

namespace ui {

// The box's title and its seventeen lines (the version follows the first text).
std::string AboutTitle();
std::vector<std::string> AboutLines();

// Shows the box with one Ok button (help topic 200) until the user closes it.
void ShowAboutBox();

}  // namespace ui
