// The one byte-for-byte comparison of two streams of bytes: files, or what the unarchiver streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

// How much of each side a comparison reads at a time.
inline constexpr size_t kByteCheckChunk = size_t{256} << 10;

// Where compared bytes come from: Fill puts `size` bytes at `into`, fewer only where the
// bytes end, and answers how many; -1 when they cannot be read.
class ByteSource {
 public:
  virtual int64_t Fill(unsigned char* into, size_t size) = 0;

 protected:
  ByteSource() = default;
  ~ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource& operator=(const ByteSource&) = default;
};

// An open file, read on from where it stands.
class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(platform::File& file) : file_(file) {}
  int64_t Fill(unsigned char* into, size_t size) override { return file_.Read(into, size); }

 private:
  platform::File& file_;
};

// How two sources compared to their ends; a source that cannot be read is no answer either
// way and is said to be the one.
enum class ByteComparison { Same, Different, FirstUnreadable, SecondUnreadable };

// Reads both sources to their ends, or to the first difference: sources of other lengths
// differ at the latest where the shorter one ends. `expectedSize` is about how many bytes
// each holds: the page-aligned buffers of the calling thread are no larger than that needs
// (most duplicates are small, and a search may compare hundreds of thousands of pairs),
// and a source that holds more is still read to its end.
ByteComparison CompareBytes(ByteSource& a, ByteSource& b, int64_t expectedSize);
