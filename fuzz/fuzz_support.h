// Shared pieces of the fuzz harnesses: a scratch folder for the files a reader opens by
// name, and quiet, harmless surroundings for code that reports or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The process's scratch folder (made on first use under TMPDIR or /tmp, removed with all
// it holds when the process ends). Error and activity logs are pointed into it, so
// nothing a harness does lands beside the program or in the current directory.
const std::string& ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchPath(std::string_view name);
// Replaces the scratch file `name` with `bytes`; answers its path. Aborts when that
// fails, since the harness would test nothing.
std::string WriteScratch(std::string_view name, std::string_view bytes);
// The whole of a file; empty when it cannot be read.
std::string ReadWhole(const std::string& path);

// Installs the program's message catalogue, compiled from the language source in the
// source tree into the scratch folder, so that texts and settings key words are the
// program's own. Aborts when that fails.
void UseProgramCatalogue();

// Installs a screen port that drops what it is given, so that reports of bad input
// (thousands a second) do not flood standard error.
void QuietReports();

// A harness's work on one input; fuzz_main.cpp hands it each input the fuzzer makes.
int CheckInput(const uint8_t* data, size_t size);

// Thrown by Fail for a check named in GEMELLIX_FUZZ_KNOWN: the input is dropped and the
// fuzzer goes on.
struct KnownFault {};

// A failed check of a harness: prints what differed and aborts, so the fuzzer keeps the
// input as a crash. A check whose message is a line of GEMELLIX_FUZZ_KNOWN (a fault
// already reported, not yet mended) throws KnownFault instead, after noting the message
// once in the file GEMELLIX_FUZZ_FAILURES names (when set); so a long run goes on looking
// for other faults.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

// The pieces of `text` between separators (a separator at the very end adds no empty piece).
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// The bytes of an input as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
