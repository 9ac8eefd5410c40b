// The fuzzer's entry point for every harness: runs the harness's check of one input and
// drops an input that only shows a known fault.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    return fuzz::CheckInput(data, size);
  } catch (const fuzz::KnownFault&) {
    return 0;
  }
}
