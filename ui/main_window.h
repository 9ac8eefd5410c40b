// The main window: title row, menu bar with two pull-downs, status line, and the program's commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

// What the main window's commands start; start-up fills these in.
struct MainMenuActions {
  // The search setup dialog; false when it ended with the error command (the main
  // window then ends).
  std::function<bool()> searchSetup;
  // One search run, which ends in the duplicate list and returns here.
  std::function<void()> runSearch;
  // The About box (ShowAboutBox unless a test puts something else here).
  std::function<void()> about;
};

// The main window's own commands (their keys: Ctrl+F2, Ctrl+F3, Alt+F4, Ctrl+F5,
// Ctrl+F6, Ctrl+F7).
namespace main_cmd {
constexpr uint8_t Setup = 201;
constexpr uint8_t Search = 202;
constexpr uint8_t Leave = 203;
constexpr uint8_t HelpIndex = 204;
constexpr uint8_t HelpIndex2 = 205;
constexpr uint8_t About = 206;
}  // namespace main_cmd

// The keys the menu items answer when chosen (also their help topics).
namespace main_item {
constexpr int File = 1;
constexpr int Setup = 2;
constexpr int Run = 3;
constexpr int Exit = 4;
constexpr int BarRun = 5;
constexpr int Help = 6;
constexpr int Contents = 7;
constexpr int About = 8;
}  // namespace main_item

class TMainMenu {
 public:
  static std::unique_ptr<TMainMenu> Create(MainMenuActions actions);
  void Run();
  void Repaint();
};

}  // namespace ui
