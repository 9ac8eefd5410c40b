// Fuzzes opening a compiled language file: a file that opens must answer every message
// number, in range or not, without a crash or a fatal error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "msg/msg_file.h"
#include "msg/run_time_error.h"

namespace {

// Reading beyond this many messages only repeats what the first ones exercised.
constexpr int32_t kMostReads = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir();
  fuzz::QuietReports();
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::string msxName = fuzz::WriteScratch("ENGLISH.MSX", fuzz::AsText(data, size));
  // A cache of two makes repeated numbers come from the cache and the rest from the file.
  std::unique_ptr<TMsgFile> file = TMsgFile::Open(msxName, 2, kMsgSignature);
  if (!file) return 0;
  const int32_t count = file->Count();
  int32_t number = 0;
  try {
    for (number = -1; number <= std::min(count, kMostReads); ++number) {
      file->GetMsg(number);
      file->GetMsg(number);
    }
    if (count > kMostReads) {
      number = count;
      file->GetMsg(count);
    }
    if (count < std::numeric_limits<int32_t>::max()) {
      number = count + 1;
      file->GetMsg(number);
    }
  } catch (const RunTimeError& error) {
    fuzz::Fail("an opened compiled file ends the program reading a message",
               "message " + std::to_string(number) + ", run-time error " +
                   std::to_string(error.code));
  }
  return 0;
}
