// The questions seam: the installed implementation, or the default answer at once.
#include "catalog/seams/questions.h"

#include "platform/clock.h"

namespace {
Questions* installedQuestions = nullptr;
// Grows for the life of the program and is not reset here, so the time for one piece of work is
// the difference between two readings.
int64_t questionsMs = 0;

// Adds the time from its making to its end to the time spent in questions.
class QuestionTimer {
 public:
  QuestionTimer() : start_(platform::MonotonicMs()) {}
  ~QuestionTimer() { questionsMs += platform::MonotonicMs() - start_; }
  // A copy would add the same span to the total a second time when it ended.
  QuestionTimer(const QuestionTimer&) = delete;
  QuestionTimer& operator=(const QuestionTimer&) = delete;

 private:
  int64_t start_;
};

}  // namespace

int Questions::Choose(const ChoiceQuestion& question) {
  const int last = static_cast<int>(question.answers.size()) - 1;
  // Passing true makes Yes the default, so a timeout picks the first answer.
  switch (Ask(question.title, question.threeWayText, true, question.helpTopic,
              question.timeoutSeconds)) {
    case Answer::Yes: return 0;
    // With a single answer, No also gives 0, which keeps the index in range.
    case Answer::No: return last >= 1 ? 1 : 0;
    case Answer::Cancel: break;
  }
  // Cancel takes the last answer: of four, index 3. An empty list gives 0, not -1.
  return last < 0 ? 0 : last;
}

Questions* CurrentQuestions() { return installedQuestions; }
void SetQuestions(Questions* questions) { installedQuestions = questions; }

Answer AskQuestion(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
                   int timeoutSeconds) {
  if (installedQuestions == nullptr) return defaultYes ? Answer::Yes : Answer::No;
  // Starts after the null check, so default answers add no time.
  QuestionTimer timer;
  return installedQuestions->Ask(title, text, defaultYes, helpTopic, timeoutSeconds);
}

void ShowNotice(std::string_view title, std::string_view text) {
  if (installedQuestions == nullptr) return;
  QuestionTimer timer;
  installedQuestions->Notice(title, text);
}

int ChooseAnswer(const ChoiceQuestion& question) {
  if (installedQuestions == nullptr) return 0;
  QuestionTimer timer;
  return installedQuestions->Choose(question);
}

int64_t TimeInQuestionsMs() { return questionsMs; }
