// The desktop: the whole screen in character 0xB1, black on light grey.
#include "app/desktop.h"

namespace app {

namespace {
ui::ColorSet DesktopColors() {
  ui::ColorSet colors;
  colors[ui::Role::Text] = {TDesktop::kAttr, TDesktop::kAttr};
  return colors;
}
ui::Rect WholeScreen() { return ui::Rect{1, 1, ui::ScreenWidth(), ui::ScreenHeight()}; }
}  // namespace

TDesktop::TDesktop() : ui::Window(WholeScreen(), DesktopColors()) {}

std::unique_ptr<TDesktop> TDesktop::Create() {
  std::unique_ptr<TDesktop> desktop(new TDesktop());
  desktop->Draw();
  ui::FlushScreen();
  return desktop;
}

void TDesktop::Refit() {
  // The buffer was cleared by the resize: nothing under the desktop is worth restoring.
  Erase();
  MoveTo(WholeScreen());
  Draw();
}

void TDesktop::DrawContents() {
  ui::Canvas().Fill(Inner(), ui::Cp437ToUnicode(kShadeChar), Attr(ui::Role::Text));
}

}  // namespace app
