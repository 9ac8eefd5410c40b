// Pick lists: protected items, marking commands, blocks, markers, colours, scrolling, clicks.
#include <gtest/gtest.h>

#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/key_wait.h"
#include "ui/widgets/pick_list.h"

namespace ui {
namespace {

using testing::ScreenTest;

// Items like the duplicate list: a separator ("-") before each group of files, and an
// empty file drawn in the alternate colour.
//   1 sep, 2 a, 3 b(empty), 4 sep, 5 c, 6 d, 7 sep
const std::vector<std::string> kItems = {"-", "a", "b", "-", "c", "d", "-"};

class PickListTest : public ScreenTest {
 protected:
  std::unique_ptr<TPickList> MakeList(int rows = 5, std::vector<std::string> items = kItems) {
    items_ = std::move(items);
    auto list = std::make_unique<TPickList>(Rect{2, 3, 30, 2 + rows}, MenuColors(),
                                            static_cast<int>(items_.size()), 78);
    list->SetFrame(kSingleFrame);
    list->SetScrollBar(176, 178);
    list->SetItemText([this](int i, ItemMode& mode) {
      const std::string& text = items_[static_cast<size_t>(i - 1)];
      if (text == "-") mode = ItemMode::Protected;
      if (text == "b") mode = ItemMode::Alternate;
      if (text == "s") mode = ItemMode::SemiProtected;
      return text;
    });
    list->SetMultipleChoice("\xE2\x88\x9A", "");  // check mark, code 251
    list->SetCurrent(1, 1);
    list->SetProcessor(std::make_unique<TKeyWaitProcessor>(PickKeyTable()));
    return list;
  }
  // Runs the list over keys and a final Esc; answers the highlighted item.
  int Run(TPickList& list, std::initializer_list<uint16_t> keys) {
    term_->PushKeys(keys);
    term_->PushKey(key::Esc);
    list.Process();
    return list.Current();
  }
  std::vector<std::string> items_;
};

TEST_F(PickListTest, HighlightNeverStopsOnAProtectedItem) {
  struct Case {
    std::vector<uint16_t> keys;
    int current;
  };
  const Case cases[] = {
      {{}, 2},                      // item 1 is a separator: start on 2
      {{key::Down, key::Down}, 5},  // 3, then over the separator at 4
      {{key::Down, key::Down, key::Up}, 3},
      {{key::End}, 6},             // the last item is a separator
      {{key::End, key::Down}, 6},  // nothing free below: stays
      {{key::Home, key::Up}, 2},
      {{key::PgDn}, 6},
      {{key::CtrlPgDn, key::CtrlPgUp}, 2},
  };
  for (const Case& c : cases) {
    auto list = MakeList();
    for (uint16_t k : c.keys) term_->PushKey(k);
    EXPECT_EQ(Run(*list, {}), c.current) << "keys " << c.keys.size();
    EXPECT_NE(list->ModeOf(list->Current()), ItemMode::Protected);
  }
}

TEST_F(PickListTest, SetCurrentOnAProtectedItemMovesToTheNextFree) {
  auto list = MakeList();
  list->SetCurrent(4, 1);
  EXPECT_EQ(list->Current(), 5);
  list->SetCurrent(7, 1);  // none after it: the one before
  EXPECT_EQ(list->Current(), 6);
}

TEST_F(PickListTest, MarkingCommands) {
  struct Case {
    std::vector<uint16_t> keys;
    std::vector<int> marked;
  };
  const Case cases[] = {
      {{key::Space}, {2}},
      {{key::Space, key::Plus}, {}},
      {{key::Ins, key::Down, key::Ins}, {2, 3}},
      {{key::Ins, key::Minus}, {}},
      {{key::CtrlEnter}, {2, 3, 5, 6}},    // every file, no separator
      {{key::Space, key::CtrlEnter}, {}},  // some marked: unmark all
      {{key::F(7), key::End, key::F(8)}, {2, 3, 5, 6}},
      {{key::Down, key::F(7), key::Up, key::F(8)}, {}},  // block start below: nothing
      {{key::F(8)}, {}},                                 // no block start
      {{key::F(7), key::F(8), key::F(8)}, {2}},          // the start is forgotten
      {{key::CtrlK, 0x3062, key::End, key::CtrlK, 0x256B}, {2, 3, 5, 6}},
      {{key::CtrlEnter, key::CtrlK, 0x2368}, {}},
  };
  for (const Case& c : cases) {
    auto list = MakeList();
    for (uint16_t k : c.keys) term_->PushKey(k);
    Run(*list, {});
    std::vector<int> marked;
    for (int i = 1; i <= list->ItemCount(); ++i)
      if (list->IsSelected(i)) marked.push_back(i);
    EXPECT_EQ(marked, c.marked) << "first key " << std::hex << c.keys[0] << " of " << c.keys.size();
    EXPECT_EQ(list->SelectedCount(), static_cast<int>(c.marked.size()));
  }
}

TEST_F(PickListTest, SemiProtectedItemsTakeTheHighlightButNoMark) {
  auto list = MakeList(5, {"a", "s", "c"});
  EXPECT_EQ(Run(*list, {key::Down, key::Space, key::Ins}), 2);
  EXPECT_EQ(list->SelectedCount(), 0);
}

TEST_F(PickListTest, SingleChoiceListIgnoresMarking) {
  auto single = std::make_unique<TPickList>(Rect{2, 3, 30, 7}, MenuColors(), 3, 20);
  single->SetProcessor(std::make_unique<TKeyWaitProcessor>(PickKeyTable()));
  EXPECT_EQ(Run(*single, {key::Down, key::Space, key::CtrlEnter}), 2);
  EXPECT_EQ(single->SelectedCount(), 0);
  term_->PushKeys({key::Down, key::Enter});
  single->Process();
  EXPECT_EQ(single->LastCommand(), cmd::Select);
  EXPECT_EQ(single->Current(), 3);
}

TEST_F(PickListTest, LinesShowMarkersAndColours) {
  auto list = MakeList();
  term_->PushKeys({key::Space});
  Run(*list, {});
  list->Draw();
  // Row 1 of the list is the separator, row 2 the marked, highlighted "a".
  EXPECT_EQ(TextAt(2, 4, 3), "√a ");
  EXPECT_EQ(AttrAt(3, 4), MenuColors()[Role::SelItem].color);
  EXPECT_EQ(TextAt(2, 5, 2), " b");
  EXPECT_EQ(AttrAt(3, 5), MenuColors()[Role::AltItem].color);
  EXPECT_EQ(AttrAt(3, 3), MenuColors()[Role::ProItem].color);
  EXPECT_EQ(AttrAt(3, 6), MenuColors()[Role::ProItem].color);
}

TEST_F(PickListTest, ScrollsToKeepTheHighlightInView) {
  std::vector<std::string> many;
  for (int i = 1; i <= 40; ++i) many.push_back("item " + std::to_string(i));
  auto list = MakeList(5, many);
  EXPECT_EQ(Run(*list, {key::PgDn}), 6);
  EXPECT_EQ(list->FirstShown(), 6);
  Run(*list, {key::End});
  EXPECT_EQ(list->Current(), 40);
  EXPECT_EQ(list->FirstShown(), 36);
  EXPECT_EQ(TextAt(3, 7, 7), "item 40");
  EXPECT_EQ(CharAt(31, 7), "▓");  // the slider at the bottom of the bar
  Run(*list, {key::Home});
  EXPECT_EQ(list->FirstShown(), 1);
}

TEST_F(PickListTest, ClickMovesTheHighlightButNotOntoASeparator) {
  auto list = MakeList();
  list->Draw();
  term_->PushMouse(key::MouseLeft, 5, 7);  // row 5: item 5
  term_->PushMouse(key::MouseLeft, 5, 6);  // row 4: the separator, ignored
  EXPECT_EQ(Run(*list, {}), 5);
}

// A click moves the highlight of a list that is not on the screen without drawing it.
TEST_F(PickListTest, AClickOnAListNotShownDrawsNothing) {
  auto list = MakeList();
  KeyEvent click;
  click.code = key::MouseLeft;
  click.col = 5;
  click.row = 7;  // row 5: item 5
  list->Feed(cmd::MouseSelect, click);
  EXPECT_EQ(list->Current(), 5);
  EXPECT_FALSE(list->IsShown());
  EXPECT_EQ(TextAt(2, 3, 10), std::string(10, ' '));
}

TEST_F(PickListTest, FewerItemsDropMarksAndKeepTheHighlightInside) {
  auto list = MakeList();
  Run(*list, {key::CtrlEnter, key::End});
  items_.resize(4);
  list->SetItemCount(4);
  EXPECT_EQ(list->SelectedCount(), 2);
  EXPECT_EQ(list->Current(), 3);
}

TEST_F(PickListTest, ColumnLayoutFillsRowsAndMovesAlongAndAcrossThem) {
  // 12 items of 6 cells in a window 20 wide and 2 high: three columns, two rows shown.
  std::vector<std::string> items;
  for (int i = 1; i <= 12; ++i) items.push_back("i" + std::to_string(i));
  items_ = items;
  TPickList list(Rect{2, 3, 21, 4}, MenuColors(), 12, 6);
  list.SetItemText([this](int i, ItemMode&) { return items_[static_cast<size_t>(i - 1)]; });
  list.SetColumnLayout(true);
  list.SetProcessor(std::make_unique<TKeyWaitProcessor>(PickKeyTable()));
  EXPECT_EQ(list.Columns(), 3);
  list.Draw();
  EXPECT_EQ(TextAt(2, 3, 20), "i1    i2    i3      ");
  EXPECT_EQ(TextAt(2, 4, 18), "i4    i5    i6    ");
  struct Case {
    std::vector<uint16_t> keys;
    int current, first;
  };
  const Case cases[] = {{{key::Right, key::Right}, 3, 1},
                        {{key::Down}, 4, 1},
                        {{key::Down, key::Down}, 7, 4},  // a whole row scrolls in
                        {{key::Right, key::Down, key::Down, key::Down}, 11, 7},
                        {{key::End, key::Left}, 11, 7},
                        {{key::PgDn}, 7, 7}};
  for (const Case& c : cases) {
    list.SetCurrent(1, 1);
    for (uint16_t k : c.keys) term_->PushKey(k);
    EXPECT_EQ(Run(list, {}), c.current) << c.keys.size();
    EXPECT_EQ(list.FirstShown(), c.first) << c.keys.size();
  }
  list.SetCurrent(1, 1);
  list.Draw();
  term_->PushMouse(key::MouseLeft, 15, 4);  // second row, third column
  EXPECT_EQ(Run(list, {}), 6);
}

}  // namespace
}  // namespace ui
