// Catalogue test helpers: a scratch directory made fresh per test, and fakes of the screen seams.
#pragma once

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

#include <gtest/gtest.h>

#include "catalog/seams/progress.h"
#include "catalog/seams/questions.h"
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
  void Show(std::string_view text, ProgressKind kind) override {
    texts.emplace_back(text);
    kinds.push_back(kind);
  }
  void Bar(int) override {}
  void Clear() override {}
  std::vector<std::string> texts;
  std::vector<ProgressKind> kinds;
};

// Answers questions from a script (then the last answer again) and counts notices.
class FakeQuestions : public Questions {
 public:
  explicit FakeQuestions(std::vector<Answer> answers = {Answer::Yes})
      : answers_(std::move(answers)) {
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

// Answers the questions with more answers from a script (then the first answer) and keeps
// each one asked; the three-way questions as FakeQuestions does.
class ChoosingQuestions : public FakeQuestions {
 public:
  explicit ChoosingQuestions(std::vector<int> choices = {}) : choices_(std::move(choices)) {}
  int Choose(const ChoiceQuestion& question) override {
    chosen.push_back(question);
    return chosen.size() <= choices_.size() ? choices_[chosen.size() - 1] : 0;
  }
  std::vector<ChoiceQuestion> chosen;

 private:
  std::vector<int> choices_;
};

// Where trees of tens of thousands of folders are made and removed quickly: a file system
// in memory when there is one to write to (on a disk, removing each folder may wait for
// the device), else the temporary folder.
inline std::filesystem::path FastScratchBase() {
  struct statfs fs;
  if (statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

// Lowers the soft limit of open descriptors for the guard's lifetime.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &old_);
    struct rlimit lowered = old_;
    lowered.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  struct rlimit old_ {};
};

// The lowest descriptor number free now: about how many the process holds.
inline int DescriptorsInUse() {
  const int probe = dup(0);
  close(probe);
  return probe;
}

// Sets GEMELLIX_THREADS (the threads a scan lists directories with) for the guard's lifetime.
class ScopedThreads {
 public:
  explicit ScopedThreads(unsigned threads) {
    if (const char* old = std::getenv("GEMELLIX_THREADS")) {
      old_ = old;
      had_ = true;
    }
    setenv("GEMELLIX_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~ScopedThreads() {
    if (had_) {
      setenv("GEMELLIX_THREADS", old_.c_str(), 1);
    } else {
      unsetenv("GEMELLIX_THREADS");
    }
  }
  ScopedThreads(const ScopedThreads&) = delete;
  ScopedThreads& operator=(const ScopedThreads&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};
