// The process-wide beep handler; silent until a screen installs one.
#include "platform/beep.h"

#include <utility>

namespace platform {
namespace {

BeepHandler& Handler() {
  static BeepHandler handler;
  return handler;
}

}  // namespace

void Beep(int hz, int ms) {
  if (const BeepHandler& handler = Handler()) handler(hz, ms);
}

void SetBeepHandler(BeepHandler handler) { Handler() = std::move(handler); }

}  // namespace platform
