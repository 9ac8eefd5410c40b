// A character-set locale (LC_CTYPE) for the length of a test, and back afterwards.
#pragma once

#include <clocale>
#include <string>

namespace ui::testing {

class ScopedCtype {
 public:
  explicit ScopedCtype(const char* name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~ScopedCtype() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  ScopedCtype(const ScopedCtype&) = delete;
  ScopedCtype& operator=(const ScopedCtype&) = delete;
  // False when the system has no such locale; the test is then skipped.
  bool Ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace ui::testing
