// Test help for pseudo-terminals: reading what the program side has written so far.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace ui::testing {

// Everything that can be read from `fd` without waiting.
inline std::string ReadWaiting(int fd) {
  std::string out;
  char bytes[4096];
  pollfd poller{fd, POLLIN, 0};
  while (poll(&poller, 1, 0) > 0 && (poller.revents & POLLIN)) {
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) break;
    out.append(bytes, static_cast<size_t>(got));
  }
  return out;
}

}  // namespace ui::testing
