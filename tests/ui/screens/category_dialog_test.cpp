// The file category dialog on the memory screen: adding, changing, clearing and removing extensions.
#include "ui/screens/category_dialog.h"
#include "msg/msg_numbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "msg/msg_file.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"

namespace ui {
namespace {

// What the screen waiting for a key runs (the idle procedure is a plain function).
std::function<void()> whileWaiting;

constexpr uint16_t kAltA = 0x1E00, kAltR = 0x1300, kLetterY = 0x1579, kLetterN = 0x316E;

class CategoryDialogTest : public testing::ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    ScreenTest::SetUp();
    ResetSettings();
    whileWaiting = nullptr;
    IdleProc = [] {
      if (whileWaiting) whileWaiting();
    };
  }
  void TearDown() override {
    whileWaiting = nullptr;
    ScreenTest::TearDown();
  }
  // A settings object whose text category lists TXT, log and MD.
  void ResetSettings() {
    settings_ = std::make_unique<TSettingsFile>();
    ASSERT_TRUE(settings_->EnsurePath(settings_->ExtensionListPath(kCategoryText)));
    for (const char* ext : {"TXT", "log", "MD"}) settings_->AddExtension(kCategoryText, ext);
  }

  // Types plain characters (scan codes do not matter to an edit field).
  void Type(std::string_view text) {
    for (char c : text) term_->PushKey(static_cast<uint8_t>(c));
  }
  // Runs the dialog for the text category over the keys pushed so far and a final Esc.
  bool Run(int category = kCategoryText) {
    term_->PushKey(key::Esc);
    return RunCategoryDialog(category, settings_.get());
  }
  std::vector<std::string> Extensions(int category = kCategoryText) {
    std::vector<std::string> out;
    for (int i = 1; i <= settings_->ExtensionCount(category); ++i)
      out.push_back(settings_->GetExtension(category, i));
    return out;
  }

  std::unique_ptr<TSettingsFile> settings_;
};

using Exts = std::vector<std::string>;

TEST_F(CategoryDialogTest, ShowsTheCategoryInTheHeaderAndSixCellsPerExtension) {
  ASSERT_TRUE(settings_->EnsurePath(settings_->ExtensionListPath(kCategoryGraphics)));
  for (int i = 0; i < 7; ++i) settings_->AddExtension(kCategoryGraphics, "G" + std::to_string(i));
  auto dialog = TCategoryDialog::Create(settings_.get(), kCategoryGraphics);
  dialog->Draw();
  EXPECT_NE(RowText(7).find(GetMsg(kMsgExtensionsTitle) + "Graphics "), std::string::npos);
  EXPECT_EQ(TextAt(19, 9, 28), GetMsg(kMsgExtensionsInCategory));
  // Frame corner at (3,5) inside the window; five columns of six cells, row by row.
  EXPECT_EQ(CharAt(19, 10), "\u250C");
  EXPECT_EQ(TextAt(20, 11, 31), "G0    G1    G2    G3    G4     ");
  EXPECT_EQ(TextAt(20, 12, 12), "G5    G6    ");
  EXPECT_EQ(AttrAt(20, 11), MenuColors()[Role::SelItem].color);
  EXPECT_EQ(TextAt(16, 18, 8), "  Add   ");
}

TEST_F(CategoryDialogTest, AddAppendsWhatWasTypedAndNothingForAnEmptyBox) {
  term_->PushKeys({kAltA});
  Type("json");
  term_->PushKeys({key::Enter, key::Enter, key::Enter});  // Add again, closed empty
  term_->PushKeys({kAltA});
  Type("   ");  // blanks alone are no extension
  term_->PushKey(key::Esc);
  EXPECT_FALSE(Run());
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MD", "JSON"}));
}

TEST_F(CategoryDialogTest, AnExtensionHasAtMostFourCharacters) {
  term_->PushKeys({kAltA});
  Type("abcdef");
  term_->PushKey(key::Enter);
  Run();
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MD", "ABCD"}));
}

TEST_F(CategoryDialogTest, ChangeKeepsWhatTheBoxHoldsAndAnEmptyBoxRemoves) {
  struct Case {
    std::vector<uint16_t> keys;  // after choosing LOG with Enter
    Exts after;
  };
  const uint16_t bs = key::Backspace;
  const Case cases[] = {
      {{bs, bs, bs, 'c', 'f', 'g', key::Enter}, {"TXT", "CFG", "MD"}},
      {{bs, 'x', key::Esc}, {"TXT", "LOX", "MD"}},  // Esc keeps the edit too
      {{key::Esc}, {"TXT", "LOG", "MD"}},
      {{bs, bs, bs, key::Esc}, {"TXT", "MD"}},
      {{bs, bs, bs, key::Enter}, {"TXT", "MD"}},
  };
  for (const Case& c : cases) {
    ResetSettings();
    term_->PushKeys({key::Right, key::Enter});
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run();
    EXPECT_EQ(Extensions(), c.after) << c.keys.size();
  }
}

TEST_F(CategoryDialogTest, TheBoxStartsWithTheChosenExtensionAndClosesBeforeTheChange) {
  auto dialog = TCategoryDialog::Create(settings_.get(), kCategoryText);
  std::string shown;
  term_->PushKeys({key::Right, key::Right, key::Enter});
  whileWaiting = [&] {
    if (term_->PendingKeys() == 0 && shown.empty()) {
      FlushScreen();
      shown = term_->Row(10);
      term_->PushKeys({key::Enter, 0x1800 /* Alt+O */});  // keep MD, then OK
    }
  };
  dialog->Process();
  EXPECT_EQ(dialog->LastCommand(), cmd::Select);
  EXPECT_NE(shown.find(" MD  "), std::string::npos) << shown;
  EXPECT_FALSE(dialog->Box().IsShown());
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MD"}));
}

TEST_F(CategoryDialogTest, RemoveAsksFirstAndOnlyYesRemoves) {
  struct Case {
    uint16_t answer;
    Exts after;
  };
  const Case cases[] = {{kLetterY, {"TXT", "MD"}},
                        {key::Enter, {"TXT", "MD"}},  // Yes is the default
                        {kLetterN, {"TXT", "LOG", "MD"}},
                        {key::Esc, {"TXT", "LOG", "MD"}}};
  for (const Case& c : cases) {
    ResetSettings();
    std::string question;
    whileWaiting = [&] {
      if (question.empty() && term_->PendingKeys() == 2) {
        FlushScreen();
        for (int row = 1; row <= 25; ++row) question += term_->Row(row);
      }
    };
    term_->PushKeys({key::Right, kAltR, c.answer});
    Run();
    EXPECT_EQ(Extensions(), c.after) << c.answer;
    EXPECT_NE(question.find(GetMsg(kMsgRemoveExtension) + "LOG" + GetMsg(kMsgFromCategory)),
              std::string::npos);
  }
}

TEST_F(CategoryDialogTest, OkEndsTheDialogAndChangesStayEitherWay) {
  term_->PushKeys({kAltA, 'c', key::Enter, 0x1800 /* Alt+O */});
  EXPECT_TRUE(RunCategoryDialog(kCategoryText, settings_.get()));
  term_->PushKeys({kAltA, 'h', key::Enter});
  EXPECT_FALSE(Run());
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MD", "C", "H"}));
}

TEST_F(CategoryDialogTest, ACategoryWithoutAListShowsNoneAndAddsNothing) {
  term_->PushKeys({kAltA, 'm', 'p', '3', key::Enter, key::Right, key::Enter, kAltR});
  Run(kCategorySound);
  EXPECT_EQ(settings_->ExtensionCount(kCategorySound), 0);
  // Without a settings object at all the dialog still opens and changes nothing.
  term_->PushKeys({kAltA, 'x', key::Enter});
  term_->PushKey(key::Esc);
  EXPECT_FALSE(RunCategoryDialog(kCategoryText, nullptr));
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MD"}));
}

TEST_F(CategoryDialogTest, AClickOnAnExtensionChoosesIt) {
  term_->PushMouse(key::MouseLeft, 33, 11);  // the third column: MD
  term_->PushKeys({key::Backspace, 'D', 'X', key::Enter});
  Run();
  EXPECT_EQ(Extensions(), (Exts{"TXT", "LOG", "MDX"}));
}

}  // namespace
}  // namespace ui
