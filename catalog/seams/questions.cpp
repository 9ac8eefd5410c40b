// The questions seam: the installed implementation, or the default answer at once.
#include "catalog/seams/questions.h"

namespace {
Questions* installedQuestions = nullptr;
}  // namespace

Questions* CurrentQuestions() { return installedQuestions; }
void SetQuestions(Questions* questions) { installedQuestions = questions; }

Answer AskQuestion(std::string_view title, std::string_view text, bool defaultYes,
                   int helpTopic, int timeoutSeconds) {
  if (installedQuestions == nullptr) return defaultYes ? Answer::Yes : Answer::No;
  return installedQuestions->Ask(title, text, defaultYes, helpTopic, timeoutSeconds);
}

void ShowNotice(std::string_view title, std::string_view text) {
  if (installedQuestions != nullptr) installedQuestions->Notice(title, text);
}
