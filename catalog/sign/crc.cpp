// FileCRC: the CRC-32 of a whole file, read in blocks, with the busy window ticked per block.
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "catalog/sign/file_signing.h"
#include "catalog/sign/signature.h"
#include "msg/busy.h"
#include "msg/status.h"
#include "platform/file.h"
#include "platform/read_buffer.h"

namespace {

// The busy window is ticked once per this many bytes, which keeps Esc responsive on
// large files.
constexpr size_t kTickBytes = 32768;
// Files are read in blocks of four ticks: on large warm files that is some 5 % faster
// than reading 32 768 bytes at a time, and no slower on small ones.
constexpr size_t kReadBytes = 4 * kTickBytes;

// The status the system reports for a file that another process holds locked.
constexpr int32_t kSharingViolation = 32;

}  // namespace

int32_t FileCRC(BusyTicker* progress, const std::string& path) {
  int32_t crc = kNoSignature;
  return FileSignature(progress, path, crc) ? crc : kNoSignature;
}

bool FileSignature(BusyTicker* progress, const std::string& path, int32_t& result) {
  return SignFileContents(path, progress, nullptr, result);
}

bool SignFileContents(const std::string& path, BusyTicker* progress, const std::atomic<bool>* stop,
                      int32_t& result) {
  LastStatus = status::kNone;
  if (path.empty()) {
    result = 0;
    return true;
  }

  platform::File file;
  if (!file.Open(path, platform::OpenMode::ReadData)) {
    const int32_t status = file.Status();
    // A locked file is not an error: it simply has no signature this time.
    LastStatus = status == kSharingViolation ? status::kNone : status;
    return false;
  }

  // One buffer per thread, kept for the thread's life: allocating it per file would cost
  // more than reading a small file, and the signature pass reads on several threads.
  unsigned char* const buffer =
      platform::ThreadReadBuffer(platform::kSigningBufferSlot, kReadBytes);

  uint32_t crc = 0;  // libdeflate keeps the register inverted: 0 is the 0xFFFFFFFF preset
  for (;;) {
    const int64_t got = file.Read(buffer, kReadBytes);
    if (got < 0) {
      LastStatus = file.Status();
      return false;
    }
    const size_t size = static_cast<size_t>(got);
    size_t done = 0;
    do {
      if ((progress != nullptr && progress->Tick()) ||
          (stop != nullptr && stop->load(std::memory_order_relaxed))) {
        // A signature cut short is not the file's signature; the record stays without one.
        LastStatus = status::kUserAbort;
        return false;
      }
      const size_t slice = std::min(kTickBytes, size - done);
      crc = libdeflate_crc32(crc, buffer + done, slice);
      done += slice;
    } while (done < size);
    if (size < kReadBytes) break;
  }
  result = static_cast<int32_t>(crc);
  return true;
}
