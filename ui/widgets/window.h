// The framework's window: frame, headers, shadow, scroll bar, children and command loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/term/screen.h"
#include "ui/widgets/colors.h"
#include "ui/widgets/command_processor.h"

namespace ui {

// The 8 frame characters (code page 437 codes) in the order top-left, bottom-left,
// top-right, bottom-right, top, bottom, left, right.
struct Frame {
  uint8_t topLeft, bottomLeft, topRight, bottomRight, top, bottom, left, right;
};
inline constexpr Frame kSingleFrame{218, 192, 191, 217, 196, 196, 179, 179};
inline constexpr Frame kDoubleFrame{201, 200, 187, 188, 205, 205, 186, 186};

enum class HeaderPos { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

// The screen every window draws on: the display's buffer, or a scratch buffer of 80 x 25
// when no display is installed (so a window built without a screen draws harmlessly).
ScreenBuffer& Canvas();
// Shows what was drawn (nothing without a display).
void FlushScreen();
int ScreenWidth();
int ScreenHeight();

class Window {
 public:
  // `inner` is the area inside the frame, 1-based screen coordinates.
  Window(const Rect& inner, const ColorSet& colors);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const Rect& Inner() const { return inner_; }
  // The area with the frame (equal to Inner without one).
  Rect Outer() const;
  // Moves and resizes; a shown window is erased and drawn again at its new place.
  void MoveTo(const Rect& inner);

  void SetFrame(const Frame& frame) { frame_ = frame; }
  void ClearFrame() { frame_.reset(); }
  bool Framed() const { return frame_.has_value(); }
  const std::optional<Frame>& FrameChars() const { return frame_; }
  // Answers the header's index for ChangeHeader.
  int AddHeader(std::string text, HeaderPos pos);
  void ChangeHeader(int index, std::string text);
  void SetShadow(bool on) { shadow_ = on; }
  // The opening animation grows the window from its centre in stages this many ms apart;
  // 0 opens it at once.
  void SetStageDelay(int ms) { stageDelay_ = ms; }
  // A vertical scroll bar on the right frame column; value 1..max places the slider.
  void SetScrollBar(uint8_t barChar, uint8_t sliderChar);
  void SetScrollValue(int value, int max);

  const ColorSet& Colors() const { return colors_; }
  void SetColors(const ColorSet& colors) { colors_ = colors; }
  uint8_t Attr(Role role) const { return PickAttr(colors_[role]); }

  void SetProcessor(std::unique_ptr<CommandProcessor> processor);
  CommandProcessor* Processor() const { return processor_.get(); }

  // A child is drawn after its parent and erased before it; the parent owns it.
  Window* AddChild(std::unique_ptr<Window> child);

  // Draws the window (saving what it covers the first time) and its children.
  virtual void Draw();
  // Takes the window off the screen, putting back what it covered.
  virtual void Erase();
  bool IsShown() const { return shown_; }

  // Runs the command loop until a command ends it; see LastCommand.
  virtual void Process();
  uint8_t LastCommand() const { return lastCommand_; }
  // 0 when the window has no error.
  int32_t LastError() const { return lastError_; }
  void SetLastError(int32_t code) { lastError_ = code; }

  // Hands one command to the window as if its own loop had read it (a window embedded in
  // a dialog); true when the command ends its processing.
  bool Feed(uint8_t command, const KeyEvent& event);
  // The key or click that gave the command being handled.
  const KeyEvent& Event() const { return event_; }

  // The help topic F1 asks for; windows with items answer the current item's.
  virtual int32_t HelpTopic() const { return helpTopic_; }
  void SetHelpTopic(int32_t topic) { helpTopic_ = topic; }

 protected:
  // Draws what lies inside the frame.
  virtual void DrawContents() {}
  // Acts on one command. The base ends the loop on select, quit, error and the
  // program's commands, and shows help for the help command.
  virtual void HandleCommand(uint8_t command);
  // Ends the loop with this command as the last command.
  void Finish(uint8_t command);
  bool Finished() const { return done_; }

  // Text relative to the inner area (1-based), clipped at its right edge.
  void WriteInner(int col, int row, std::string_view text, uint8_t attr);
  void FillInner(uint8_t attr);
  void DrawFrame();
  void DrawScrollBar();

 private:
  struct Header {
    std::string text;
    HeaderPos pos;
  };
  Rect SavedRect() const;
  void Animate();

  Rect inner_;
  ColorSet colors_;
  std::optional<Frame> frame_;
  std::vector<Header> headers_;
  bool shadow_ = false;
  int stageDelay_ = 0;
  std::optional<std::pair<uint8_t, uint8_t>> scrollChars_;
  int scrollValue_ = 1;
  int scrollMax_ = 1;
  std::unique_ptr<CommandProcessor> processor_;
  std::vector<std::unique_ptr<Window>> children_;
  std::optional<SavedArea> saved_;
  bool shown_ = false;
  bool done_ = false;
  KeyEvent event_;
  uint8_t lastCommand_ = cmd::None;
  int32_t lastError_ = 0;
  int32_t helpTopic_ = 0;
};

// Number of cells a UTF-8 text takes on the screen (two for a wide character, none for
// a combining mark).
int TextWidth(std::string_view text);
// The longest start of a UTF-8 text that fits in `cells`, never half a wide character.
std::string TextPrefix(std::string_view text, int cells);
// The longest end of a UTF-8 text that fits in `cells`.
std::string TextSuffix(std::string_view text, int cells);

}  // namespace ui
