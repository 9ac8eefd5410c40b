// Questions and notices the engine asks the user through, implemented by the screens.
#pragma once

#include <string_view>

// The answer of a three-way question, numbered as the question box numbers its buttons.
enum class Answer : int { Yes = 1, No = 2, Cancel = 3 };

class Questions {
 public:
  virtual ~Questions() = default;
  // The three-way question box (Yes, No, Cancel). `defaultYes` chooses the default button;
  // with `timeoutSeconds` > 0 the box answers the default by itself after that long.
  virtual Answer Ask(std::string_view title, std::string_view text, bool defaultYes,
                     int helpTopic, int timeoutSeconds) = 0;
  // A notice with one button; returns when the user closes it.
  virtual void Notice(std::string_view title, std::string_view text) = 0;
};

// The installed questions, or nullptr.
Questions* CurrentQuestions();
void SetQuestions(Questions* questions);

// Asks through the installed questions; without any (the printing mode, tests that do not
// install one) the default answer comes at once.
Answer AskQuestion(std::string_view title, std::string_view text, bool defaultYes,
                   int helpTopic, int timeoutSeconds);
// Shows a notice through the installed questions; nothing without any.
void ShowNotice(std::string_view title, std::string_view text);
