// The main window (placeholder while the menu framework lands).
#include "ui/main_window.h"

namespace ui {
std::unique_ptr<TMainMenu> TMainMenu::Create(MainMenuActions) { return nullptr; }
void TMainMenu::Run() {}
void TMainMenu::Repaint() {}
}  // namespace ui
