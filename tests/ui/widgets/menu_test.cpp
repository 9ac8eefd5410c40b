// Menus: hot letters, moving between pull-downs, Esc, the item-changed notice, help, clicks.
#include <gtest/gtest.h>

#include <optional>

#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/menu.h"

namespace ui {
namespace {

using testing::ScreenTest;

constexpr uint16_t kF = 0x2166, kS = 0x1F73, kR = 0x1372, kA = 0x1E61, kH = 0x2368, kQ = 0x1071;

// The main window's shape: "File" with a pull-down, "Run" alone, "Help" with a pull-down.
class MenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    menu_ = std::make_unique<TMenu>(Rect{2, 3, 79, 3}, MenuColors());
    menu_->SetFrame(kSingleFrame);
    auto processor = std::make_unique<TKeyWaitProcessor>(MenuKeyTable());
    processor->SetHelpHook([this](int32_t topic) { help_.push_back(topic); });
    menu_->SetProcessor(std::move(processor));
    menu_->SetOnItemChanged(
        [this](const MenuItem* item) { changes_.push_back(item ? item->key : 0); });
    menu_->AddItem("File", 2, 1, 1, "file help");
    menu_->OpenSubMenu(Rect{4, 5, 13, 7}, Frame{194, 192, 194, 217, 196, 196, 179, 179}, true, 0);
    menu_->AddItem("Setup", 1, 1, 2, "setup help");
    menu_->AddItem("Run", 2, 1, 3, "run help");
    menu_->AddItem("Quit", 3, 1, 4, "quit help");
    menu_->CloseSubMenu();
    menu_->AddItem("Run", 8, 1, 5, "run help");
    menu_->AddItem("Help", 13, 1, 6, "help help");
    menu_->OpenSubMenu(Rect{15, 5, 38, 6}, Frame{194, 192, 194, 217, 196, 196, 179, 179}, true, 0);
    menu_->AddItem("Index", 1, 1, 7, "index help");
    menu_->AddItem("About", 2, 1, 8, "about help");
    menu_->CloseSubMenu();
  }
  int Run(std::initializer_list<uint16_t> keys) {
    term_->PushKeys(keys);
    menu_->Process();
    return menu_->LastCommand() == cmd::Select ? menu_->ChosenKey() : -menu_->LastCommand();
  }
  std::unique_ptr<TMenu> menu_;
  std::vector<int32_t> help_;
  std::vector<int> changes_;
};

TEST_F(MenuTest, HotLettersChooseAtOnce) {
  struct Case {
    std::vector<uint16_t> keys;
    int chosen;
  };
  const Case cases[] = {
      {{kR}, 5},      // a bar item without a pull-down is chosen
      {{kF, kS}, 2},  // the bar letter opens the pull-down, its letter chooses
      {{kF, kQ}, 4},
      {{kH, kA}, 8},
      {{0x1300 /* Alt+R */}, 5},  // Alt with the letter does the same
      {{kF, key::Down, key::Enter}, 3},
      {{key::Enter, key::Enter}, 2},  // Enter opens the pull-down, Enter chooses
  };
  for (const Case& c : cases) {
    for (uint16_t k : c.keys) term_->PushKey(k);
    menu_->Process();
    EXPECT_EQ(menu_->LastCommand(), cmd::Select);
    EXPECT_EQ(menu_->ChosenKey(), c.chosen) << "first key " << std::hex << c.keys[0];
    menu_->Erase();
  }
}

TEST_F(MenuTest, LeftAndRightMoveToTheNeighboursPullDown) {
  // From File's pull-down, Right goes to Run (no pull-down), Right again to Help's.
  EXPECT_EQ(Run({kF, key::Right, key::Right, key::Enter}), 7);
  menu_->Erase();
  // Left from File wraps around to Help and opens its pull-down.
  EXPECT_EQ(Run({kF, key::Left, key::Down, key::Enter}), 8);
  menu_->Erase();
  // On the bar alone, Right only moves the highlight; the menu remembers where it was.
  EXPECT_EQ(Run({key::Home, key::Right, key::Enter}), 5);
}

TEST_F(MenuTest, PullDownIsDrawnWithTeeCornersUnderTheBar) {
  // When the menu waits with File's pull-down open, the screen is taken and Esc sent.
  static MemoryBackend* term;
  static std::optional<ScreenBuffer> shown;
  term = term_;
  shown.reset();
  IdleProc = [] {
    if (term->PendingKeys() == 0 && !shown) {
      shown = TheDisplay()->Buffer();
      term->PushKeys({key::Esc, key::Esc});
    }
  };
  Run({kF, key::Down});
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->At(3, 4).ch, U'┬');
  EXPECT_EQ(shown->At(14, 4).ch, U'┬');
  EXPECT_EQ(shown->At(3, 8).ch, U'└');
  std::string row5;
  for (int col = 4; col <= 8; ++col) row5 += static_cast<char>(shown->At(col, 5).ch);
  EXPECT_EQ(row5, "Setup");
  EXPECT_EQ(shown->At(4, 6).attr, MenuColors()[Role::SelItem].color);  // Run highlighted
  EXPECT_EQ(shown->At(4, 5).attr, MenuColors()[Role::HighItem].color);
  // Closing the pull-down put back what it covered.
  EXPECT_EQ(CharAt(3, 6), " ");
}

TEST_F(MenuTest, EscClosesThePullDownFirstThenEndsTheMenu) {
  term_->PushKeys({kF});
  term_->PushKeys({key::Esc});
  // After the first Esc the pull-down is closed but the menu still runs; the second ends it.
  term_->PushKeys({key::Esc});
  menu_->Process();
  EXPECT_EQ(menu_->LastCommand(), cmd::Quit);
  EXPECT_FALSE(menu_->PullDownOpen());
}

TEST_F(MenuTest, RightMouseButtonQuitsEvenFromAPullDown) {
  term_->PushKey(kF);
  term_->PushMouse(key::MouseRight, 40, 20);
  menu_->Process();
  EXPECT_EQ(menu_->LastCommand(), cmd::Quit);
}

TEST_F(MenuTest, OwnerIsToldOfEveryNewHighlight) {
  Run({key::Right, key::Right, kH, key::Down, key::Enter});
  EXPECT_EQ(changes_, (std::vector<int>{1, 5, 6, 7, 8}));
}

TEST_F(MenuTest, HelpAsksForTheHighlightedItemsKey) {
  Run({key::F(1), kF, key::Down, key::F(1), key::Esc, key::Right, key::F(1), key::Esc});
  EXPECT_EQ(help_, (std::vector<int32_t>{1, 3, 5}));
  EXPECT_FALSE(menu_->PullDownOpen());
}

TEST_F(MenuTest, ClicksChooseItems) {
  menu_->Draw();
  term_->PushMouse(key::MouseLeft, 14, 3);  // "Help" on the bar (column 13 of the bar)
  term_->PushMouse(key::MouseLeft, 20, 6);  // "About", row 2 of the pull-down
  menu_->Process();
  EXPECT_EQ(menu_->ChosenKey(), 8);
}

TEST_F(MenuTest, DrawingShowsItemsAndTheHighlight) {
  term_->PushKeys({kF, key::Down});
  term_->PushKey(key::Esc);
  term_->PushKey(key::Esc);
  menu_->Draw();
  EXPECT_EQ(TextAt(3, 3, 4), "File");
  EXPECT_EQ(AttrAt(3, 3), MenuColors()[Role::SelItem].color);
  EXPECT_EQ(AttrAt(9, 3), MenuColors()[Role::HighItem].color);  // R of "Run"
  EXPECT_EQ(AttrAt(10, 3), MenuColors()[Role::Text].color);
}

}  // namespace
}  // namespace ui
