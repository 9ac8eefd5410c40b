// Shared set-up for the message catalogue's tests: a scratch folder with the source and
// compiled file names, its own error log, compiling and opening a source there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg/busy.h"
#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "msg_test_support.h"

class MsgFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    ErrLogName = dir_.File("TEST.ERR");
  }
  void TearDown() override {
    ErrLogName.clear();
    MakeBusyWindow = [](std::string_view, int) -> std::unique_ptr<BusyTicker> { return nullptr; };
  }

  // Writes a source file and compiles it beside itself.
  std::unique_ptr<TMsgFile> CompileSource(const std::string& source,
                                          std::optional<uint16_t> key = std::nullopt) {
    WriteText(msg_, source);
    return TMsgFile::Compile(msx_, msg_, kMsgSignature, key);
  }
  std::unique_ptr<TMsgFile> CompileAndOpen(const std::string& source, uint16_t cacheLimit = 100) {
    if (!CompileSource(source)) return nullptr;
    return TMsgFile::Open(msg_, cacheLimit, kMsgSignature);
  }

  // The folder's files but the error log, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().filename() != "TEST.ERR") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  std::string msg_ = dir_.File("ENGLISH.MSG");
  std::string msx_ = dir_.File("ENGLISH.MSX");
};
