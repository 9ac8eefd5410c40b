// Fakes of the engine's seams: a progress line and questions that record what they were told.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"

// Records what the engine showed on the progress line, its bars and its clears.
class RecordingProgress : public ProgressLine {
 public:
  RecordingProgress() { SetProgressLine(this); }
  ~RecordingProgress() override { SetProgressLine(nullptr); }
  int Width() const override { return 80; }
  void Show(std::string_view text, ProgressKind kind) override { shown.emplace_back(text, kind); }
  void Bar(int filled) override { bars.push_back(filled); }
  void Clear() override { ++clears; }

  std::vector<std::pair<std::string, ProgressKind>> shown;
  std::vector<int> bars;
  int clears = 0;
};

// Answers questions from a script (the default when it runs out) and notes what was asked.
class ScriptedQuestions : public Questions {
 public:
  struct Asked {
    std::string title;
    std::string text;
    bool defaultYes;
    int helpTopic;
    int timeoutSeconds;
  };
  explicit ScriptedQuestions(std::deque<Answer> answers = {}) : answers_(std::move(answers)) {
    SetQuestions(this);
  }
  ~ScriptedQuestions() override { SetQuestions(nullptr); }
  Answer Ask(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
             int timeoutSeconds) override {
    asked.push_back({std::string(title), std::string(text), defaultYes, helpTopic, timeoutSeconds});
    if (answers_.empty()) return defaultYes ? Answer::Yes : Answer::No;
    const Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void Notice(std::string_view title, std::string_view text) override {
    notices.emplace_back(title, text);
  }

  std::vector<Asked> asked;
  std::vector<std::pair<std::string, std::string>> notices;

 private:
  std::deque<Answer> answers_;
};
