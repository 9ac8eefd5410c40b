// Fuzzes the GIF header reader behind the colour-set signature: any file gives a
// signature, the same one each time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/sign/signature.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir();
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("IMAGE.GIF", fuzz::AsText(data, size));
  const int32_t first = GIFSignature(path);
  if (GIFSignature(path) != first) fuzz::Fail("the same file gives another signature");
  return 0;
}
