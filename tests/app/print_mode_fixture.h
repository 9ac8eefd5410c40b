// Shared set-up for the printing mode's tests: no screen, a scratch tree to search, the
// default settings, standard output caught.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/switches.h"
#include "config/settings.h"
#include "msg/screen_port.h"

namespace app::testing {

namespace fs = std::filesystem;

class PrintModeTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    SetScreenPort(nullptr);  // the printing mode has no screen at all
    SetDefaults(Settings);
    Settings.SearchDir1.Assign(tree_);
    Settings.CatalogueFile.Assign(scratch_.Path() + "GEMELLIX.STM");
    fs::create_directories(tree_);
    oldCout_ = std::cout.rdbuf(cout_.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(oldCout_);
    SetCommandLine(std::vector<std::string>{});
    SetDefaults(Settings);
    CatalogueTest::TearDown();
  }
  void Write(const std::string& relative, const std::string& contents) {
    const fs::path path = fs::path(tree_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  const std::string tree_ = scratch_.Path() + "tree";
  std::ostringstream cout_;
  std::ostringstream err_;
  std::streambuf* oldCout_ = nullptr;
};

}  // namespace app::testing
