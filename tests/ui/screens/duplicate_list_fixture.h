// Shared set-up for the duplicate list's tests: a list of groups of scratch files on the
// memory screen, the keys sent to it, the screens seen while it read them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/group/grouping.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/sign/gif_fixture.h"
#include "catalog/sign/record_fixture.h"
#include "catalog/sign/signature.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/status.h"
#include "ui/screens/duplicate_list.h"
#include "ui/snooping_backend.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/widgets/idle.h"

namespace ui::testing {

inline constexpr uint16_t kLetterN = 0x316E;  // the No button's hot letter
inline constexpr uint16_t kLetterY = 0x1579;
inline constexpr uint16_t kLetterA = 0x1E61;  // All in the picture question
inline constexpr uint16_t kLetterO = 0x186F;  // None

class DuplicateListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }

  void SetUp() override {
    auto backend = std::make_unique<SnoopingBackend>();
    term_ = backend.get();
    InstallDisplay(std::move(backend));
    LastStatus = 0;
    SetDefaults(Settings);
    TKeyBar::ForgetShiftState();
  }
  void TearDown() override {
    list_.reset();
    IdleProc = [] {};
    RemoveDisplay();
  }

  // Groups of files written with the given contents; one separator between groups.
  void Groups(const std::vector<std::vector<std::string>>& groups) {
    int file = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (g > 0) catalogue_.Append(FNodeT::MakeSeparator());
      for (const std::string& contents : groups[g]) {
        const std::string name = "g" + std::to_string(g) + "/f" + std::to_string(++file) + ".dat";
        catalogue_.Append(ScannedRecord(dir_.Write(name, contents)));
      }
    }
  }
  void Open(int method = kMethodSignature) {
    auto bar = TKeyBar::Create(PickKeyTable(), 25);
    ASSERT_NE(bar, nullptr);
    BindDuplicateListKeys(*bar);
    list_ = std::make_unique<TDuplicateList>(catalogue_, std::move(bar), method);
    list_->Draw();
  }
  // Sends keys, then leaves the list (Esc, and Enter for Yes).
  void Run(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) term_->PushKey(k);
    term_->PushKeys({key::Esc, key::Enter});
    list_->Process();
  }
  bool AnyScreenShows(const std::string& text) const { return !ScreenWith(text).empty(); }
  // The first screen seen while a key was read that shows the text; empty when none did.
  std::string ScreenWith(const std::string& text) const {
    for (const std::string& s : term_->screens)
      if (s.find(text) != std::string::npos) return s;
    return {};
  }
  // How many screens seen while a key was read show the text.
  int ScreensWith(const std::string& text) const {
    return static_cast<int>(
        std::count_if(term_->screens.begin(), term_->screens.end(),
                      [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  // One group of icons that share their colours: a, its byte-identical copy, b and c.
  void Icons() {
    for (const auto& [name, shade] : {std::pair{"icons/a.gif", '\x01'},
                                      {"copy/a.gif", '\x01'},
                                      {"icons/b.gif", '\x02'},
                                      {"icons/c.gif", '\x03'}})
      catalogue_.Append(ScannedRecord(dir_.Write(name, IconGif(shade))));
  }
  std::string Name(int n) const { return catalogue_.GetNthName(n); }
  bool OnDisk(const std::string& path) const { return std::filesystem::exists(path); }
  std::string RowOf(int row) const { return TheDisplay()->Buffer().RowText(row); }

  ScratchDir dir_;
  FSortListT catalogue_;
  std::unique_ptr<TDuplicateList> list_;
  SnoopingBackend* term_ = nullptr;
};

}  // namespace ui::testing
