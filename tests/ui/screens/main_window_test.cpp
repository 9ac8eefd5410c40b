// The main window on the memory screen: layout, status line, hot letters, help topics, leaving.
#include "ui/screens/main_window.h"
#include "msg/msg_numbers.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "ui/screens/about_box.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

// One step of a scripted session: what to look at once the window waits, then the key.
struct Step {
  uint16_t key;
  std::function<void()> check;
};

// The window reads its keys through the idle procedure: every time it waits with no key
// left, the next step's check runs on what is on the screen and its key is pushed.
std::deque<Step> script;
MemoryBackend* scriptTerm = nullptr;
int idleWithoutScript = 0;

void FeedScript() {
  if (scriptTerm == nullptr || scriptTerm->PendingKeys() != 0) return;
  if (script.empty()) {
    // The window still waits although the script has ended: leave so the test can fail.
    if (++idleWithoutScript == 1) ADD_FAILURE() << "the window waits for more keys than scripted";
    scriptTerm->PushKey(idleWithoutScript % 2 ? key::AltF4 : key::Esc);
    return;
  }
  Step step = std::move(script.front());
  script.pop_front();
  if (step.check) step.check();
  scriptTerm->PushKey(step.key);
}

uint16_t Letter(char c) {
  static const uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  return static_cast<uint16_t>((scan[c - 'a'] << 8) | c);
}

class MainWindowTest : public testing::ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    ScreenTest::SetUp();
    StartHelp(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.HLP", kMsgHelpMore, kMsgHelpEnd,
              kMsgHelpTop, kMsgHelpEscCloses, kMsgHelpTitle, kMsgHelpScrollKeys);
    script.clear();
    scriptTerm = term_;
    idleWithoutScript = 0;
    IdleProc = &FeedScript;
  }
  void TearDown() override {
    IdleProc = [] {};
    scriptTerm = nullptr;
    StopHelp();
    ScreenTest::TearDown();
  }

  // Runs the window over the scripted steps and answers how the actions were used.
  void RunWith(std::vector<Step> steps, bool setupAnswer = true, bool realAbout = false) {
    script.assign(steps.begin(), steps.end());
    MainMenuActions actions;
    actions.searchSetup = [this, setupAnswer] {
      ++setups_;
      return setupAnswer;
    };
    actions.runSearch = [this] { ++searches_; };
    if (!realAbout) actions.about = [this] { ++abouts_; };
    auto menu = TMainMenu::Create(std::move(actions));
    ASSERT_NE(menu, nullptr);
    menu->Run();
    EXPECT_TRUE(script.empty()) << script.size() << " steps left unused";
  }

  std::string Status() { return term_->Row(25); }
  std::string Padded(int32_t msg) {
    std::string text = GetMsg(msg);
    return text + std::string(80 - TextWidth(text), ' ');
  }
  // A check that the status line shows a message's text over its full width.
  std::function<void()> ExpectStatus(int32_t msg) {
    return [this, msg] { EXPECT_EQ(Status(), Padded(msg)); };
  }
  // A check that the help window shows a topic.
  std::function<void()> ExpectHelpTopic(int32_t topic) {
    return [topic] {
      ASSERT_NE(HelpWindow, nullptr);
      EXPECT_EQ(HelpWindow->Topic(), topic);
    };
  }
  std::function<void()> ExpectLeaveQuestion(bool shown) {
    return [this, shown] {
      bool found = false;
      for (int row = 1; row <= 25; ++row)
        found = found || term_->Row(row).find(GetMsg(kMsgLeaveQuestion)) != std::string::npos;
      EXPECT_EQ(found, shown);
    };
  }

  int setups_ = 0;
  int searches_ = 0;
  int abouts_ = 0;
};

TEST_F(MainWindowTest, LayoutOfTitleRowMenuBarPullDownAndStatusLine) {
  RunWith({{key::Down,
            [this] {
              const ScreenBuffer& s = term_->Shown();
              // Title row: light grey over the full width, the title ending in column 79.
              const std::string title = GetMsg(kMsgProgramTitle);
              EXPECT_EQ(term_->Row(1).substr(80 - title.size() - 1), title + " ");
              EXPECT_EQ(s.At(80, 1).attr, 0x70);
              EXPECT_EQ(s.At(40, 1).attr, 0x70);
              // The framed bar with its centred header and the items at their columns.
              EXPECT_EQ(s.At(1, 2).ch, U'┌');
              EXPECT_EQ(s.At(80, 2).ch, U'┐');
              EXPECT_EQ(s.At(1, 4).ch, U'└');
              EXPECT_EQ(s.At(80, 4).ch, U'┘');
              EXPECT_NE(term_->Row(2).find(GetMsg(kMsgMainMenuTitle)), std::string::npos);
              EXPECT_EQ(TextAt(1, 3, 17), "│ File  Run  Help");
              // The desktop is untouched below the bar.
              EXPECT_EQ(s.At(40, 12).ch, U' ');
              EXPECT_EQ(Status(), Padded(145));
              EXPECT_EQ(s.At(1, 25).attr, 0x1E);
              EXPECT_EQ(s.At(80, 25).attr, 0x1E);
            }},
           {key::AltF4, [this] {
              const ScreenBuffer& s = term_->Shown();
              // Pull-down A joins the bar's bottom line with tee pieces.
              EXPECT_EQ(s.At(3, 4).ch, U'┬');
              EXPECT_EQ(s.At(14, 4).ch, U'┬');
              EXPECT_EQ(s.At(3, 8).ch, U'└');
              EXPECT_EQ(s.At(14, 8).ch, U'┘');
              EXPECT_EQ(TextAt(3, 5, 12), "│Setup     │");
              EXPECT_EQ(TextAt(3, 7, 12), "│Exit      │");
            }}});
  // Leaving erases the status line and the bar.
  EXPECT_EQ(Status(), std::string(80, ' '));
}

TEST_F(MainWindowTest, StatusLineFollowsTheHighlight) {
  RunWith({{key::Right, ExpectStatus(145)},
           {key::Right, ExpectStatus(149)},  // Run on the bar
           {key::Down, ExpectStatus(152)},   // Help on the bar
           {key::Down, ExpectStatus(154)},   // Contents
           {key::Left, ExpectStatus(156)},   // About
           {key::Up, ExpectStatus(149)},     // Run on the bar: no pull-down of its own
           {key::Left, ExpectStatus(149)},
           {key::Down, ExpectStatus(147)},  // File opens with Setup highlighted
           {key::AltF4, ExpectStatus(149)}});
}

struct ItemCase {
  const char* name;
  std::vector<uint16_t> keys;  // ends by choosing an item
  int setups, searches, abouts;
};

class MainWindowItemTest : public MainWindowTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MainWindowItemTest, HotLettersAndBindingsChooseTheirItems) {
  const ItemCase& c = GetParam();
  std::vector<Step> steps;
  for (uint16_t k : c.keys) steps.push_back({k, nullptr});
  steps.push_back({key::AltF4, nullptr});
  RunWith(steps);
  EXPECT_EQ(setups_, c.setups);
  EXPECT_EQ(searches_, c.searches);
  EXPECT_EQ(abouts_, c.abouts);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MainWindowItemTest,
    ::testing::Values(
        ItemCase{"BarRunByLetter", {Letter('r')}, 0, 1, 0},
        ItemCase{"FileSetupByLetters", {Letter('f'), Letter('s')}, 1, 0, 0},
        ItemCase{"FileRunByLetters", {Letter('f'), Letter('r')}, 0, 1, 0},
        ItemCase{"AboutByLetters", {Letter('h'), Letter('a')}, 0, 0, 1},
        ItemCase{"RunByEnterInPullDown", {key::Down, key::Down, key::Enter}, 0, 1, 0},
        ItemCase{"CtrlF2Setup", {key::CtrlF(2)}, 1, 0, 0},
        ItemCase{"CtrlF3Search", {key::CtrlF(3)}, 0, 1, 0},
        ItemCase{"CtrlF7About", {key::CtrlF(7)}, 0, 0, 1},
        ItemCase{"EveryCommandOnce", {key::CtrlF(2), key::CtrlF(3), key::CtrlF(7)}, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, F1OpensHelpAtTheHighlightedItemsTopic) {
  RunWith({{key::F(1), nullptr},
           {key::Esc, ExpectHelpTopic(1)},
           {key::Right, nullptr},
           {key::F(1), nullptr},
           {key::Esc, ExpectHelpTopic(5)},
           {key::Left, nullptr},
           {key::Down, nullptr},
           {key::Down, nullptr},
           {key::F(1), nullptr},
           {key::Esc, ExpectHelpTopic(3)},
           // The pull-down stays open after help: Enter runs the search.
           {key::Enter, ExpectStatus(149)},
           {key::AltF4, nullptr}});
  EXPECT_EQ(searches_, 1);
}

TEST_F(MainWindowTest, HelpContentsOpenTopicSevenByItemAndByCtrlF5AndCtrlF6) {
  RunWith({{key::CtrlF(5), nullptr},
           {key::Esc, ExpectHelpTopic(kHelpContentsTopic)},
           {key::CtrlF(6), nullptr},
           {key::Esc, ExpectHelpTopic(kHelpContentsTopic)},
           {Letter('h'), nullptr},
           {Letter('c'), nullptr},
           {key::Esc, ExpectHelpTopic(kHelpContentsTopic)},
           {key::AltF4, [] { EXPECT_EQ(HelpWindow, nullptr); }}});
}

TEST_F(MainWindowTest, EscAsksAndNoTheDefaultReturnsToTheMenu) {
  RunWith({{key::Esc, ExpectLeaveQuestion(false)},
           {key::Enter, ExpectLeaveQuestion(true)},  // No is the default button
           {key::Esc, ExpectLeaveQuestion(false)},
           {key::Esc, ExpectLeaveQuestion(true)},  // Esc in the question: Cancel
           {Letter('r'), ExpectStatus(145)},       // back in the menu
           {key::Esc, nullptr},
           {Letter('y'), ExpectLeaveQuestion(true)}});
  EXPECT_EQ(searches_, 1);
}

TEST_F(MainWindowTest, EscClosesAnOpenPullDownBeforeItAsks) {
  RunWith({{key::Down, nullptr}, {key::Esc, ExpectStatus(147)}, {key::AltF4, [this] {
                                                                   ExpectLeaveQuestion(false)();
                                                                   EXPECT_EQ(Status(), Padded(145));
                                                                 }}});
}

TEST_F(MainWindowTest, AltF4AndTheExitItemLeaveWithoutAQuestion) {
  RunWith({{key::AltF4, nullptr}});
  RunWith({{Letter('f'), nullptr}, {Letter('e'), nullptr}});
  EXPECT_EQ(searches_ + setups_ + abouts_, 0);
}

TEST_F(MainWindowTest, SetupEndingWithTheErrorCommandEndsTheMainWindow) {
  RunWith({{key::CtrlF(2), nullptr}}, /*setupAnswer=*/false);
  EXPECT_EQ(setups_, 1);
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAndItsTextsCentredUntilOk) {
  PrgRev = "1.0";
  const std::vector<std::string> lines = AboutLines();
  ASSERT_EQ(lines.size(), 17u);
  for (size_t empty : {3u, 6u, 11u, 13u, 16u}) EXPECT_EQ(lines[empty], "") << empty;
  RunWith({{key::CtrlF(7), nullptr},
           {key::Enter,
            [this, &lines] {
              std::vector<std::string> rows;
              for (int row = 1; row <= 25; ++row) rows.push_back(term_->Row(row));
              auto rowWith = [&rows](const std::string& text) {
                for (size_t i = 0; i < rows.size(); ++i)
                  if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
                return 0;
              };
              const int title = rowWith(AboutTitle());
              const int version = rowWith("GEMELLIX version 1.0");
              EXPECT_GT(title, 0);
              EXPECT_EQ(version, title + 1);
              // Centred: the two texts of different length start at different columns
              // and leave the same room on both sides (within one cell).
              const std::string& row = rows[static_cast<size_t>(version - 1)];
              const std::string text = lines[0];
              const size_t at = row.find(text);
              const size_t left = row.substr(0, at).rfind("║");
              const size_t right = row.find("║", at);
              ASSERT_NE(left, std::string::npos);
              ASSERT_NE(right, std::string::npos);
              const int before = static_cast<int>(at - (left + 3));
              const int after = static_cast<int>(right - (at + text.size()));
              EXPECT_LE(std::abs(before - after), 1) << row;
            }},
           {key::AltF4,
            [this] {
              for (int row = 1; row <= 25; ++row)
                EXPECT_EQ(term_->Row(row).find("GEMELLIX version"), std::string::npos) << row;
            }}},
          true, /*realAbout=*/true);
  PrgRev.clear();
}

}  // namespace
}  // namespace ui
