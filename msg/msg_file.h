// The numbered message catalogue: compiling the language file, reading its texts, answer words.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
class File;
}

// The six bytes that mark a compiled language file (offset 40 of its header).
using MsgSignature = std::array<uint8_t, 6>;
inline constexpr MsgSignature kMsgSignature = {0x02, 0x7D, 0x63, 0x33, 0x2F, 0xE7};

// Sizes of the compiled file's fixed header, and of the fingerprint of its source that
// ends the file: the bytes 'M' 'S' 'G' 0x1A, the source's size (64-bit) and the CRC-32 of
// its bytes, little-endian.
inline constexpr int kMsgHeaderSize = 56;
inline constexpr int kMsgFingerprintSize = 16;

// One catalogue: a compiled language file (ENGLISH.MSX) open for reading, with a cache of
// the most recently used texts; or, while Compile runs, the compiled file being written.
class TMsgFile {
 public:
  // Opens the compiled file that belongs to `name` (its extension replaced by MSX) and
  // checks its header, and its count, index and records against its size, so that every
  // text of a file that opens can be read. None on failure, with the reason in LastStatus
  // (the system's status, 5 for something other than a regular file, 161 for a short
  // header, 154 for a wrong signature or an index or record outside the file).
  static std::unique_ptr<TMsgFile> Open(const std::string& name, uint16_t cacheLimit,
                                        const MsgSignature& signature);
  // Writes the compiled file msxName from the source file msgName. None on failure (the
  // reason reported where the program reports one, and left in LastStatus). The source is
  // checked whole first, and the new file replaces the old one only once complete, so a
  // failed or interrupted build leaves the compiled file there was. A source whose numbers
  // jump ("SysMsg line sync error"), whose text is cut short (an opening apostrophe without
  // its closing one, or a number with nothing after it: "SysMsg text cut short: n"), or
  // that ends before text `neededTexts` ("SysMsg text missing: n") does not compile; each
  // is reported with the line and LastStatus 1103. `key` fixes the scrambling key (tests);
  // without it a random key 0..65534 is chosen. The file ends with the fingerprint of the
  // source (its size and the CRC-32 of its bytes) after the records. Throws RunTimeError
  // when the source cannot be read or the new file cannot be written.
  static std::unique_ptr<TMsgFile> Compile(const std::string& msxName, const std::string& msgName,
                                           const MsgSignature& signature,
                                           std::optional<uint16_t> key = std::nullopt,
                                           int32_t neededTexts = 0);
  ~TMsgFile();
  TMsgFile(const TMsgFile&) = delete;
  TMsgFile& operator=(const TMsgFile&) = delete;

  // The text of message `number`: "" for -1; a placeholder with LastStatus 8052 for a
  // number outside 1..Count() ("Invalid Msg# n" below 1, "Attempt to read past End Of
  // File: n" above); "Seek Fail- Msg# n" with 156 when the index entry cannot be read.
  // A successful call leaves LastStatus alone. Throws RunTimeError when a record cannot
  // be read.
  std::string GetMsg(int32_t number);
  int32_t Count() const;
  uint16_t Key() const;
  uint16_t CacheLimit() const { return cacheLimit_; }
  // How many texts have been read from the file so far (cache misses); lets tests see
  // the cache at work.
  int64_t FileReads() const { return fileReads_; }

 private:
  TMsgFile(uint16_t cacheLimit, std::unique_ptr<platform::File> file);

  uint16_t cacheLimit_;
  bool building_ = false;
  std::unique_ptr<platform::File> file_;
  std::array<uint8_t, kMsgHeaderSize> header_{};
  std::list<std::pair<int32_t, std::string>> cache_;  // most recently used first
  int64_t fileReads_ = 0;
};

// The program's catalogue (none until start-up opens it).
extern std::unique_ptr<TMsgFile> MsgFile;

// GetMsg on MsgFile. Without a catalogue: "" for -1, "Invalid Msg# n" for any other
// number (LastStatus untouched), so code that runs without one never crashes.
std::string GetMsg(int32_t number);

// Start-up's use of the catalogue. Nothing here calls exit(): a function that finds the
// program cannot start answers so, with the exit code the program must end with, and
// start-up returns that code from main.
enum class RebuildResult {
  Current,     // the compiled file is up to date, or there is no source to build it from
  Rebuilt,     // the compiled file was (re)built from the source
  EndProgram,  // reported already; the program must end with exit code 1
};

// Makes sure the compiled file of source file `name` is current: builds it when it is
// missing, damaged (TMsgFile::Open refuses it), older than the source, not built from the
// source's very bytes (its fingerprint differs or it has none), or holding fewer than
// `neededTexts` texts. A failure to build it, or a compiled file that is there but cannot
// be opened, is reported and answers EndProgram.
RebuildResult RebuildIfStale(const std::string& name);
// The same for a compiled file kept under `msxName`.
RebuildResult RebuildIfStale(const std::string& name, const std::string& msxName,
                             int32_t neededTexts = 0);

// Where the compiled file of source file `name` is kept: beside it (its extension made
// MSX) when its folder is writable or there is no source to compile; otherwise in the
// user's cache folder, which is made when missing, so that a copy installed read-only
// runs for any user.
std::string CompiledMsgName(const std::string& name);

// Runs RebuildIfStale and Open (cache limit 100) for name1, and for name2 when it is not
// empty and differs from name1. Each catalogue must hold at least `neededTexts` texts (the
// program's highest message number). On failure the reason is reported ("Language File
// Error : " + name), exitCode is 1 and the answer false. file2 stays empty when name2 is
// empty or equals name1: the first catalogue then serves both.
bool OpenMsgFiles(const std::string& name1, const std::string& name2,
                  std::unique_ptr<TMsgFile>& file1, std::unique_ptr<TMsgFile>& file2, int& exitCode,
                  int32_t neededTexts = 0);

// For tests of every layer: copies the source file into a fresh temporary folder,
// compiles it there and installs the result as MsgFile (never writes beside the source).
// False, with MsgFile unchanged, when that fails.
bool UseCatalogueForTests(const std::string& msgSourcePath);

// Boolean words shown for settings, replaced from the catalogue by SetAnswerTexts.
extern std::string YesWord, NoWord, TrueWord, FalseWord;
// The answer characters the screens accept for yes/no and true/false questions, and the
// accepted sets (each character in upper and lower case). Defaults Y N T F.
extern char YesChar, NoChar, TrueChar, FalseChar;
extern std::string YesNoChars, TrueFalseChars;

// The character after `=` in message `number` ("Yes=Y" gives 'Y'); beeps (700 Hz,
// 100 ms) when that is not exactly one character. Answers '\0' when it is empty, and
// SetAnswerTexts then keeps the character it had.
char AnswerKey(int32_t number);
// Sets the answer characters and sets from four messages and, when MsgFile is open, the
// four answer words (cut to 20 characters) from four more. Start-up passes 358..365.
void SetAnswerTexts(int32_t yesKey, int32_t noKey, int32_t trueKey, int32_t falseKey,
                    int32_t yesWordMsg, int32_t noWordMsg, int32_t trueWordMsg,
                    int32_t falseWordMsg);

// True when `name` is a directory entry other than a directory; a symbolic link counts as
// the entry it is, whatever it points to.
bool FileExists(const std::string& name);
// Looks for a program in the current directory, then along PATH (with the ".exe" rule);
// on success fullName is the full name found. fullName is unchanged otherwise.
bool SearchPath(const std::string& name, std::string& fullName);

// Scrambles (or unscrambles: the same operation) the text of message `number`.
void ScrambleMsgText(std::string& text, uint16_t key, int32_t number);
