// Helpers for the catalogue list's tests: hand-made records, list contents, fakes of the seams.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/seam_fakes.h"
#include "msg/busy.h"
#include "msg/screen_port.h"

// A record as a scan makes it, without a file behind it.
inline std::unique_ptr<FNodeT> Rec(const std::string& path, int64_t size = 10, int32_t crc = -1,
                                   TimeStamp stamp = {150000, 3600}) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  return FNodeT::Make(dir, path.substr(slash + 1), size, stamp, false, false, crc, 0);
}

// The list's slots: FullName, "<sep>" for a separator, "<empty>" for an empty slot.
inline std::vector<std::string> Names(const FSortListT& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    names.push_back(node == nullptr ? "<empty>" : node->IsSeparator() ? "<sep>" : node->FullName);
  }
  return names;
}

// CmpSize of each slot (-1 for a separator, as it stores).
inline std::vector<int64_t> Sizes(const FSortListT& list) {
  std::vector<int64_t> sizes;
  for (int i = 0; i < list.Count(); ++i) {
    const FNodeT* node = list.Nth(i);
    sizes.push_back(node == nullptr ? -99 : node->CmpSize);
  }
  return sizes;
}

// Collects ERROR boxes instead of showing them.
class RecordingScreen : public ScreenPort {
 public:
  RecordingScreen() { SetScreenPort(this); }
  ~RecordingScreen() override { SetScreenPort(nullptr); }
  void WriteText(int col, int row, std::string_view text, uint8_t attr) override {
    writes.push_back({col, row, std::string(text), attr});
  }
  void ShowErrorBox(std::string_view line1, std::string_view line2) override {
    errors.emplace_back(line1, line2);
  }
  int Width() const override { return 80; }
  int Height() const override { return 25; }

  struct Write {
    int col;
    int row;
    std::string text;
    uint8_t attr;
  };
  std::vector<Write> writes;
  std::vector<std::pair<std::string, std::string>> errors;
};

// Counts ticks and notes titles; never asks to stop.
class CountingBusy : public BusyTicker {
 public:
  CountingBusy() { BusyWindow = this; }
  ~CountingBusy() override { BusyWindow = nullptr; }
  bool Tick() override {
    ++ticks;
    return false;
  }
  void SetTitle(std::string_view title) override { titles.emplace_back(title); }
  void Hide() override { ++hides; }

  int ticks = 0;
  int hides = 0;
  std::vector<std::string> titles;
};
