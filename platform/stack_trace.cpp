// The call stack of a crash: frames by the unwinder, modules by /proc/self/maps, names by
// the modules' own symbol tables. Only static buffers and async-signal-safe system calls
// once prepared: this runs inside a fatal signal's handler, possibly with the heap broken.
#include "platform/stack_trace.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The frames of the handler itself (and of backtrace) lie above the interrupted one.
constexpr int kHandlerFrames = 16;
constexpr size_t kPathCapacity = 512;
constexpr size_t kNameCapacity = 256;
constexpr int kMaxSections = 256;
constexpr size_t kSymbolsPerRead = 1024;

uintptr_t programBase = 0;
bool programBaseKnown = false;

// Where one frame's address lies: the mapped file and the address that file was loaded at.
struct FrameModule {
  bool mapped = false;
  uintptr_t base = 0;
  char path[kPathCapacity];
};

// Static, not on the stack: the handler may run on a small alternate signal stack.
void* rawFrames[kMaxStackFrames + kHandlerFrames];
FrameModule modules[kMaxStackFrames];
Elf64_Shdr sections[kMaxSections];
Elf64_Sym symbols[kSymbolsPerRead];
char mapsChunk[4096];
char mapsLine[kPathCapacity + 128];
char lastBasePath[kPathCapacity];
uintptr_t lastBaseStart = 0;
char symbolName[kNameCapacity];

int FindProgramBase(dl_phdr_info* info, size_t, void*) {
  // The first object listed is the program itself.
  programBase = info->dlpi_addr;
  programBaseKnown = true;
  return 1;
}

// The address whose module and function a frame belongs to: a return address lies just
// after its call, which may be the last instruction of its function.
uintptr_t LookupAddress(const StackTrace& trace, int i) {
  const uintptr_t address = trace.frames[i];
  return i >= trace.firstReturn && address > 0 ? address - 1 : address;
}

void CopyText(char* to, size_t capacity, const char* from, size_t length) {
  if (length >= capacity) length = capacity - 1;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// Reads a hexadecimal number at `p`, leaving `p` after it.
uintptr_t ParseHex(const char*& p) {
  uintptr_t value = 0;
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<uintptr_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<uintptr_t>(c - 'a' + 10);
    } else {
      return value;
    }
  }
}

// Skips the blank-separated field at `p` and the blanks around it.
const char* SkipField(const char* p) {
  while (*p == ' ') ++p;
  while (*p != '\0' && *p != ' ') ++p;
  while (*p == ' ') ++p;
  return p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path".
void TakeMapsLine(const char* line, const StackTrace& trace) {
  const char* p = line;
  const uintptr_t start = ParseHex(p);
  if (*p++ != '-') return;
  const uintptr_t end = ParseHex(p);
  p = SkipField(p);  // the permissions
  const uintptr_t offset = ParseHex(p);
  p = SkipField(p);  // the device
  p = SkipField(p);  // the inode
  const char* path = p;
  if (*path == '\0') return;  // anonymous memory belongs to no module
  // A file's first mapping (offset 0) lies where the whole file was loaded; its later
  // mappings share that base.
  if (offset == 0) {
    CopyText(lastBasePath, sizeof lastBasePath, path, std::strlen(path));
    lastBaseStart = start;
  }
  const uintptr_t base = std::strcmp(path, lastBasePath) == 0 ? lastBaseStart : start - offset;
  for (int i = 0; i < trace.count; ++i) {
    const uintptr_t address = LookupAddress(trace, i);
    if (modules[i].mapped || address < start || address >= end) continue;
    modules[i].mapped = true;
    modules[i].base = base;
    CopyText(modules[i].path, sizeof modules[i].path, path, std::strlen(path));
  }
}

void FindModules(const StackTrace& trace) {
  for (int i = 0; i < trace.count; ++i) modules[i].mapped = false;
  lastBasePath[0] = '\0';
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t lineLength = 0;
  bool lineTooLong = false;
  for (;;) {
    const ssize_t got = read(fd, mapsChunk, sizeof mapsChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; ++k) {
      const char c = mapsChunk[k];
      if (c != '\n') {
        if (lineLength + 1 < sizeof mapsLine) {
          mapsLine[lineLength++] = c;
        } else {
          lineTooLong = true;
        }
        continue;
      }
      mapsLine[lineLength] = '\0';
      if (!lineTooLong) TakeMapsLine(mapsLine, trace);
      lineLength = 0;
      lineTooLong = false;
    }
  }
  close(fd);
}

bool ReadAt(int fd, void* into, size_t length, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t got = pread(fd, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The function of an ELF file loaded at `base` that holds `address`: its name into symbolName and the offset in it. The full symbol table is preferred (it
// holds file-local functions too), the dynamic one serves a stripped file.
bool FindFunction(int fd, uintptr_t address, uintptr_t base, uintptr_t& inFunction) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, &header, sizeof header, 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
      header.e_shnum > kMaxSections)
    return false;
  if (!ReadAt(fd, sections, header.e_shnum * sizeof(Elf64_Shdr), header.e_shoff)) return false;
  int table = -1;
  for (int pass = 0; pass < 2 && table < 0; ++pass) {
    const uint32_t wanted = pass == 0 ? SHT_SYMTAB : SHT_DYNSYM;
    for (int s = 0; s < header.e_shnum; ++s)
      if (sections[s].sh_type == wanted) table = s;
  }
  if (table < 0 || sections[table].sh_link >= header.e_shnum) return false;
  const Elf64_Shdr symbolTable = sections[table];
  const Elf64_Shdr names = sections[symbolTable.sh_link];
  // A program loaded at a fixed address holds absolute addresses in its symbols.
  const uintptr_t target = header.e_type == ET_EXEC ? address : address - base;

  bool found = false;
  bool foundContains = false;
  uint64_t bestValue = 0;
  uint32_t bestName = 0;
  const size_t count = symbolTable.sh_size / sizeof(Elf64_Sym);
  for (size_t first = 0; first < count; first += kSymbolsPerRead) {
    const size_t batch = count - first < kSymbolsPerRead ? count - first : kSymbolsPerRead;
    if (!ReadAt(fd, symbols, batch * sizeof(Elf64_Sym),
                symbolTable.sh_offset + first * sizeof(Elf64_Sym)))
      return false;
    for (size_t k = 0; k < batch; ++k) {
      const Elf64_Sym& symbol = symbols[k];
      const int type = ELF64_ST_TYPE(symbol.st_info);
      if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF) continue;
      if (symbol.st_value > target) continue;
      const bool contains = target < symbol.st_value + symbol.st_size;
      // A function that holds the address beats the nearest one below it.
      if (contains ? (!foundContains || symbol.st_value > bestValue)
                   : (!foundContains && (!found || symbol.st_value > bestValue))) {
        found = true;
        foundContains = foundContains || contains;
        bestValue = symbol.st_value;
        bestName = symbol.st_name;
      }
    }
  }
  if (!foundContains || bestName >= names.sh_size) return false;
  const size_t length = names.sh_size - bestName < sizeof symbolName - 1 ? names.sh_size - bestName
                                                                         : sizeof symbolName - 1;
  if (!ReadAt(fd, symbolName, length, names.sh_offset + bestName)) return false;
  symbolName[length] = '\0';
  inFunction = target - bestValue;
  return symbolName[0] != '\0';
}

void AddFrameLine(const StackTrace& trace, int i, SafeText& out) {
  const FrameModule& module = modules[i];
  out.Add("STACK: ");
  if (!module.mapped) {
    out.Add("? 0x").AddHex(trace.frames[i]).Add("\n");
    return;
  }
  out.Add(module.path).Add("+0x").AddHex(trace.frames[i] - module.base);
  // The running program is opened through /proc, which names its file even when the file
  // on disk has been replaced since it started.
  const bool isProgram = programBaseKnown && module.base == programBase;
  const char* file = isProgram ? "/proc/self/exe" : module.path;
  if (file[0] == '/') {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      uintptr_t inFunction = 0;
      if (FindFunction(fd, LookupAddress(trace, i), module.base, inFunction))
        out.Add(" ")
            .Add(symbolName)
            .Add("+0x")
            .AddHex(inFunction + (trace.frames[i] - LookupAddress(trace, i)));
      close(fd);
    }
  }
  out.Add("\n");
}

}  // namespace

void PrepareStackTrace() {
  dl_iterate_phdr(&FindProgramBase, nullptr);
  // The first backtrace() loads the unwinder library, which allocates: done here, once.
  void* warmUp[2];
  backtrace(warmUp, 2);
}

void CaptureStack(StackTrace& trace, uintptr_t interrupted) {
  const int got = backtrace(rawFrames, kMaxStackFrames + kHandlerFrames);
  int from = 0;
  trace.firstReturn = 0;
  if (interrupted != 0) {
    for (int i = 0; i < got; ++i) {
      if (reinterpret_cast<uintptr_t>(rawFrames[i]) == interrupted) {
        from = i;
        trace.firstReturn = 1;
        break;
      }
    }
  }
  trace.count = 0;
  for (int i = from; i < got && trace.count < kMaxStackFrames; ++i)
    trace.frames[trace.count++] = reinterpret_cast<uintptr_t>(rawFrames[i]);
}

SafeText& SafeText::Add(const char* text) { return Add(text, std::strlen(text)); }

SafeText& SafeText::Add(const char* text, size_t length) {
  const size_t room = capacity_ - length_;
  if (length > room) length = room;
  std::memcpy(buffer_ + length_, text, length);
  length_ += length;
  return *this;
}

SafeText& SafeText::AddHex(uint64_t value, int minDigits) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0 && n < 16);
  while (n < minDigits && n < 16) digits[n++] = '0';
  char text[16];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return Add(text, static_cast<size_t>(n));
}

SafeText& SafeText::AddDecimal(uint64_t value, int minDigits) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 20);
  while (n < minDigits && n < 20) digits[n++] = '0';
  char text[20];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return Add(text, static_cast<size_t>(n));
}

void WriteSafeText(int fd, const SafeText& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void AddStackLines(const StackTrace& trace, SafeText& out) {
  FindModules(trace);
  for (int i = 0; i < trace.count; ++i) AddFrameLine(trace, i, out);
}

}  // namespace platform
