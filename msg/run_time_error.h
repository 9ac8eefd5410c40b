// The one exception of the program: an unrecoverable failure that ends it through the fatal path.
#pragma once

#include <cstdint>

// Thrown where a read or write must not fail (the activity log, the compiled language
// file); only the top level catches it and hands the code to the fatal path, which shows
// ErrorText(code) and writes the error log. Codes are run-time codes: 100 disk read
// error, 101 disk write error.
struct RunTimeError {
  int32_t code;
};

namespace run_time {
constexpr int32_t kDiskRead = 100;
constexpr int32_t kDiskWrite = 101;
}  // namespace run_time
