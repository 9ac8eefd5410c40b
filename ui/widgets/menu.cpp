// The menu: moving along the bar and in pull-downs, hot letters, clicks, notifications.
#include "ui/widgets/menu.h"

#include <cctype>

#include "ui/term/keys.h"

namespace ui {
namespace {

// Runs a bar menu whose items may own pull-downs and answers with the key of the item the user
// chose. The owner builds it with AddItem, putting a pull-down's items between OpenSubMenu and
// CloseSubMenu, then calls Process. Commands arrive in HandleCommand, which moves the highlight,
// opens or closes a pull-down, or ends in Choose. barIndex_, subIndex_ and open_ together say
// which item is highlighted; Current reads them, and Notify compares its answer with the last one
// reported. An open pull-down has to be closed before barIndex_ changes, because OpenSub finds it
// through that index.
char HotLetter(const MenuItem& item) {
  if (item.hotPos < 1 || item.hotPos > static_cast<int>(item.text.size())) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(item.text[item.hotPos - 1])));
}

}  // namespace

TMenu::TMenu(const Rect& barInner, const ColorSet& colors) : Window(barInner, colors) {}

TMenu::~TMenu() { ClosePullDown(); }

void TMenu::AddItem(std::string text, int pos, int hotPos, int key, std::string help) {
  Entry entry{MenuItem{std::move(text), pos, hotPos, key, std::move(help)}, nullptr};
  if (building_ != nullptr) building_->items.push_back(std::move(entry));
  else bar_.push_back(std::move(entry));
}

// The new pull-down hangs on the last bar item, and building_ sends later AddItem calls into it
// until CloseSubMenu. The raw pointer survives growth of bar_, since the PullDown itself lives on
// the heap. With an empty bar nothing is started and building_ keeps its value.
void TMenu::OpenSubMenu(const Rect& inner, const Frame& frame, bool shadow, int stageDelay) {
  if (bar_.empty()) return;
  auto sub = std::make_unique<PullDown>();
  sub->window = std::make_unique<Window>(inner, Colors());
  sub->window->SetFrame(frame);
  sub->window->SetShadow(shadow);
  sub->window->SetStageDelay(stageDelay);
  building_ = sub.get();
  bar_.back().sub = std::move(sub);
}

void TMenu::CloseSubMenu() { building_ = nullptr; }

TMenu::PullDown* TMenu::OpenSub() const {
  if (!open_ || bar_.empty()) return nullptr;
  return bar_[static_cast<size_t>(barIndex_)].sub.get();
}

const MenuItem* TMenu::Current() const {
  if (bar_.empty()) return nullptr;
  if (PullDown* sub = OpenSub()) {
    if (sub->items.empty()) return nullptr;
    return &sub->items[static_cast<size_t>(subIndex_)].item;
  }
  return &bar_[static_cast<size_t>(barIndex_)].item;
}

int32_t TMenu::HelpTopic() const {
  const MenuItem* item = Current();
  return item != nullptr ? item->key : kNoItemTopic;
}

void TMenu::ItemChanged(const MenuItem* item) {
  if (onChange_) onChange_(item);
}

// Compares addresses, not contents, so repeated calls for the same item stay silent. notifiedOnce_
// tells "nothing reported yet" from a report of nullptr, which an empty pull-down gives.
void TMenu::Notify() {
  const MenuItem* item = Current();
  if (notifiedOnce_ && item == notified_) return;
  notifiedOnce_ = true;
  notified_ = item;
  ItemChanged(item);
}

void TMenu::DrawBar() {
  FillInner(Attr(Role::Text));
  for (size_t i = 0; i < bar_.size(); ++i) {
    const MenuItem& item = bar_[i].item;
    const bool lit = static_cast<int>(i) == barIndex_;
    WriteInner(item.pos, 1, item.text, Attr(lit ? Role::SelItem : Role::Text));
    if (HotLetter(item) != 0 && !lit)
      WriteInner(item.pos + item.hotPos - 1, 1,
                 item.text.substr(static_cast<size_t>(item.hotPos - 1), 1), Attr(Role::HighItem));
  }
}

void TMenu::DrawPullDown() {
  PullDown* sub = OpenSub();
  if (sub == nullptr) return;
  Window& w = *sub->window;
  w.Draw();
  const Rect in = w.Inner();
  ScreenBuffer& canvas = Canvas();
  for (size_t i = 0; i < sub->items.size(); ++i) {
    const MenuItem& item = sub->items[i].item;
    const bool lit = static_cast<int>(i) == subIndex_;
    const int row = in.y1 + item.pos - 1;
    const uint8_t attr = Attr(lit ? Role::SelItem : Role::Text);
    canvas.Fill(Rect{in.x1, row, in.x2, row}, U' ', attr);
    canvas.WriteText(in.x1, row, TextPrefix(item.text, in.Width()), attr);
    if (HotLetter(item) != 0 && !lit)
      canvas.WriteText(in.x1 + item.hotPos - 1, row,
                       item.text.substr(static_cast<size_t>(item.hotPos - 1), 1),
                       Attr(Role::HighItem));
  }
}

void TMenu::DrawContents() {
  DrawBar();
  DrawPullDown();
}

void TMenu::OpenPullDown() {
  if (bar_.empty() || !bar_[static_cast<size_t>(barIndex_)].sub) return;
  // Set before drawing, since OpenSub answers nullptr while open_ is false and nothing would be
  // drawn.
  open_ = true;
  dropMode_ = true;
  subIndex_ = 0;
  DrawPullDown();
  Notify();
}

void TMenu::ClosePullDown() {
  if (!open_) return;
  // Erasing comes before open_ is cleared, for afterwards OpenSub no longer finds the window.
  if (PullDown* sub = OpenSub()) sub->window->Erase();
  open_ = false;
}

void TMenu::MoveBar(int step) {
  if (bar_.empty()) return;
  // dropMode_ outlives the closing, so passing over a bar item without a pull-down does not stop
  // the next one from opening.
  const bool wasOpen = open_ || dropMode_;
  ClosePullDown();
  dropMode_ = wasOpen;
  const int count = static_cast<int>(bar_.size());
  // Adding count keeps the sum from going negative: Left from item 0 of 5 gives (0 - 1 + 5) % 5 =
  // 4. Home and End pass a computed distance as the step, which lands on the first or last item.
  barIndex_ = (barIndex_ + step + count) % count;
  DrawBar();
  // Moving sideways from an open pull-down opens the neighbour's.
  if (wasOpen && bar_[static_cast<size_t>(barIndex_)].sub) OpenPullDown();
  // Stays silent when OpenPullDown has just reported the same item.
  Notify();
}

void TMenu::MoveDown(int step) {
  PullDown* sub = OpenSub();
  if (sub == nullptr || sub->items.empty()) return;
  const int count = static_cast<int>(sub->items.size());
  subIndex_ = (subIndex_ + step + count) % count;
  DrawPullDown();
  Notify();
}

void TMenu::Choose(const MenuItem& item) {
  chosen_ = item.key;
  Window::Finish(cmd::Select);
}

// Needs an open pull-down and a valid index; neither is checked here. The owner hears of the new
// highlight before the loop is told to finish.
void TMenu::ChooseSubItem(int index) {
  const MenuItem& item = OpenSub()->items[static_cast<size_t>(index)].item;
  subIndex_ = index;
  DrawPullDown();
  Notify();
  Choose(item);
}

void TMenu::ChooseBarItem(int index) {
  barIndex_ = index;
  DrawBar();
  const Entry& entry = bar_[static_cast<size_t>(index)];
  if (entry.sub) {
    OpenPullDown();
  } else {
    Notify();
    Choose(entry.item);
  }
}

bool TMenu::ChooseByLetter(char upper) {
  // HotLetter gives 0 for items without a hot letter, so a 0 let through here would choose the
  // first of those.
  if (upper == 0) return false;
  if (PullDown* sub = OpenSub()) {
    for (size_t i = 0; i < sub->items.size(); ++i) {
      if (HotLetter(sub->items[i].item) != upper) continue;
      ChooseSubItem(static_cast<int>(i));
      return true;
    }
    // An open pull-down takes the letters for itself: one it does not know is refused without
    // trying the bar.
    return false;
  }
  for (size_t i = 0; i < bar_.size(); ++i) {
    if (HotLetter(bar_[i].item) != upper) continue;
    ChooseBarItem(static_cast<int>(i));
    return true;
  }
  return false;
}

bool TMenu::Click(int col, int row) {
  if (PullDown* sub = OpenSub()) {
    const Rect in = sub->window->Inner();
    for (size_t i = 0; i < sub->items.size(); ++i) {
      if (row == in.y1 + sub->items[i].item.pos - 1 && col >= in.x1 && col <= in.x2) {
        ChooseSubItem(static_cast<int>(i));
        return true;
      }
    }
  }
  if (row != Inner().y1) return false;
  for (size_t i = 0; i < bar_.size(); ++i) {
    const MenuItem& item = bar_[i].item;
    // Only the cells of the text count on the bar, while in a pull-down the full inner row does.
    // With Inner().x1 at 2, pos 3 and a text 4 cells wide, columns 4 to 7 hit.
    const int x1 = Inner().x1 + item.pos - 1;
    if (col < x1 || col >= x1 + TextWidth(item.text)) continue;
    ClosePullDown();
    ChooseBarItem(static_cast<int>(i));
    return true;
  }
  return false;
}

// Clearing chosen_ makes ChosenKey answer 0 after a Quit, and clearing notifiedOnce_ has the first
// command report the highlight anew. barIndex_ is kept, so the menu starts on the bar item last
// used.
void TMenu::Process() {
  chosen_ = 0;
  notifiedOnce_ = false;
  Window::Process();
}

void TMenu::Erase() {
  ClosePullDown();
  dropMode_ = false;
  Window::Erase();
}

void TMenu::HandleCommand(uint8_t command) {
  if (!notifiedOnce_) Notify();
  PullDown* sub = OpenSub();
  switch (command) {
    case cmd::Left: MoveBar(-1); return;
    case cmd::Right: MoveBar(1); return;
    case cmd::Up:
      if (sub) MoveDown(-1);
      return;
    case cmd::Down:
      if (sub) MoveDown(1);
      else OpenPullDown();
      return;
    case cmd::Home:
      if (sub) MoveDown(-subIndex_);
      else MoveBar(-barIndex_);
      return;
    case cmd::End:
      if (sub) MoveDown(static_cast<int>(sub->items.size()) - 1 - subIndex_);
      else MoveBar(static_cast<int>(bar_.size()) - 1 - barIndex_);
      return;
    case cmd::Select: {
      if (sub) {
        if (!sub->items.empty()) Choose(sub->items[static_cast<size_t>(subIndex_)].item);
      } else if (!bar_.empty()) {
        if (bar_[static_cast<size_t>(barIndex_)].sub) OpenPullDown();
        else Choose(bar_[static_cast<size_t>(barIndex_)].item);
      }
      return;
    }
    case cmd::Quit:
      // Esc closes an open pull-down first; on the bar it ends the menu.
      if (sub && Event().code == key::Esc) {
        ClosePullDown();
        dropMode_ = false;
        DrawBar();
        Notify();
        return;
      }
      Finish(cmd::Quit);
      return;
    case cmd::MouseSelect: Click(Event().col, Event().row); return;
    case cmd::Char:
    case cmd::None: ChooseByLetter(ChosenHotLetter(command, Event().code, true)); return;
    default: Window::HandleCommand(command); return;
  }
}

}  // namespace ui
