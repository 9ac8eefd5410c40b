// Buffers that file data is read into, aligned to a page.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace platform {

// The kernel copies a file's cached pages markedly faster into a page-aligned buffer than
// into memory at the 16-byte alignment malloc gives (a quarter to a third of the time of
// reading a large warm file).
inline constexpr std::align_val_t kReadBufferAlignment{4096};

struct ReadBufferDelete {
  void operator()(unsigned char* bytes) const { ::operator delete[](bytes, kReadBufferAlignment); }
};
using ReadBuffer = std::unique_ptr<unsigned char[], ReadBufferDelete>;

inline ReadBuffer MakeReadBuffer(size_t bytes) {
  return ReadBuffer(static_cast<unsigned char*>(::operator new[](bytes, kReadBufferAlignment)));
}

// A page-aligned buffer of at least `bytes` kept for the calling thread's life, one per
// `slot` (0 to kThreadBufferSlots - 1), grown when a larger one is asked for: reading many
// small files must not allocate per file. It is held through a POSIX thread key, not a
// thread_local object: glibc registers a thread_local's destructor with an allocation that,
// when memory is exhausted, aborts the process instead of failing. Here exhausted memory
// is std::bad_alloc, which the fatal path reports as such.
inline constexpr int kThreadBufferSlots = 4;
// The slots' users: a thread may sign files, read files in step and compare them, one
// after the other.
inline constexpr int kSigningBufferSlot = 0;
inline constexpr int kCompareBufferSlotA = 1;
inline constexpr int kCompareBufferSlotB = 2;
// Reading the files of one size in step: a piece of each, side by side.
inline constexpr int kInStepBufferSlot = 3;
unsigned char* ThreadReadBuffer(int slot, size_t bytes);

}  // namespace platform
