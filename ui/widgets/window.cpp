// Windows: saving what they cover, frame, headers, shadow, scroll bar, animation, command loop.
#include "ui/widgets/window.h"

#include <algorithm>

#include "msg/status.h"
#include "platform/clock.h"
#include "ui/term/display.h"

namespace ui {

// Paints windows into one shared buffer of cells and runs their command loop. The first Draw saves
// the cells the window will cover, then fills, frames and shades it before DrawContents and the
// children paint on top; Erase goes back in the opposite order and restores the saved cells.
// Windows that overlap therefore have to be erased in the reverse order of their drawing. Process
// reads commands and passes them to HandleCommand until Finish sets done_, and Feed does the same
// for a single command from outside.
ScreenBuffer& Canvas() {
  if (Display* display = TheDisplay()) return display->Buffer();
  static ScreenBuffer scratch(80, 25);
  return scratch;
}

void FlushScreen() {
  if (Display* display = TheDisplay()) display->Flush();
}

int ScreenWidth() { return Canvas().Width(); }
int ScreenHeight() { return Canvas().Height(); }

int TextWidth(std::string_view text) { return TextCells(text); }

std::string TextPrefix(std::string_view text, int cells) {
  return std::string(text.substr(0, PrefixBytes(text, cells)));
}

std::string TextSuffix(std::string_view text, int cells) {
  return std::string(text.substr(SuffixStart(text, cells)));
}

Window::Window(const Rect& inner, const ColorSet& colors) : inner_(inner), colors_(colors) {}

Window::~Window() {
  // Children go first: they lie over the parent.
  children_.clear();
  // Left to the member destructors, the children would go after this line and put the parent's
  // cells back on the restored screen.
  if (shown_ && saved_) Canvas().Restore(*saved_);
}

Rect Window::Outer() const {
  if (!frame_) return inner_;
  return Rect{inner_.x1 - 1, inner_.y1 - 1, inner_.x2 + 1, inner_.y2 + 1};
}

// A framed window with a shadow and an inner area of columns 10 to 40 and rows 5 to 12 saves
// columns 9 to 43 and rows 4 to 14. Frame and shadow belong before the first Draw, since cells
// they add later are not in the saved area.
Rect Window::SavedRect() const {
  Rect r = Outer();
  if (shadow_) {
    r.x2 += 2;
    r.y2 += 1;
  }
  r.x1 = std::max(r.x1, 1);
  r.y1 = std::max(r.y1, 1);
  r.x2 = std::min(r.x2, Canvas().Width());
  r.y2 = std::min(r.y2, Canvas().Height());
  return r;
}

void Window::MoveTo(const Rect& inner) {
  const bool wasShown = shown_;
  // The old place is restored first, so that Draw does not save parts of this window as
  // background. Children are erased and drawn along with it but keep their own screen coordinates.
  if (wasShown) Erase();
  inner_ = inner;
  if (wasShown) Draw();
}

int Window::AddHeader(std::string text, HeaderPos pos) {
  headers_.push_back({std::move(text), pos});
  return static_cast<int>(headers_.size()) - 1;
}

void Window::ChangeHeader(int index, std::string text) {
  if (index >= 0 && index < static_cast<int>(headers_.size()))
    headers_[index].text = std::move(text);
}

void Window::SetScrollBar(uint8_t barChar, uint8_t sliderChar) {
  scrollChars_ = std::make_pair(barChar, sliderChar);
}

void Window::SetScrollValue(int value, int max) {
  // The maximum is raised to 1 first, because std::clamp needs its lower bound not above its upper
  // one.
  scrollMax_ = std::max(1, max);
  scrollValue_ = std::clamp(value, 1, scrollMax_);
}

void Window::SetProcessor(std::unique_ptr<CommandProcessor> processor) {
  processor_ = std::move(processor);
}

Window* Window::AddChild(std::unique_ptr<Window> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

void Window::Animate() {
  // Grows a blank framed box from the centre of the final one.
  const Rect outer = Outer();
  // About one stage for every two cells of the longer side, at most 8: a box of 40 x 10 gets 8,
  // one of 5 x 3 gets 3.
  const int stages = std::clamp((std::max(outer.Width(), outer.Height()) + 1) / 2, 1, 8);
  const int cx = (outer.x1 + outer.x2) / 2;
  const int cy = (outer.y1 + outer.y2) / 2;
  ScreenBuffer& canvas = Canvas();
  // Stops one stage short, as Draw paints the full size. Each box covers the one before and stays
  // inside the final one, so nothing has to be erased between stages.
  for (int k = 1; k < stages; ++k) {
    const int hw = (outer.Width() / 2) * k / stages;
    const int hh = (outer.Height() / 2) * k / stages;
    const Rect r{cx - hw, cy - hh, cx + hw, cy + hh};
    canvas.Fill(r, U' ', Attr(Role::Text));
    if (frame_ && r.Width() >= 2 && r.Height() >= 2) {
      for (int x = r.x1 + 1; x < r.x2; ++x) {
        canvas.PutCp437(x, r.y1, frame_->top, Attr(Role::Frame));
        canvas.PutCp437(x, r.y2, frame_->bottom, Attr(Role::Frame));
      }
      for (int y = r.y1 + 1; y < r.y2; ++y) {
        canvas.PutCp437(r.x1, y, frame_->left, Attr(Role::Frame));
        canvas.PutCp437(r.x2, y, frame_->right, Attr(Role::Frame));
      }
      canvas.PutCp437(r.x1, r.y1, frame_->topLeft, Attr(Role::Frame));
      canvas.PutCp437(r.x1, r.y2, frame_->bottomLeft, Attr(Role::Frame));
      canvas.PutCp437(r.x2, r.y1, frame_->topRight, Attr(Role::Frame));
      canvas.PutCp437(r.x2, r.y2, frame_->bottomRight, Attr(Role::Frame));
    }
    FlushScreen();
    platform::SleepMs(stageDelay_);
  }
}

void Window::DrawFrame() {
  if (!frame_) return;
  ScreenBuffer& canvas = Canvas();
  const Rect o = Outer();
  const uint8_t fa = Attr(Role::Frame);
  for (int x = o.x1 + 1; x < o.x2; ++x) {
    canvas.PutCp437(x, o.y1, frame_->top, fa);
    canvas.PutCp437(x, o.y2, frame_->bottom, fa);
  }
  for (int y = o.y1 + 1; y < o.y2; ++y) {
    canvas.PutCp437(o.x1, y, frame_->left, fa);
    canvas.PutCp437(o.x2, y, frame_->right, fa);
  }
  canvas.PutCp437(o.x1, o.y1, frame_->topLeft, fa);
  canvas.PutCp437(o.x1, o.y2, frame_->bottomLeft, fa);
  canvas.PutCp437(o.x2, o.y1, frame_->topRight, fa);
  canvas.PutCp437(o.x2, o.y2, frame_->bottomRight, fa);

  const int room = o.Width() - 2;
  const uint8_t ha = Attr(Role::Header);
  for (const Header& h : headers_) {
    const std::string text = TextPrefix(h.text, room);
    const int len = TextWidth(text);
    if (len == 0) continue;
    const bool top = h.pos == HeaderPos::TopLeft || h.pos == HeaderPos::TopCenter ||
                     h.pos == HeaderPos::TopRight;
    // The corners stay free. In a frame from column 1 to 20, a header of 6 cells starts at 2 on
    // the left, at 8 in the centre and at 14 on the right.
    int col = o.x1 + 1;
    if (h.pos == HeaderPos::TopCenter || h.pos == HeaderPos::BottomCenter)
      col = o.x1 + (o.Width() - len) / 2;
    else if (h.pos == HeaderPos::TopRight || h.pos == HeaderPos::BottomRight) col = o.x2 - len;
    canvas.WriteText(col, top ? o.y1 : o.y2, text, ha);
  }
}

void Window::DrawScrollBar() {
  if (!scrollChars_ || !frame_) return;
  ScreenBuffer& canvas = Canvas();
  const int col = inner_.x2 + 1;
  const int rows = inner_.Height();
  for (int y = inner_.y1; y <= inner_.y2; ++y)
    canvas.PutCp437(col, y, scrollChars_->first, Attr(Role::ScrollBar));
  // Value 1 gives the top row and scrollMax_ the bottom one: 50 of 100 over 10 rows gives 49 * 9 /
  // 99 = 4, the fifth row. A maximum of 1 would divide by zero.
  const int offset = scrollMax_ <= 1 ? 0 : (scrollValue_ - 1) * (rows - 1) / (scrollMax_ - 1);
  canvas.PutCp437(col, inner_.y1 + offset, scrollChars_->second, Attr(Role::Slider));
}

void Window::Draw() {
  ScreenBuffer& canvas = Canvas();
  if (!shown_) {
    // Saved only while hidden; a redraw would otherwise save the window's own cells and Erase
    // would bring them back.
    saved_ = canvas.Save(SavedRect());
    if (stageDelay_ > 0) Animate();
  }
  canvas.Fill(inner_, U' ', Attr(Role::Text));
  DrawFrame();
  DrawScrollBar();
  if (shadow_) {
    // The shadow darkens what lies two columns right of and one row below the window.
    const Rect o = Outer();
    const uint8_t sa = Attr(Role::Shadow);
    for (int y = o.y1 + 1; y <= o.y2 + 1; ++y)
      for (int x = o.x2 + 1; x <= o.x2 + 2; ++x) canvas.SetAttr(x, y, sa);
    for (int x = o.x1 + 2; x <= o.x2; ++x) canvas.SetAttr(x, o.y2 + 1, sa);
  }
  shown_ = true;
  DrawContents();
  for (auto& child : children_) child->Draw();
}

void Window::Erase() {
  if (!shown_) return;
  // Last drawn, first erased: where children overlap, the later one's saved cells hold part of the
  // earlier one.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->Erase();
  if (saved_) Canvas().Restore(*saved_);
  saved_.reset();
  shown_ = false;
}

void Window::Process() {
  if (!processor_) {
    lastError_ = 8108;  // no command processor is available
    LastStatus = lastError_;
    lastCommand_ = cmd::Error;
    return;
  }
  if (!shown_) Draw();
  // Cleared on entry so that the same window can be processed again. The window stays on the
  // screen when the loop ends.
  done_ = false;
  while (!done_) {
    const uint8_t command = processor_->GetCommand();
    // Stored before the command is handled, because handlers read the click position through
    // Event().
    event_ = processor_->LastEvent();
    HandleCommand(command);
  }
}

bool Window::Feed(uint8_t command, const KeyEvent& event) {
  done_ = false;
  event_ = event;
  HandleCommand(command);
  return done_;
}

void Window::HandleCommand(uint8_t command) {
  switch (command) {
    case cmd::Select:
    case cmd::Quit:
    case cmd::Error: Finish(command); break;
    case cmd::Help:
      if (processor_) processor_->Help(HelpTopic());
      break;
    default:
      // Commands below FirstUser that nobody handled are dropped and the loop goes on.
      if (command >= cmd::FirstUser) Finish(command);
      break;
  }
}

void Window::Finish(uint8_t command) {
  lastCommand_ = command;
  done_ = true;
}

void Window::WriteInner(int col, int row, std::string_view text, uint8_t attr) {
  // Cells from `col` to the right edge, both included: an inner width of 20 and column 18 leave
  // room for 3.
  const int room = inner_.Width() - col + 1;
  if (row < 1 || row > inner_.Height() || room <= 0) return;
  Canvas().WriteText(inner_.x1 + col - 1, inner_.y1 + row - 1, TextPrefix(text, room), attr);
}

void Window::FillInner(uint8_t attr) { Canvas().Fill(inner_, U' ', attr); }

}  // namespace ui
