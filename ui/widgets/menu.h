// Menus: a horizontal bar with framed vertical pull-downs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/window.h"

namespace ui {

struct MenuItem {
  std::string text;
  int pos = 1;     // column in the bar, row in a pull-down (inside the window, 1-based)
  int hotPos = 1;  // 1-based character of the hot letter, 0 for none
  int key = 0;     // what the menu answers when the item is chosen
  std::string help;
};

// Items have a text, a display position, a hot letter, a key (answered when chosen) and a
// help line; the owner is told whenever the highlighted item changes.
class TMenu : public Window {
 public:
  // The topic F1 asks for when no item is highlighted.
  static constexpr int32_t kNoItemTopic = 65535;

  // `barInner` is the bar's area inside its frame.
  TMenu(const Rect& barInner, const ColorSet& colors);
  ~TMenu() override;

  // Adds an item to the bar, or to the pull-down being built.
  void AddItem(std::string text, int pos, int hotPos, int key, std::string help);
  // Starts the pull-down of the item added last (a bar item): its inner area and look.
  void OpenSubMenu(const Rect& inner, const Frame& frame, bool shadow, int stageDelay);
  void CloseSubMenu();

  // The key of the chosen item after the loop ended with select; 0 otherwise.
  int ChosenKey() const { return chosen_; }
  // The highlighted item, or none.
  const MenuItem* Current() const;
  bool PullDownOpen() const { return open_; }

  // Told of every change of the highlighted item (none: nullptr).
  void SetOnItemChanged(std::function<void(const MenuItem*)> onChange) {
    onChange_ = std::move(onChange);
  }

  // F1 asks for the highlighted item's key, or 65535 with none.
  int32_t HelpTopic() const override;
  void Process() override;
  void Erase() override;

 protected:
  virtual void ItemChanged(const MenuItem* item);
  void DrawContents() override;
  void HandleCommand(uint8_t command) override;

 private:
  struct Entry;
  struct PullDown {
    std::unique_ptr<Window> window;
    std::vector<Entry> items;
  };
  struct Entry {
    MenuItem item;
    std::unique_ptr<PullDown> sub;
  };

  void Notify();
  void DrawBar();
  void DrawPullDown();
  void OpenPullDown();
  void ClosePullDown();
  void MoveBar(int step);
  void MoveDown(int step);
  void Choose(const MenuItem& item);
  // Highlights item `index` of the open pull-down and chooses it.
  void ChooseSubItem(int index);
  // Highlights bar item `index`; opens its pull-down, or chooses it when it has none.
  void ChooseBarItem(int index);
  bool ChooseByLetter(char upper);
  bool Click(int col, int row);
  PullDown* OpenSub() const;

  std::vector<Entry> bar_;
  PullDown* building_ = nullptr;
  int barIndex_ = 0;
  int subIndex_ = 0;
  bool open_ = false;
  bool dropMode_ = false;  // sideways moves keep pull-downs open
  int chosen_ = 0;
  const MenuItem* notified_ = nullptr;
  bool notifiedOnce_ = false;
  std::function<void(const MenuItem*)> onChange_;
};

}  // namespace ui
