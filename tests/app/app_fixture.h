// Shared set-up for start-up tests: the program's catalogue, a report catcher, a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/screen_port.h"
#include "msg/status.h"

namespace app::testing {

// A fresh folder under the temporary directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gemellix-app-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // The folder with a trailing '/'.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Catches ERROR boxes instead of showing them.
class ReportCatcher : public ScreenPort {
 public:
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view line1, std::string_view line2) override {
    reports.emplace_back(std::string(line1), std::string(line2));
  }
  int Width() const override { return 80; }
  int Height() const override { return 25; }

  std::vector<std::pair<std::string, std::string>> reports;
};

// The program's own texts, error reports caught, the error log in a scratch folder.
class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    SetScreenPort(&catcher_);
    ErrLogName = scratch_.Path() + "GEMELLIX.ERR";
    LastStatus = 0;
  }
  void TearDown() override {
    SetScreenPort(nullptr);
    ErrLogName.clear();
  }

  const std::vector<std::pair<std::string, std::string>>& Reports() const {
    return catcher_.reports;
  }

  ScratchDir scratch_;
  ReportCatcher catcher_;
};

}  // namespace app::testing
