// Fuzzes compiling a language source: a source that compiles must give a compiled file
// that opens and answers every message with its text from the source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msg/msg_file.h"
#include "msg/msg_source.h"
#include "msg/run_time_error.h"

namespace {

constexpr uint16_t kKey = 0x2A5C;

// The message texts of a source in file order, split as the compiler splits its lines;
// `cutShort` tells whether any of them is cut short.
std::vector<std::string> SourceTexts(std::string_view source, bool& cutShort) {
  std::vector<std::string> texts;
  cutShort = false;
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  for (std::string_view line : fuzz::SplitAt(source, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const MsgSourceLine parsed = ParseMsgSourceLine(line);
    if (parsed.isMessage) texts.push_back(parsed.text);
    cutShort = cutShort || (parsed.isMessage && parsed.cutShort);
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir();
  fuzz::QuietReports();
  return 0;
}

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  const std::string_view source = fuzz::AsText(data, size);
  const std::string msgName = fuzz::WriteScratch("ENGLISH.MSG", source);
  const std::string msxName = fuzz::ScratchPath("ENGLISH.MSX");
  std::unique_ptr<TMsgFile> built = TMsgFile::Compile(msxName, msgName, kMsgSignature, kKey);
  if (!built) return 0;
  built.reset();

  std::unique_ptr<TMsgFile> opened = TMsgFile::Open(msxName, 8, kMsgSignature);
  if (!opened) fuzz::Fail("a compiled file does not open");
  bool cutShort = false;
  const std::vector<std::string> texts = SourceTexts(source, cutShort);
  if (cutShort) fuzz::Fail("a source with a text cut short compiled");
  if (opened->Count() != static_cast<int32_t>(texts.size()))
    fuzz::Fail("the compiled file counts other messages",
               std::to_string(opened->Count()) + " for " + std::to_string(texts.size()));
  try {
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string text = opened->GetMsg(static_cast<int32_t>(i + 1));
      if (text != texts[i])
        fuzz::Fail("a compiled message differs from its source",
                   "[" + texts[i] + "] became [" + text + "]");
    }
  } catch (const RunTimeError& error) {
    fuzz::Fail("a freshly compiled file cannot be read",
               "run-time error " + std::to_string(error.code));
  }
  return 0;
}
