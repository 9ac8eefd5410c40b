// Catalogue test helpers: a scratch directory made fresh per test, and fakes of the screen seams.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ScratchDir {
 public:
  // A folder in the system's temporary folder, or in `base`.
  explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string tmpl = (base / "gemellix-cat-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) root_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory itself, without a trailing separator.
  const std::string& Root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file (making its directories) and answers its full path.
  std::string Write(std::string_view relative, std::string_view contents) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return path;
  }
  std::string MakeDir(std::string_view relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::string root_;
};

#include <cstdint>
#include <vector>

#include "catalog/progress.h"
#include "catalog/questions.h"
#include "msg/busy.h"

// A busy window that counts its ticks and answers "stop" from a chosen tick on (0: never).
class FakeTicker : public BusyTicker {
 public:
  explicit FakeTicker(int stopAt = 0) : stopAt_(stopAt) {}
  bool Tick() override {
    ++ticks;
    return stopAt_ != 0 && ticks == stopAt_;
  }
  void SetTitle(std::string_view) override {}
  int ticks = 0;

 private:
  int stopAt_;
};

// Installs a ticker as the run's busy window for the guard's lifetime.
class ScopedBusyWindow {
 public:
  explicit ScopedBusyWindow(BusyTicker& ticker) { BusyWindow = &ticker; }
  ~ScopedBusyWindow() { BusyWindow = nullptr; }
  ScopedBusyWindow(const ScopedBusyWindow&) = delete;
  ScopedBusyWindow& operator=(const ScopedBusyWindow&) = delete;
};

// Records what the engine wrote on the progress line.
class FakeProgressLine : public ProgressLine {
 public:
  FakeProgressLine() { SetProgressLine(this); }
  ~FakeProgressLine() override { SetProgressLine(nullptr); }
  int Width() const override { return 80; }
  void Show(std::string_view text, uint8_t attr) override {
    texts.emplace_back(text);
    attrs.push_back(attr);
  }
  void Bar(int) override {}
  void Clear() override {}
  std::vector<std::string> texts;
  std::vector<uint8_t> attrs;
};

// Answers questions from a script (then the last answer again) and counts notices.
class FakeQuestions : public Questions {
 public:
  explicit FakeQuestions(std::vector<Answer> answers = {Answer::Yes}) : answers_(std::move(answers)) {
    SetQuestions(this);
  }
  ~FakeQuestions() override { SetQuestions(nullptr); }
  Answer Ask(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
             int timeoutSeconds) override {
    asked.push_back({std::string(title), std::string(text), defaultYes, helpTopic, timeoutSeconds});
    const size_t i = std::min(asked.size() - 1, answers_.size() - 1);
    return answers_[i];
  }
  void Notice(std::string_view title, std::string_view text) override {
    notices.push_back(std::string(title) + "|" + std::string(text));
  }
  struct Asked {
    std::string title, text;
    bool defaultYes;
    int helpTopic, timeoutSeconds;
  };
  std::vector<Asked> asked;
  std::vector<std::string> notices;

 private:
  std::vector<Answer> answers_;
};
