// The call stack of a crash: captured and described inside a fatal signal's handler.
//
// Everything after PrepareStackTrace is async-signal-safe: no allocation, no locks, only
// system calls (open, read, pread, close) on fixed static buffers. Frames are captured
// with glibc's backtrace(), which unwinds by the unwind tables and so also passes through
// frames of shared libraries and the signal trampoline; its one unsafe step (loading the
// unwinder on first use) is done by PrepareStackTrace. Modules come from /proc/self/maps
// and function names from the symbol table of the module's own file, read at crash time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kMaxStackFrames = 64;

struct StackTrace {
  uintptr_t frames[kMaxStackFrames];
  int count = 0;
  // Frames from this index on are return addresses (their call lies just before them);
  // the frames before it are exact instruction addresses (an interrupted instruction).
  int firstReturn = 0;
};

// Loads the unwinder, so that a capture inside a signal handler allocates nothing.
void PrepareStackTrace();

// Captures the calling thread's stack. With `interrupted` (the instruction a signal
// stopped) the frames of the handler above it are dropped and the trace starts there.
void CaptureStack(StackTrace& trace, uintptr_t interrupted = 0);

// A fixed-capacity text that never allocates; what does not fit is dropped.
class SafeText {
 public:
  SafeText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  SafeText& Add(const char* text);
  SafeText& Add(const char* text, size_t length);
  SafeText& AddHex(uint64_t value, int minDigits = 1);
  SafeText& AddDecimal(uint64_t value, int minDigits = 1);
  const char* data() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// Writes the whole text to `fd` (write(2), again after an interruption); stops at the
// first failure.
void WriteSafeText(int fd, const SafeText& text);

// Appends one line per frame: "STACK: " module path, "+0x" offset in it and, when the
// module's symbols name it, the function and "+0x" the offset in that function. An
// address in no mapped file is written as "STACK: ? 0x" and the address.
void AddStackLines(const StackTrace& trace, SafeText& out);

}  // namespace platform
