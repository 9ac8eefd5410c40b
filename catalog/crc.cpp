// FileCRC: the CRC-32 of a whole file, read in blocks, with the busy window ticked per block.
#include <libdeflate.h>

#include <cstdint>
#include <memory>

#include "catalog/signature.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/file.h"

namespace {

// The busy window is ticked once per this many bytes, which keeps Esc responsive on
// large files.
constexpr size_t kTickBytes = 32768;

// The status the system reports for a file that another process holds locked.
constexpr int32_t kSharingViolation = 32;

}  // namespace

int32_t FileCRC(BusyTicker* progress, const std::string& path) {
  if (path.empty()) return 0;
  LastStatus = status::kNone;

  platform::File file;
  if (!file.Open(path, platform::OpenMode::ReadData)) {
    const int32_t status = file.Status();
    // A locked file is not an error: it simply has no signature this time.
    LastStatus = status == kSharingViolation ? status::kNone : status;
    return kNoSignature;
  }

  // One buffer for the whole process: signatures are computed on the main thread only,
  // and allocating it per file would cost more than reading a small file.
  static const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kTickBytes]);

  uint32_t crc = 0;  // libdeflate keeps the register inverted: 0 is the 0xFFFFFFFF preset
  for (;;) {
    if (progress != nullptr && progress->Tick()) {
      // A signature cut short is not the file's signature; the record stays without one.
      LastStatus = status::kUserAbort;
      return kNoSignature;
    }
    const int64_t got = file.Read(buffer.get(), kTickBytes);
    if (got < 0) {
      LastStatus = file.Status();
      return kNoSignature;
    }
    crc = libdeflate_crc32(crc, buffer.get(), static_cast<size_t>(got));
    if (static_cast<size_t>(got) < kTickBytes) break;
  }
  return static_cast<int32_t>(crc);
}
