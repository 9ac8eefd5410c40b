// The help file reader, the help viewer window, and the help hook around them.
#include "ui/widgets/help_window.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "msg/error_log.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/file.h"
#include "ui/widgets/key_wait.h"

namespace ui {

// Reads a help file into numbered topics and shows one topic at a time in a scrolling window.
// StartHelp stores the file name and message numbers and builds the first window; ShowHelp selects
// a topic, runs the window's loop and then destroys the window, so the next call loads the file
// again from the stored settings. Loading failures travel through LastStatus, which the reporting
// code turns into text. Within the window, first_ is the 1-based topic line shown under the fixed
// title row, and the drawing, the indicator and the scroll limits all derive from it.
std::string HelpFileName;
std::unique_ptr<THelpWindow> HelpWindow;

namespace {

constexpr int32_t kNoHelpForTopic = 18221;  // etNonFatal + no help for specified topic
constexpr int32_t kBadHelpFile = 8220;      // invalid help file format
constexpr uint8_t kScrollBarChar = 176;
constexpr uint8_t kSliderChar = 178;

// The message numbers StartHelp was given, kept for rebuilding the window.
std::array<int32_t, 6> helpMessages = {-1, -1, -1, -1, -1, -1};

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// ".topic N Title": the number and the title, or none for any other line.
std::optional<std::pair<int32_t, std::string>> TopicLine(std::string_view line) {
  constexpr std::string_view kTag = ".topic";
  if (line.substr(0, kTag.size()) != kTag) return std::nullopt;
  line.remove_prefix(kTag.size());
  // A blank must follow the tag, so ".topics" is ordinary text. ".topic 12 Printing" gives 12 and
  // "Printing".
  if (line.empty() || (line.front() != ' ' && line.front() != '\t')) return std::nullopt;
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  int32_t number = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), number);
  // Without a number that fits 32 bits the line is no topic line, and Parse keeps it as text of
  // the topic before it.
  if (ec != std::errc()) return std::nullopt;
  line.remove_prefix(static_cast<size_t>(end - line.data()));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return std::make_pair(number, std::string(line));
}

}  // namespace

std::optional<THelpFile> THelpFile::Parse(const std::string& text) {
  THelpFile file;
  Topic* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack a newline; pos then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line = TrimLineEnd(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (auto topic = TopicLine(line)) {
      // A number that occurs twice keeps only its later topic, because the assignment below
      // replaces title and lines.
      current = &file.topics_[topic->first];
      *current = Topic{topic->second, {}};
    } else if (current != nullptr) {
      current->lines.emplace_back(line);
    }
    // Lines before the first topic are comments (or blank) and are skipped.
  }
  // Trailing blank lines of a topic are layout of the file, not text to scroll through.
  for (auto& [number, topic] : file.topics_)
    while (!topic.lines.empty() && topic.lines.back().empty()) topic.lines.pop_back();
  // A file without a single topic line, even an empty one, counts as badly formatted.
  if (file.topics_.empty()) {
    LastStatus = kBadHelpFile;
    return std::nullopt;
  }
  return file;
}

std::optional<THelpFile> THelpFile::Load(const std::string& path) {
  platform::File in;
  // A FIFO or device in the help file's place is a help file that cannot be opened.
  if (!in.Open(path, platform::OpenMode::OwnRead)) {
    LastStatus = in.Status();
    return std::nullopt;
  }
  std::string text;
  char chunk[8192];
  for (;;) {
    // A negative count is a read error and discards what was read so far; 0 is the end of the
    // file.
    const int64_t got = in.Read(chunk, sizeof chunk);
    if (got < 0) {
      LastStatus = in.Status();
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return Parse(text);
}

// The pointer refers into topics_, so it must not outlive this THelpFile.
const THelpFile::Topic* THelpFile::Find(int32_t number) const {
  auto it = topics_.find(number);
  return it == topics_.end() ? nullptr : &it->second;
}

// The window takes the file over because current_ points into file_ while a topic is shown.
THelpWindow::THelpWindow(const Rect& inner, THelpFile file)
    : Window(inner, HelpColors()), file_(std::move(file)) {}

std::unique_ptr<THelpWindow> THelpWindow::Create(const std::string& fileName, const Texts& texts) {
  // The file is loaded before any window is made, so a failure returns null with LastStatus
  // already set for the caller's report.
  auto file = THelpFile::Load(fileName);
  if (!file) return nullptr;
  // A 25-row screen gives rows 8 to 22; the lower bound of 8 keeps the bottom from rising above
  // the top on a very short screen.
  const Rect inner{2, 8, 78, std::max(8, ScreenHeight() - 3)};
  std::unique_ptr<THelpWindow> window(new THelpWindow(inner, std::move(*file)));
  window->SetFrame(kDoubleFrame);
  window->SetShadow(true);
  window->SetScrollBar(kScrollBarChar, kSliderChar);
  window->AddHeader(texts.title, HeaderPos::TopCenter);
  window->AddHeader("[\xE2\x99\xA6]", HeaderPos::TopLeft);  // the close spot, code 4
  window->more_ = texts.indicator1;
  window->end_ = texts.indicator2;
  window->top_ = texts.indicator3;
  // Added empty to obtain its index; Draw fills in the text, which changes with the scroll
  // position.
  window->indicatorHeader_ = window->AddHeader("", HeaderPos::TopRight);
  window->AddHeader(texts.header2, HeaderPos::BottomLeft);
  window->AddHeader(texts.version, HeaderPos::BottomCenter);
  window->AddHeader(texts.header5, HeaderPos::BottomRight);
  auto processor = std::make_unique<TKeyWaitProcessor>(HelpKeyTable());
  window->SetProcessor(std::move(processor));
  return window;
}

bool THelpWindow::SelectTopic(int32_t topic) {
  const THelpFile::Topic* found = file_.Find(topic);
  // An unknown topic leaves the current topic and scroll position as they were.
  if (found == nullptr) {
    LastStatus = kNoHelpForTopic;
    SetLastError(kNoHelpForTopic);
    return false;
  }
  topic_ = topic;
  current_ = found;
  first_ = 1;
  return true;
}

int THelpWindow::LineCount() const {
  return current_ == nullptr ? 0 : static_cast<int>(current_->lines.size());
}

std::string THelpWindow::Indicator() const {
  const int page = Inner().Height() - 1;
  const int last = std::max(1, LineCount() - page + 1);
  if (last == 1) return {};
  std::string text = first_ == 1 ? top_ : first_ >= last ? end_ : more_;
  // At the top the text also tells that more follows, joining the two as top_ + "/" + more_.
  if (first_ == 1 && !more_.empty()) text += "/" + more_;
  return text.empty() ? text : " " + text + " ";
}

void THelpWindow::Draw() {
  // The indicator depends on first_, so it is renewed before the window is drawn.
  ChangeHeader(indicatorHeader_, Indicator());
  Window::Draw();
}

void THelpWindow::DrawContents() {
  const int rows = Inner().Height();
  const uint8_t text = Attr(Role::Text);
  if (current_ != nullptr) {
    WriteInner(2, 1, current_->title, Attr(Role::Highlight));
    for (int r = 2; r <= rows; ++r) {
      // Row 1 holds the title, so row 2 shows line first_: with first_ 1 the index is 1 + 2 - 3 =
      // 0.
      const int index = first_ + r - 3;
      if (index >= 0 && index < LineCount()) WriteInner(2, r, current_->lines[index], text);
    }
  }
  SetScrollValue(first_, std::max(1, LineCount() - (rows - 1) + 1));
  DrawScrollBar();
}

void THelpWindow::ScrollTo(int first) {
  const int page = Inner().Height() - 1;  // the title row stays
  const int last = std::max(1, LineCount() - page + 1);
  first = std::clamp(first, 1, last);
  // At either end of the text the clamped value does not change, and the redraw is saved.
  if (first == first_) return;
  first_ = first;
  Draw();
}

void THelpWindow::HandleCommand(uint8_t command) {
  const int page = Inner().Height() - 1;
  switch (command) {
    case cmd::Up: ScrollTo(first_ - 1); break;
    case cmd::Down: ScrollTo(first_ + 1); break;
    case cmd::PageUp: ScrollTo(first_ - page); break;
    case cmd::PageDown: ScrollTo(first_ + page); break;
    case cmd::Home:
    case cmd::FirstItem: ScrollTo(1); break;
    case cmd::End:
    // The line count is beyond the last valid start whenever a page holds more than one line;
    // ScrollTo clamps it, for example from 30 to 17 on a page of 14.
    case cmd::LastItem: ScrollTo(LineCount()); break;
    case cmd::Select:
    case cmd::Quit:
    case cmd::Error: Finish(command); break;
    case cmd::MouseSelect: {
      // A click on the close spot leaves; one above or below the slider pages.
      const Rect outer = Outer();
      const KeyEvent& e = Event();
      // The close spot covers the three cells right of the top left corner, the width of the mark
      // in the header.
      if (e.row == outer.y1 && e.col > outer.x1 && e.col <= outer.x1 + 3) Finish(cmd::Quit);
      else if (e.col == outer.x2 && e.row > outer.y1 && e.row < outer.y2)
        ScrollTo(e.row < Inner().y1 + Inner().Height() / 2 ? first_ - page : first_ + page);
      break;
    }
    default: break;  // help inside help and typing do nothing
  }
}

std::string WithHelpExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot counts only after the last slash: "main.txt" becomes "main.HLP", while "help.d/main"
  // becomes "help.d/main.HLP".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? name.substr(0, dot) : name) + ".HLP";
}

namespace {

THelpWindow::Texts HelpTexts() {
  const auto& m = helpMessages;  // M1..M6 = 164, 165, 163, 167, 166, 168 at start-up
  THelpWindow::Texts texts;
  texts.indicator1 = GetMsg(m[0]);
  texts.indicator2 = GetMsg(m[1]);
  texts.indicator3 = GetMsg(m[2]);
  texts.header2 = GetMsg(m[3]);
  texts.title = GetMsg(m[4]);
  texts.header5 = GetMsg(m[5]);
  texts.version = " PrgVer : " + PrgRev;
  return texts;
}

bool BuildHelpWindow() {
  HelpWindow = THelpWindow::Create(HelpFileName, HelpTexts());
  if (!HelpWindow) {
    ReportError("Unable to initialize help window: ", HelpFileName + ": " + ErrorText(LastStatus),
                true);
    return false;
  }
  return true;
}

}  // namespace

bool StartHelp(const std::string& helpFile, int32_t m1, int32_t m2, int32_t m3, int32_t m4,
               int32_t m5, int32_t m6) {
  // Numbers and name are stored before building, so ShowHelp can try again even if this build
  // fails.
  helpMessages = {m1, m2, m3, m4, m5, m6};
  HelpFileName = WithHelpExtension(helpFile);
  return BuildHelpWindow();
}

void ShowHelp(int32_t topic) {
  // This is the usual case from the second call on, since each call that gets past this block
  // releases the window at its end.
  if (!HelpWindow) {
    // Rebuilt quietly; only a window that still cannot be built is reported here.
    HelpWindow = THelpWindow::Create(HelpFileName, HelpTexts());
    if (!HelpWindow) {
      ReportError("Problem starting help engine: " + HelpFileName, ErrorText(LastStatus), true);
      return;
    }
  }
  if (!HelpWindow->SelectTopic(topic)) {
    ReportError("Help topic " + std::to_string(topic) + ": " + HelpFileName,
                ErrorText(kNoHelpForTopic), false);
  } else {
    HelpWindow->Process();
    HelpWindow->Erase();
  }
  // Reached after an unknown topic as well, so the loaded file is not kept between calls.
  HelpWindow.reset();
}

// Does nothing if no window exists. The name and message numbers stay, so a later ShowHelp still
// builds a window.
void StopHelp() { HelpWindow.reset(); }

}  // namespace ui
