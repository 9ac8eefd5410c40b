// Questions and notices the engine asks the user through, implemented by the screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The answer of a three-way question, numbered as the question box numbers its buttons.
enum class Answer : int { Yes = 1, No = 2, Cancel = 3 };

// A question with more answers than a three-way box holds, each answer a button.
struct ChoiceQuestion {
  std::string title;
  std::string lead;                  // the line above the path
  std::string path;                  // a file's path, shown whole or shortened in its middle to fit
  std::string closing;               // the line under the path, on what the answers do
  std::vector<std::string> answers;  // the buttons' labels; the first is the default
  // The text of the three-way question asked where no choice box is offered: its Yes is the
  // first answer, its No the second and its Cancel the last.
  std::string threeWayText;
  int helpTopic = 0;
  int timeoutSeconds = 0;  // > 0: the first answer comes by itself after that long
};

class Questions {
 public:
  virtual ~Questions() = default;
  // The three-way question box (Yes, No, Cancel). `defaultYes` chooses the default button;
  // with `timeoutSeconds` > 0 the box answers the default by itself after that long.
  virtual Answer Ask(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
                     int timeoutSeconds) = 0;
  // A notice with one button; returns when the user closes it.
  virtual void Notice(std::string_view title, std::string_view text) = 0;
  // The index of the answer chosen (0-based). Without a box of its own the question is
  // asked as the three-way question of `threeWayText`.
  virtual int Choose(const ChoiceQuestion& question);
};

// The installed questions, or nullptr.
Questions* CurrentQuestions();
void SetQuestions(Questions* questions);

// Asks through the installed questions; without any (the printing mode, tests that do not
// install one) the default answer comes at once.
Answer AskQuestion(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
                   int timeoutSeconds);
// Shows a notice through the installed questions; nothing without any.
void ShowNotice(std::string_view title, std::string_view text);
// Asks through the installed questions; without any the first answer comes at once.
int ChooseAnswer(const ChoiceQuestion& question);

// Milliseconds spent so far in the questions and notices asked through these functions
// (the time the user took to answer), for leaving it out of timed work.
int64_t TimeInQuestionsMs();
