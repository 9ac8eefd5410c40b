// The main window: title row, menu bar with two pull-downs, status line, and the program's commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/widgets/menu.h"
#include "ui/widgets/window.h"

namespace ui {

// What the main window's commands start; start-up fills these in.
struct MainMenuActions {
  // The search setup dialog; false when it ended with the error command (the main
  // window then ends).
  std::function<bool()> searchSetup;
  // One search run, which ends in the duplicate list and returns here.
  std::function<void()> runSearch;
  // The About box; ShowAboutBox when left empty.
  std::function<void()> about;
};

// The main window's own commands, bound to Ctrl+F2, Ctrl+F3, Alt+F4, Ctrl+F5, Ctrl+F6
// and Ctrl+F7.
namespace main_cmd {
constexpr uint8_t Setup = 201;
constexpr uint8_t Search = 202;
constexpr uint8_t Leave = 203;
constexpr uint8_t HelpIndex = 204;
constexpr uint8_t HelpIndex2 = 205;
constexpr uint8_t About = 206;
}  // namespace main_cmd

// The keys the menu items answer when chosen; F1 on an item opens its help topic.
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

// The help topic of the leave question and of the help contents.
inline constexpr int32_t kLeaveQuestionTopic = 300;
inline constexpr int32_t kHelpContentsTopic = 7;

class TMainMenu : public TMenu {
 public:
  // Draws the title row and builds the menu bar, its pull-downs and the status line.
  // None, with the reason in LastStatus, when the framework reports an error.
  static std::unique_ptr<TMainMenu> Create(MainMenuActions actions);
  ~TMainMenu() override;

  // The main loop: runs the menu and its commands until the user leaves.
  void Run();
  // Draws the title row, the status line and the menu bar again (after a resize).
  void Repaint();

  Window& StatusLine() { return *status_; }

 protected:
  void ItemChanged(const MenuItem* item) override;

 private:
  explicit TMainMenu(MainMenuActions actions);
  void Build();
  void DrawTitleRow();
  void WriteStatus(const std::string& text);
  // Acts on a chosen item's key; false when the loop must end.
  bool Act(int itemKey);

  MainMenuActions actions_;
  std::unique_ptr<Window> status_;
  std::string statusText_;
};

}  // namespace ui
