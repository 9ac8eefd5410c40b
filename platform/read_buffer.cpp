// Page-aligned read buffers kept per thread through a POSIX thread key.
#include "platform/read_buffer.h"

#include <pthread.h>

#include <array>
#include <memory>
#include <new>

namespace platform {
namespace {

// Finds the calling thread's record through one process-wide key, making it on first use, and
// replaces the asked slot's buffer when it is too small. The key's destructor frees the record and
// its buffers at thread exit.
struct ThreadBuffers {
  std::array<unsigned char*, kThreadBufferSlots> bytes{};
  std::array<size_t, kThreadBufferSlots> sizes{};
};

void FreeThreadBuffers(void* data) {
  auto* buffers = static_cast<ThreadBuffers*>(data);
  for (unsigned char* bytes : buffers->bytes) {
    if (bytes != nullptr) ::operator delete[](bytes, kReadBufferAlignment);
  }
  delete buffers;
}

pthread_key_t BuffersKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    if (pthread_key_create(&made, FreeThreadBuffers) != 0) throw std::bad_alloc();
    return made;
  }();
  return key;
}

ThreadBuffers& BuffersOfThisThread() {
  const pthread_key_t key = BuffersKey();
  if (void* held = pthread_getspecific(key)) return *static_cast<ThreadBuffers*>(held);
  auto buffers = std::make_unique<ThreadBuffers>();
  if (pthread_setspecific(key, buffers.get()) != 0) throw std::bad_alloc();
  // Released only once the key holds the pointer; if setting it fails, the unique_ptr still frees
  // the record.
  return *buffers.release();
}

}  // namespace

unsigned char* ThreadReadBuffer(int slot, size_t bytes) {
  ThreadBuffers& buffers = BuffersOfThisThread();
  const auto at = static_cast<size_t>(slot);
  // An 8192-byte slot serves 4096 as is; asking for 16384 replaces it, losing its contents and
  // invalidating earlier pointers.
  if (buffers.sizes[at] < bytes) {
    // Allocated before the old buffer is freed, so a throw leaves the slot intact.
    ReadBuffer grown = MakeReadBuffer(bytes);
    if (buffers.bytes[at] != nullptr) ::operator delete[](buffers.bytes[at], kReadBufferAlignment);
    buffers.bytes[at] = grown.release();
    buffers.sizes[at] = bytes;
  }
  return buffers.bytes[at];
}

}  // namespace platform
