// The process-wide status word: the code of the last failure, class x 10000 + error.
#pragma once

#include <cstdint>

// Operations that fail leave their reason here and answer false (or no object); callers
// pass it to ErrorText. Never cleared automatically. Each thread has its own: a worker's
// failures are its own until it hands them to the thread that asked for the work.
extern thread_local int32_t LastStatus;

namespace status {
constexpr int32_t kNone = 0;
constexpr int32_t kUserAbort = 10300;  // the user pressed Esc during long work
}  // namespace status
