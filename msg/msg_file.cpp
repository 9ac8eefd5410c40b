// The message catalogue: compiling the language source file, reading texts through a small cache.
#include "msg/msg_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <random>
#include <system_error>
#include <vector>

#include <libdeflate.h>

#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_source.h"
#include "msg/report_error.h"
#include "msg/run_time_error.h"
#include "msg/status.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/program_file.h"
#include "platform/utf8.h"

// Turns a numbered text source into an indexed file of scrambled records and reads single texts
// back by number. Compile parses the source twice, once to check the numbering and once to lay out
// index and records in memory, then has the finished bytes put in place in one go. Open accepts
// such a file only after checking header, signature and index, and GetMsg then follows an index
// entry to its record, unscrambles it and caches the clear text. Start-up goes through
// OpenMsgFiles, which settles the location, rebuilds if needed and then opens; SetAnswerTexts
// takes its words from MsgFile, so that must be installed first. Failure reasons travel in
// LastStatus.
std::unique_ptr<TMsgFile> MsgFile;

std::string YesWord = "YES";
std::string NoWord = "NO";
std::string TrueWord = "TRUE";
std::string FalseWord = "FALSE";
char YesChar = 'Y';
char NoChar = 'N';
char TrueChar = 'T';
char FalseChar = 'F';
// The order is upper and lower case of the first answer, then of the second, as SetAnswerPair
// rebuilds it.
std::string YesNoChars = "YyNn";
std::string TrueFalseChars = "TtFf";

namespace {

constexpr size_t kAnswerWordLength = 20;
constexpr uint16_t kProgramCacheLimit = 100;

// Header layout of the compiled file.
constexpr size_t kTitleOffset = 0;
constexpr size_t kNameOffset = 20;
constexpr size_t kFieldSize = 20;
constexpr size_t kSignatureOffset = 40;
constexpr size_t kCountOffset = 50;
constexpr size_t kKeyOffset = 54;
constexpr char kTitle[] = "ZOQ, Inc. Msg File";
// After the records: the fingerprint of the source the file was built from. A file
// without one (built by an older version) counts as built from another source.
constexpr uint8_t kSourceMark[4] = {'M', 'S', 'G', 0x1A};
constexpr size_t kFingerprintSize = kMsgFingerprintSize;

// Status codes of the catalogue.
constexpr int32_t kStatusBadSignature = 154;
constexpr int32_t kStatusSeekFail = 156;
constexpr int32_t kStatusShortHeader = 161;
constexpr int32_t kStatusHardwareFailure = 162;
constexpr int32_t kStatusLineSync = 1103;
constexpr int32_t kStatusRowRange = 8052;
constexpr int32_t kStatusDamaged = kStatusBadSignature;  // index or records outside the file
constexpr int32_t kStatusNoMemory = 20008;

// Writes the low byte first whatever the machine's own byte order, so a compiled file reads the
// same everywhere.
void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The upper bound 65534 keeps 65535 out of the keys chosen here; a key passed to Compile is not
// limited that way.
uint16_t RandomKey() {
  // A generator of our own: the key must not disturb any other user of random numbers.
  uint32_t seed = static_cast<uint32_t>(platform::MonotonicMs());
  try {
    std::random_device device;
    seed ^= device();
  } catch (...) {
    // No random device: the millisecond counter alone seeds the key.
  }
  std::minstd_rand generator(seed == 0 ? 1 : seed);
  return static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(0, 65534)(generator));
}

// Accepts null, since CreateBusyWindow may supply no window.
void Tick(BusyTicker* busy) {
  // Esc does not stop building the language file: the answer is not used.
  if (busy != nullptr) busy->Tick();
}

// Reads from the current position to the end, so a file already read from must be rewound first.
// After a false answer contents holds only the part read so far.
bool ReadWholeFile(platform::File& file, std::string& contents) {
  contents.clear();
  char buffer[64 * 1024];
  for (;;) {
    const int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    contents.append(buffer, static_cast<size_t>(got));
  }
}

RebuildResult CompileNow(const std::string& msxName, const std::string& msgName,
                         int32_t neededTexts) {
  std::unique_ptr<TMsgFile> built =
      TMsgFile::Compile(msxName, msgName, kMsgSignature, std::nullopt, neededTexts);
  return built ? RebuildResult::Rebuilt : RebuildResult::EndProgram;
}

std::string Fingerprint(const std::string& source) {
  std::string bytes(reinterpret_cast<const char*>(kSourceMark), sizeof kSourceMark);
  const uint64_t size = source.size();
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(size >> (8 * i)));
  const uint32_t crc = libdeflate_crc32(0, source.data(), source.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  return bytes;
}

// Whether the compiled file ends with the fingerprint of `source`.
bool BuiltFrom(platform::File& compiled, const std::string& source) {
  const int64_t size = compiled.Size();
  if (size < static_cast<int64_t>(kMsgHeaderSize + kFingerprintSize)) return false;
  std::string stored(kFingerprintSize, '\0');
  if (!compiled.Seek(size - static_cast<int64_t>(kFingerprintSize)) ||
      compiled.Read(stored.data(), kFingerprintSize) != static_cast<int64_t>(kFingerprintSize)) {
    return false;
  }
  return stored == Fingerprint(source);
}

}  // namespace

// XORs the text with a byte stream that depends on key and number but not on the text, which is
// why a second run restores it. Mixing in the number makes equal texts look different in two
// records. Changing the constants or the mask turns existing files into garbage that Open would
// still accept, since it checks the signature and not the texts.
void ScrambleMsgText(std::string& text, uint16_t key, int32_t number) {
  uint32_t state = static_cast<uint32_t>(key) ^ static_cast<uint32_t>(number);
  for (char& c : text) {
    state = state * 134775813u + 1u;
    // Scales the state to 0..254 by taking the upper half of a 64-bit product. With key 0 and
    // number 1 the first state is 134775814 and the mask 8, so 'A' (0x41) becomes 'I' (0x49).
    const auto mask = static_cast<uint8_t>((static_cast<uint64_t>(state) * 255u) >> 32);
    c = static_cast<char>(static_cast<uint8_t>(c) ^ mask);
  }
}

TMsgFile::TMsgFile(uint16_t cacheLimit, std::unique_ptr<platform::File> file)
    : cacheLimit_(cacheLimit), file_(std::move(file)) {}

// Defined here because the header only declares platform::File, and deleting file_ needs the full
// type.
TMsgFile::~TMsgFile() = default;

// Comes straight from the header bytes, so it is 0 in an object under construction until Compile
// stores the count, and unverified in Open until IndexFitsTheFile has run.
int32_t TMsgFile::Count() const { return static_cast<int32_t>(GetLe32(&header_[kCountOffset])); }

uint16_t TMsgFile::Key() const {
  return static_cast<uint16_t>(header_[kKeyOffset] | header_[kKeyOffset + 1] << 8);
}

namespace {

// Whether a compiled file's count, index and records all lie within its bytes, so that
// every text of it can be read. A file cut short by an interrupted build, or damaged
// since, fails.
bool IndexFitsTheFile(platform::File& file, int32_t count) {
  const int64_t size = file.Size();
  if (count < 0 || size < 0) return false;
  const int64_t recordsStart = kMsgHeaderSize + 4 * static_cast<int64_t>(count);
  if (recordsStart > size) return false;
  std::string bytes;
  if (!file.Seek(0) || !ReadWholeFile(file, bytes) || static_cast<int64_t>(bytes.size()) != size)
    return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int32_t n = 0; n < count; ++n) {
    const int64_t offset = GetLe32(data + kMsgHeaderSize + 4 * static_cast<size_t>(n));
    if (offset < recordsStart || offset >= size) return false;
    if (offset + 1 + data[offset] > size) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TMsgFile> TMsgFile::Open(const std::string& name, uint16_t cacheLimit,
                                         const MsgSignature& signature) {
  auto file = std::make_unique<platform::File>();
  if (!file->Open(platform::ForceExtension(name, "MSX"), platform::OpenMode::OwnRead)) {
    LastStatus = file->Status();
    return nullptr;
  }
  std::unique_ptr<TMsgFile> catalogue(new TMsgFile(cacheLimit, std::move(file)));
  if (catalogue->file_->Read(catalogue->header_.data(), kMsgHeaderSize) != kMsgHeaderSize) {
    LastStatus = kStatusShortHeader;
    return nullptr;
  }
  if (!std::equal(signature.begin(), signature.end(),
                  catalogue->header_.begin() + kSignatureOffset)) {
    LastStatus = kStatusBadSignature;
    return nullptr;
  }
  if (!IndexFitsTheFile(*catalogue->file_, catalogue->Count())) {
    LastStatus = kStatusDamaged;
    return nullptr;
  }
  return catalogue;
}

namespace {

// The fixed header of a compiled file: title, file name, signature and scrambling key
// (the count is filled in once the texts are known).
void FillHeader(std::array<uint8_t, kMsgHeaderSize>& header, const std::string& msxName,
                const MsgSignature& signature, uint16_t key) {
  header.fill(0);
  header[kTitleOffset] = 0x0D;
  header[kTitleOffset + 1] = 0x0A;
  std::memcpy(&header[kTitleOffset + 2], kTitle, kFieldSize - 2);
  header[kNameOffset] = 0x0D;
  header[kNameOffset + 1] = 0x0A;
  std::memcpy(&header[kNameOffset + 2], msxName.data(), std::min(msxName.size(), kFieldSize - 2));
  std::copy(signature.begin(), signature.end(), header.begin() + kSignatureOffset);
  header[kKeyOffset] = static_cast<uint8_t>(key);
  header[kKeyOffset + 1] = static_cast<uint8_t>(key >> 8);
}

// The first pass over the source: the numbers must run 1, 2, 3 ... in file order, no text
// may be cut short and none of the first `neededTexts` may be missing. Answers the number
// of texts, or none with the fault reported.
std::optional<int32_t> CountTexts(const std::vector<std::string>& lines, int32_t neededTexts,
                                  BusyTicker* busy) {
  int32_t count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Tick(busy);
    const MsgSourceLine line = ParseMsgSourceLine(lines[i]);
    if (!line.isMessage) continue;
    ++count;
    if (line.number != count) {
      ReportError("SysMsg line sync error", "Line: " + std::to_string(i + 1), true);
      LastStatus = kStatusLineSync;
      return std::nullopt;
    }
    // A file cut off in the middle of a text (an interrupted copy, a full disk) would
    // otherwise give the program a text that is only its beginning.
    if (line.cutShort) {
      ReportError("SysMsg text cut short: " + std::to_string(line.number),
                  "Line: " + std::to_string(i + 1), true);
      LastStatus = kStatusLineSync;
      return std::nullopt;
    }
  }
  // The texts the program uses must all be there: a catalogue that ends early would answer
  // placeholders for the rest.
  if (count < neededTexts) {
    ReportError("SysMsg text missing: " + std::to_string(count + 1),
                "Line: " + std::to_string(lines.size() + 1), true);
    LastStatus = kStatusLineSync;
    return std::nullopt;
  }
  return count;
}

// The second pass: the index, then the records, each a length byte and scrambled text.
std::vector<uint8_t> IndexAndRecords(const std::vector<std::string>& lines, int32_t count,
                                     uint16_t key, BusyTicker* busy) {
  const size_t indexSize = 4 * static_cast<size_t>(count);
  std::vector<uint8_t> body(indexSize);
  for (const std::string& raw : lines) {
    Tick(busy);
    MsgSourceLine line = ParseMsgSourceLine(raw);
    if (!line.isMessage) continue;
    const size_t offset = kMsgHeaderSize + body.size();
    PutLe32(&body[4 * static_cast<size_t>(line.number - 1)], static_cast<uint32_t>(offset));
    ScrambleMsgText(line.text, key, line.number);
    body.push_back(static_cast<uint8_t>(line.text.size()));
    body.insert(body.end(), line.text.begin(), line.text.end());
  }
  return body;
}

// Writes the compiled file whole under a new name and renames it over the old file only
// when complete: a build cut short never leaves a compiled file that looks current.
bool WriteCompiled(const std::string& msxName, const std::array<uint8_t, kMsgHeaderSize>& header,
                   const std::vector<uint8_t>& body, const std::string& source) {
  std::string bytes(reinterpret_cast<const char*>(header.data()), kMsgHeaderSize);
  bytes.append(reinterpret_cast<const char*>(body.data()), body.size());
  bytes.append(Fingerprint(source));
  int32_t status = 0;
  switch (platform::ReplaceOwnFile(msxName, bytes, status)) {
    case platform::ReplaceResult::Replaced:
    case platform::ReplaceResult::RewrittenInPlace:  // complete, and checked when opened
      break;
    case platform::ReplaceResult::WriteFailed: throw RunTimeError{run_time::kDiskWrite};
    case platform::ReplaceResult::Refused:
    case platform::ReplaceResult::NotCreated:
      ReportError("File error : " + msxName, ErrorText(status), true);
      LastStatus = status;
      return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TMsgFile> TMsgFile::Compile(const std::string& msxName, const std::string& msgName,
                                            const MsgSignature& signature,
                                            std::optional<uint16_t> key, int32_t neededTexts) {
  std::unique_ptr<TMsgFile> catalogue(new TMsgFile(0, std::make_unique<platform::File>()));
  catalogue->building_ = true;
  std::unique_ptr<BusyTicker> busy = CreateBusyWindow("Creating Lang file", 10);
  const uint16_t chosenKey = key ? *key : RandomKey();
  FillHeader(catalogue->header_, msxName, signature, chosenKey);

  // The source is read and checked whole before any file is written: a source that does
  // not compile leaves the compiled file there was as it was.
  platform::File source;
  if (!source.Open(msgName, platform::OpenMode::OwnRead)) return nullptr;
  std::string contents;
  if (!ReadWholeFile(source, contents)) throw RunTimeError{run_time::kDiskRead};
  const std::vector<std::string> lines = SplitMsgSourceLines(contents);
  const std::optional<int32_t> count = CountTexts(lines, neededTexts, busy.get());
  if (!count) return nullptr;
  const std::vector<uint8_t> body = IndexAndRecords(lines, *count, chosenKey, busy.get());
  PutLe32(&catalogue->header_[kCountOffset], static_cast<uint32_t>(*count));
  if (!WriteCompiled(msxName, catalogue->header_, body, contents)) return nullptr;
  if (busy) busy->Hide();
  return catalogue;
}

std::string TMsgFile::GetMsg(int32_t number) {
  if (number == -1) return {};
  const std::string numberText = std::to_string(number);
  if (number < 1) {
    LastStatus = kStatusRowRange;
    return "Invalid Msg# " + numberText;
  }
  // The test on building_ is needed because Compile has already set the count, so a number in
  // range would otherwise go on to a file that was not opened.
  if (number > Count() || building_) {
    LastStatus = kStatusRowRange;
    return "Attempt to read past End Of File: " + numberText;
  }

  auto hit = std::find_if(cache_.begin(), cache_.end(),
                          [number](const auto& entry) { return entry.first == number; });
  if (hit != cache_.end()) {
    // Moves the found entry to the front without copying its text; the back of the list is thus
    // the entry unused for longest.
    cache_.splice(cache_.begin(), cache_, hit);
    return cache_.front().second;
  }

  uint8_t indexEntry[4];
  // Entry n lies at 56 + 4 * (n - 1), so message 3 is looked up at byte 64. A failure here yields
  // a placeholder text, whereas one in the record itself throws.
  if (!file_->Seek(kMsgHeaderSize + 4 * (static_cast<int64_t>(number) - 1)) ||
      file_->Read(indexEntry, sizeof indexEntry) != sizeof indexEntry) {
    LastStatus = kStatusSeekFail;
    return "Seek Fail- Msg# " + numberText;
  }
  // An offset of 2 GB or more turns negative here and is refused below.
  const auto offset = static_cast<int32_t>(GetLe32(indexEntry));
  uint8_t length = 0;
  if (offset < 0 || !file_->Seek(offset) || file_->Read(&length, 1) != 1) {
    throw RunTimeError{run_time::kDiskRead};
  }
  std::string text(length, '\0');
  if (file_->Read(text.data(), length) != length) throw RunTimeError{run_time::kDiskRead};
  ++fileReads_;
  ScrambleMsgText(text, Key(), number);

  if (cacheLimit_ > 0) {
    try {
      // Evicts before inserting, so the cache does not grow past its limit. A limit of 0 skips
      // this block and each call reads the file.
      if (cache_.size() >= cacheLimit_) cache_.pop_back();
      cache_.emplace_front(number, text);
    } catch (const std::bad_alloc&) {
      // Failing to cache does not fail the call: the text has been read and is still returned.
      LastStatus = kStatusNoMemory;
    }
  }
  return text;
}

std::string GetMsg(int32_t number) {
  if (MsgFile) return MsgFile->GetMsg(number);
  if (number == -1) return {};
  return "Invalid Msg# " + std::to_string(number);
}

RebuildResult RebuildIfStale(const std::string& name) {
  return RebuildIfStale(name, platform::ForceExtension(name, "MSX"), 0);
}

std::string CompiledMsgName(const std::string& name) {
  const std::string beside = platform::ForceExtension(name, "MSX");
  if (!FileExists(platform::ForceExtension(name, "MSG"))) return beside;
  const std::string folder = platform::JustDirName(name);
  const std::string chosen =
      platform::OwnFilesDirectory(folder.empty() ? "." : folder, platform::UserCacheDirectory());
  // Without a cache folder the compiled file is tried beside its source all the same, and
  // the failure to write it is reported there.
  return chosen.empty() ? beside : chosen + platform::JustFileName(beside);
}

RebuildResult RebuildIfStale(const std::string& name, const std::string& msxName,
                             int32_t neededTexts) {
  const std::string msgName = platform::ForceExtension(name, "MSG");
  // A compiled file may be shipped without its source: then it is used as it is.
  if (!FileExists(msgName)) return RebuildResult::Current;
  if (!FileExists(msxName)) return CompileNow(msxName, msgName, neededTexts);

  platform::File compiled;
  if (!compiled.Open(msxName, platform::OpenMode::OwnRead)) {
    const int32_t status = compiled.Status();
    if (status == kStatusHardwareFailure) return RebuildResult::Current;
    ReportError("Problem opening " + msxName, ErrorText(status), true);
    LastStatus = status;
    return RebuildResult::EndProgram;
  }
  // A compiled file that is cut short or damaged (an interrupted build of an older
  // version, a disk fault), or that lacks texts the program needs, is built again, however
  // new it is.
  const std::unique_ptr<TMsgFile> checked = TMsgFile::Open(msxName, 0, kMsgSignature);
  if (!checked || checked->Count() < neededTexts) return CompileNow(msxName, msgName, neededTexts);
  platform::File source;
  if (!source.Open(msgName, platform::OpenMode::OwnRead)) return RebuildResult::Current;
  platform::DirEntry compiledEntry;
  platform::DirEntry sourceEntry;
  const bool stamped = compiled.Stat(compiledEntry) && source.Stat(sourceEntry);
  if (stamped && sourceEntry.mtime > compiledEntry.mtime)
    return CompileNow(msxName, msgName, neededTexts);
  // Dates can deceive (an upgrade that keeps them, a copied program folder): the compiled
  // file must have been built from these very bytes.
  std::string contents;
  if (!ReadWholeFile(source, contents)) throw RunTimeError{run_time::kDiskRead};
  if (!BuiltFrom(compiled, contents)) return CompileNow(msxName, msgName, neededTexts);
  return RebuildResult::Current;
}

bool OpenMsgFiles(const std::string& name1, const std::string& name2,
                  std::unique_ptr<TMsgFile>& file1, std::unique_ptr<TMsgFile>& file2, int& exitCode,
                  int32_t neededTexts) {
  exitCode = 0;
  auto openOne = [&exitCode, neededTexts](const std::string& name,
                                          std::unique_ptr<TMsgFile>& file) {
    const std::string msxName = CompiledMsgName(name);
    if (RebuildIfStale(name, msxName, neededTexts) == RebuildResult::EndProgram) {
      exitCode = 1;
      return false;
    }
    file = TMsgFile::Open(msxName, kProgramCacheLimit, kMsgSignature);
    if (!file) {
      ReportError("Language File Error : " + name, ErrorText(LastStatus), true);
      exitCode = 1;
      return false;
    }
    // A compiled file shipped without its source may lack texts as well.
    if (file->Count() < neededTexts) {
      const int32_t missing = file->Count() + 1;
      file.reset();
      ReportError("Language File Error : " + name,
                  "SysMsg text missing: " + std::to_string(missing), true);
      exitCode = 1;
      return false;
    }
    return true;
  };
  if (!openOne(name1, file1)) return false;
  file2.reset();
  if (name2.empty() || name2 == name1) return true;
  return openOne(name2, file2);
}

namespace {
// The temporary folder of the test catalogue, removed when the process ends.
struct TestCatalogueFolder {
  std::filesystem::path path;
  ~TestCatalogueFolder() { Remove(); }
  void Remove() {
    // An empty path means there is no folder to delete, which is the state before the first test
    // catalogue and after each removal.
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    path.clear();
  }
};
TestCatalogueFolder testFolder;
}  // namespace

bool UseCatalogueForTests(const std::string& msgSourcePath) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return false;
  std::string pattern = (base / "gemellix-msg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const std::string msxName = pattern + "/ENGLISH.MSX";
  std::unique_ptr<TMsgFile> built = TMsgFile::Compile(msxName, msgSourcePath, kMsgSignature);
  std::unique_ptr<TMsgFile> opened =
      built ? TMsgFile::Open(msxName, kProgramCacheLimit, kMsgSignature) : nullptr;
  built.reset();
  if (!opened) {
    std::filesystem::remove_all(pattern, error);
    return false;
  }
  MsgFile = std::move(opened);
  testFolder.Remove();
  testFolder.path = pattern;
  return true;
}

char AnswerKey(int32_t number) {
  const std::string text = GetMsg(number);
  std::string_view word;
  if (const size_t equals = text.find('='); equals != std::string::npos) {
    word = std::string_view(text).substr(equals + 1);
    word = word.substr(0, word.find('='));
  }
  word = TrimmedMsgText(word);
  if (word.size() != 1) platform::Beep(700, 100);
  return word.empty() ? '\0' : word.front();
}

namespace {
// Converts ASCII letters only and does not depend on the locale; other bytes pass unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void SetAnswerPair(int32_t firstKey, int32_t secondKey, char& first, char& second,
                   std::string& accepted) {
  accepted.clear();
  if (const char c = AnswerKey(firstKey); c != '\0') first = c;
  if (const char c = AnswerKey(secondKey); c != '\0') second = c;
  accepted = {Upper(first), Lower(first), Upper(second), Lower(second)};
}
}  // namespace

void SetAnswerTexts(int32_t yesKey, int32_t noKey, int32_t trueKey, int32_t falseKey,
                    int32_t yesWordMsg, int32_t noWordMsg, int32_t trueWordMsg,
                    int32_t falseWordMsg) {
  SetAnswerPair(yesKey, noKey, YesChar, NoChar, YesNoChars);
  SetAnswerPair(trueKey, falseKey, TrueChar, FalseChar, TrueFalseChars);
  if (!MsgFile) return;
  YesWord = utf8::FirstChars(MsgFile->GetMsg(yesWordMsg), kAnswerWordLength);
  NoWord = utf8::FirstChars(MsgFile->GetMsg(noWordMsg), kAnswerWordLength);
  TrueWord = utf8::FirstChars(MsgFile->GetMsg(trueWordMsg), kAnswerWordLength);
  FalseWord = utf8::FirstChars(MsgFile->GetMsg(falseWordMsg), kAnswerWordLength);
}

// A status failure of whatever kind reads as "not there", and so does a directory that happens to
// bear the name.
bool FileExists(const std::string& name) {
  platform::DirEntry entry;
  int32_t status = 0;
  return !name.empty() && platform::StatPath(name, entry, status) &&
         entry.type != platform::EntryType::Directory;
}

bool SearchPath(const std::string& name, std::string& fullName) {
  const std::optional<std::string> found = platform::FindProgram(name);
  if (!found) return false;
  fullName = *found;
  return true;
}
