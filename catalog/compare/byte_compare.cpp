// The one byte-for-byte comparison of two streams of bytes, in the thread's page-aligned buffers.
#include "catalog/compare/byte_compare.h"

#include <algorithm>
#include <cstring>

#include "platform/read_buffer.h"

namespace {

constexpr size_t kPage = 4096;

// The bytes read at a time for sources of about `expectedSize` bytes: one more than that
// (so that a single read finds the end), whole pages, at most a chunk.
size_t PieceFor(int64_t expectedSize) {
  const auto wanted =
      static_cast<size_t>(std::clamp<int64_t>(expectedSize, 0, kByteCheckChunk)) + 1;
  return std::min((wanted + kPage - 1) / kPage * kPage, kByteCheckChunk);
}

}  // namespace

ByteComparison CompareBytes(ByteSource& a, ByteSource& b, int64_t expectedSize) {
  const size_t piece = PieceFor(expectedSize);
  unsigned char* const bytesA = platform::ThreadReadBuffer(platform::kCompareBufferSlotA, piece);
  unsigned char* const bytesB = platform::ThreadReadBuffer(platform::kCompareBufferSlotB, piece);
  for (;;) {
    const int64_t gotA = a.Fill(bytesA, piece);
    if (gotA < 0) return ByteComparison::FirstUnreadable;
    const int64_t gotB = b.Fill(bytesB, piece);
    if (gotB < 0) return ByteComparison::SecondUnreadable;
    if (gotA != gotB) return ByteComparison::Different;
    if (std::memcmp(bytesA, bytesB, static_cast<size_t>(gotA)) != 0)
      return ByteComparison::Different;
    // Fill answers fewer bytes than asked for only where the bytes end.
    if (static_cast<size_t>(gotA) < piece) return ByteComparison::Same;
  }
}
