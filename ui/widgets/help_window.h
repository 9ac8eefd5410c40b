// Help: the help file of numbered topics, its viewer window and the help hook behind F1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

namespace ui {

// A help file: lines beginning with ';' before the first topic are comments;
// ".topic N Title" starts topic N; the lines up to the next ".topic" are its text.
class THelpFile {
 public:
  struct Topic {
    std::string title;
    std::vector<std::string> lines;
  };
  // None when the file cannot be read (LastStatus holds the reason) or holds no topic
  // (LastStatus 8220, invalid help file format).
  static std::optional<THelpFile> Load(const std::string& path);
  // Parses the text of a help file; none when it holds no topic.
  static std::optional<THelpFile> Parse(const std::string& text);

  const Topic* Find(int32_t number) const;
  size_t Count() const { return topics_.size(); }

 private:
  std::map<int32_t, Topic> topics_;
};

// The viewer: one topic in a framed window, scrolled with the arrows and page keys,
// left with Esc or Enter.
class THelpWindow : public Window {
 public:
  // The texts are the title, the two frame headers, the version header and the three
  // texts of the frame indicator (shown while more follows, on the last page, at the top).
  struct Texts {
    std::string title, header2, header5, version;
    std::string indicator1, indicator2, indicator3;
  };
  // None, with LastStatus set, when the file cannot be loaded.
  static std::unique_ptr<THelpWindow> Create(const std::string& fileName, const Texts& texts);

  // Selects a topic; false with LastStatus 18221 when the file has no such topic.
  bool SelectTopic(int32_t topic);
  int32_t Topic() const { return topic_; }
  int FirstLine() const { return first_; }
  int LineCount() const;
  // The frame indicator: the first text while more follows below, the second on the
  // last page, the third at the top; nothing when the whole topic fits.
  std::string Indicator() const;
  void Draw() override;

 protected:
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;

 private:
  THelpWindow(const Rect& inner, THelpFile file);
  void ScrollTo(int first);

  THelpFile file_;
  std::string more_, end_, top_;
  int indicatorHeader_ = -1;
  int32_t topic_ = -1;
  const THelpFile::Topic* current_ = nullptr;
  int first_ = 1;
};

// The help file's name (extension HLP) and the help window, none until built or after use.
extern std::string HelpFileName;
extern std::unique_ptr<THelpWindow> HelpWindow;

// Stores the file (its extension replaced by HLP) and the six message numbers and
// builds the help window; true when it exists. Failure is reported.
bool StartHelp(const std::string& helpFile, int32_t m1, int32_t m2, int32_t m3, int32_t m4,
               int32_t m5, int32_t m6);
// The help hook: shows a topic and takes the window down again afterwards.
void ShowHelp(int32_t topic);
void StopHelp();
// The name with its extension replaced by (or given) ".HLP".
std::string WithHelpExtension(const std::string& name);

}  // namespace ui
