// Test helper: a memory screen that keeps a copy of every row each time a key is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/term/memory_backend.h"

namespace ui::testing {

// Lets a test see what a box showed while it waited for its answer.
class SnoopingBackend : public MemoryBackend {
 public:
  std::optional<KeyEvent> PollKey() override {
    auto event = MemoryBackend::PollKey();
    if (event) {
      std::string screen;
      for (int row = 1; row <= Height(); ++row) screen += Row(row) + "\n";
      screens.push_back(std::move(screen));
    }
    return event;
  }
  std::vector<std::string> screens;
};

}  // namespace ui::testing
