// Tests of compiling the message catalogue: source lines, compiled bytes, the checks of a
// build, a build killed or failing, the busy window, rebuilding a stale compiled file.
#include "msg/msg_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "msg/busy.h"
#include "msg/error_log.h"
#include "msg/msg_numbers.h"
#include "msg/msg_source.h"
#include "msg/run_time_error.h"
#include "msg/status.h"
#include "msg_test_support.h"
#include "platform/beep.h"
#include "platform/file.h"

#include "msg_file_fixture.h"

namespace {

using ::testing::HasSubstr;

// Decodes a compiled file from its byte layout alone, with a generator of its own.
std::vector<std::string> DecodeByLayout(const std::vector<uint8_t>& bytes) {
  // Puts four bytes together, lowest first. at() throws when an offset lies past the end, so a
  // damaged file fails the test instead of reading foreign memory.
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
           static_cast<uint32_t>(bytes.at(at + 3)) << 24;
  };
  // The header takes 56 bytes: the count is at 50, the two-byte key at 54, and the index starts at
  // 56 with four bytes for each text.
  const auto count = static_cast<int32_t>(le32(50));
  const uint32_t key = bytes.at(54) | bytes.at(55) << 8;
  std::vector<std::string> texts;
  for (int32_t n = 1; n <= count; ++n) {
    const uint32_t offset = le32(56 + 4 * static_cast<size_t>(n - 1));
    // A single byte holds the length, so a text has at most 255 bytes.
    const uint8_t length = bytes.at(offset);
    // The generator starts afresh for each text from the key and the text's number. Any text can
    // therefore be decoded without the ones before it, and equal texts are stored differently.
    uint32_t state = key ^ static_cast<uint32_t>(n);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      // The state wraps at 32 bits, and the upper half of state * 255 gives a mask from 0 to 254.
      // With key 0x1234 and text 1 the start is 0x1235 and the first mask 0x42, which turns the
      // stored 0x0A into 'H'.
      state = state * 134775813u + 1u;
      const auto mask = static_cast<uint8_t>((uint64_t{state} * 255u) >> 32);
      text.push_back(static_cast<char>(bytes.at(offset + 1 + i) ^ mask));
    }
    texts.push_back(text);
  }
  return texts;
}

// Sets a file's last-write time relative to now.
void SetAge(const std::string& path, int secondsFromNow) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                             std::chrono::seconds(secondsFromNow));
}

// One source line and what the parser should make of it. The number and text count only for
// message lines.
struct LineCase {
  const char* line;
  bool isMessage;
  int32_t number;
  const char* text;
};

// A message line starts, after blanks, with a number that is followed by a space or the end of the
// line. The text runs from the first apostrophe to the last, so "12 'a' b'" gives "a' b", and a
// missing closing one is tolerated. Without any apostrophe the whole trimmed line is the text,
// number included.
TEST(MsgSourceLineTest, ReadsNumbersAndTextsByTheLanguageFileRules) {
  const LineCase cases[] = {
      {"12 'Hello'", true, 12, "Hello"},
      {"12 'It's here'", true, 12, "It's here"},
      {"12 ''", true, 12, ""},
      {"12 '", true, 12, ""},
      {"12 'open", true, 12, "open"},
      {"12 'a' b'", true, 12, "a' b"},
      {"12 word", true, 12, "12 word"},
      {"12", true, 12, "12"},
      {" \t 12 'padded' \r", true, 12, "padded"},
      {"12 '  inner blanks  '", true, 12, "  inner blanks  "},
      {"$0C 'hex'", true, 12, "hex"},
      {"0x0c 'hex'", true, 12, "hex"},
      {"0Ch 'hex'", true, 12, "hex"},
      {"+12 'signed'", true, 12, "signed"},
      {"-1 'negative'", true, -1, "negative"},
      {"; 12 'comment'", false, 0, ""},
      {"", false, 0, ""},
      {"Heading line", false, 0, ""},
      {"12abc 'x'", false, 0, ""},
      {"12\t'tab is not a separator'", false, 0, ""},
      {"12'x'", false, 0, ""},
      {"Each 'x'", true, 0xEAC, "x"},  // a trailing h marks hexadecimal digits, even in a word
  };
  for (const LineCase& c : cases) {
    const MsgSourceLine line = ParseMsgSourceLine(c.line);
    EXPECT_EQ(line.isMessage, c.isMessage) << c.line;
    if (!c.isMessage) continue;
    EXPECT_EQ(line.number, c.number) << c.line;
    EXPECT_EQ(line.text, c.text) << c.line;
  }
}

TEST(MsgSourceLineTest, LinesAreCutAfter255Characters) {
  // The number, the blank and the opening apostrophe count towards the limit. In the quoted case
  // they use 3 of the 255 characters, which leaves 252 for the text, and the closing apostrophe is
  // lost in the cut.
  const std::string whole = "7 " + std::string(253, 'x');  // 255 characters, no apostrophe
  EXPECT_EQ(ParseMsgSourceLine(whole).text, whole);
  const std::string quoted = "7 '" + std::string(300, 'y') + "'";
  EXPECT_EQ(ParseMsgSourceLine(quoted).text, std::string(252, 'y'));
}

TEST(MsgSourceLineTest, TheCutAfter255BytesNeverSplitsACharacter) {
  // The two-byte character would fill bytes 255 and 256, so it is dropped whole and the text ends
  // at 251 characters. With a "z" before it, the "z" takes byte 255 and stays.
  const std::string kept = "7 '" + std::string(251, 'y');  // 254 bytes
  EXPECT_EQ(ParseMsgSourceLine(kept + "\xC3\xA4'").text, std::string(251, 'y'));
  EXPECT_EQ(ParseMsgSourceLine(kept + "z\xC3\xA4'").text, std::string(251, 'y') + "z");
}

// A text is cut short when its line stops before the text does: the file ends (or was cut)
// inside it.
TEST(MsgSourceLineTest, TextsCutShortAreTold) {
  const std::pair<std::string, bool> cases[] = {
      {"12 'Hello'", false},
      {"12 ''", false},
      {"12 'It's here'", false},
      {"12 'a' b'", false},
      {"12 no quotes here", false},
      {"12 'padded' \r", false},
      {"7 '" + std::string(300, 'y') + "'", false},  // closed, though the length limit cuts it
      {"12 'open", true},
      {"12 '", true},
      {"12", true},
      {"  12  ", true},
      {"7 '" + std::string(300, 'y'), true},
  };
  // A lone number counts as cut short, because the file may have ended right after it. A text
  // without apostrophes cannot be told from a complete one and passes.
  for (const auto& [line, cutShort] : cases)
    EXPECT_EQ(ParseMsgSourceLine(line).cutShort, cutShort) << line;
}

TEST(MsgSourceLineTest, IntegerForms) {
  // Hexadecimal is marked by $, 0x or a trailing h and read as a 32-bit pattern, so $FFFFFFFF is
  // -1, while nine digits are refused. Decimal must fit the signed range: 2147483648 is one too
  // many. A mark or sign without digits is no number.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"$1A", 26},
      {"$1a", 26},
      {"0X1f", 31},
      {"1Eh", 30},
      {"FFH", 255},
      {"$FFFFFFFF", -1},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"h", std::nullopt},
      {"0x", std::nullopt},
      {"-", std::nullopt},
      {"1e3", std::nullopt},
      {"$1G", std::nullopt},
      {"$123456789", std::nullopt},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(ParseMsgInteger(word), expected) << word;
}

// The fixed key makes the encoded bytes repeatable. The size is 56 for the header, 3 * 4 for the
// index, 3 + 1 + 5 for the texts with their length bytes, and 16 for the fingerprint: 93.
TEST_F(MsgFileTest, FixtureWithKnownKeyGivesTheExpectedBytes) {
  ASSERT_NE(CompileSource("; texts\n1 'Hi'\n2 ''\n3 'It's'\n", 0x1234), nullptr);
  const std::vector<uint8_t> bytes = ReadBytes(msx_);
  ASSERT_EQ(bytes.size(), 93u);

  const std::string title = "\r\nZOQ, Inc. Msg File";
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), title);
  // The field holds a line break and as much of the path as fits in 20 bytes, filled up with zeros
  // when the path is shorter.
  std::string nameField = ("\r\n" + msx_).substr(0, 20);
  nameField.resize(20, '\0');
  EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 40), nameField);
  const std::vector<uint8_t> signature = {0x02, 0x7D, 0x63, 0x33, 0x2F, 0xE7, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 50), signature);
  const std::vector<uint8_t> countAndKey = {3, 0, 0, 0, 0x34, 0x12};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 50, bytes.begin() + 56), countAndKey);
  // Offsets count from the start of the file: 56 + 12 = 68 (0x44), then 3 bytes on (0x47), then 1
  // byte on (0x48). An empty text still takes its length byte.
  const std::vector<uint8_t> body = {0x44, 0,    0,    0,    0x47, 0, 0, 0, 0x48, 0, 0, 0,  // index
                                     0x02, 0x0a, 0x74,                                      // "Hi"
                                     0x00,                                                  // ""
                                     0x04, 0x1b, 0xb1, 0x4b, 0x41};  // "It's"
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 77), body);
  // The source's fingerprint: its mark, its 29 bytes and their CRC-32.
  const std::vector<uint8_t> fingerprint = {'M', 'S', 'G', 0x1A, 29,   0,    0,    0,
                                            0,   0,   0,   0,    0x2e, 0xc5, 0xb6, 0x2c};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 77, bytes.end()), fingerprint);
}

TEST_F(MsgFileTest, CompiledFileDecodesByItsLayoutToTheSourceTexts) {
  // Numbers must run on from 1, but comments, blank lines and headings may stand between them.
  // Both kinds of line end and all ways of writing a number are mixed on purpose.
  const std::string source =
      "; A language file\r\n"
      "1 'File'\r\n"
      "\r\n"
      "   2 'Don't stop'   \r\n"
      "3 ''\r\n"
      "[heading]\n"
      "4 no quotes here\n"
      "$5 'hex five'\n"
      "6h 'hex six'\n"
      "7 'caf\xC3\xA9'";  // UTF-8 and no line end at the end
  auto catalogue = CompileAndOpen(source);
  ASSERT_NE(catalogue, nullptr);
  const std::vector<std::string> expected = {
      "File", "Don't stop", "", "4 no quotes here", "hex five", "hex six", "caf\xC3\xA9"};
  // The file is decoded once by the layout alone and once through the catalogue, so an error
  // shared by the program's writer and reader would still show.
  EXPECT_EQ(DecodeByLayout(ReadBytes(msx_)), expected);
  ASSERT_EQ(catalogue->Count(), 7);
  for (int32_t n = 1; n <= 7; ++n)
    EXPECT_EQ(catalogue->GetMsg(n), expected[static_cast<size_t>(n - 1)]);
}

TEST_F(MsgFileTest, ProgramLanguageFileDecodesToItsTexts) {
  const std::string source = GEMELLIX_DATA_DIR "/ENGLISH.MSG";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no language file yet";
  auto built = TMsgFile::Compile(msx_, source, kMsgSignature);
  ASSERT_NE(built, nullptr);
  built.reset();
  std::vector<std::string> expected;
  for (const std::string& line : SplitLines(ReadText(source))) {
    // The expected texts come from the line parser, so this checks how they are stored and not the
    // rules for lines, which have their own tests above.
    if (MsgSourceLine parsed = ParseMsgSourceLine(line); parsed.isMessage)
      expected.push_back(parsed.text);
  }
  EXPECT_EQ(DecodeByLayout(ReadBytes(msx_)), expected);
}

// If the mark stayed on the first line, that line would not begin with a number and would be no
// message, and "2" would then arrive where 1 is due.
TEST_F(MsgFileTest, ByteOrderMarkIsNotPartOfTheFirstLine) {
  auto catalogue = CompileAndOpen(
      "\xEF\xBB\xBF"
      "1 'first'\n2 'second'\n");
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(catalogue->GetMsg(1), "first");
}

TEST_F(MsgFileTest, SourceWithoutMessagesCompilesToHeaderAndFingerprintOnly) {
  auto catalogue = CompileAndOpen("; nothing but comments\n\n");
  ASSERT_NE(catalogue, nullptr);
  // Header and fingerprint; with no texts there is no index either.
  EXPECT_EQ(std::filesystem::file_size(msx_), 56u + 16u);
  EXPECT_EQ(catalogue->Count(), 0);
  // Reading past the end gives a text that names the number and sets LastStatus; nothing is
  // thrown.
  EXPECT_EQ(catalogue->GetMsg(1), "Attempt to read past End Of File: 1");
  EXPECT_EQ(LastStatus, 8052);
}

// The reported line counts comments and blank lines too: in the first case number 4 comes where 3
// is due, on the fifth line of the source.
TEST_F(MsgFileTest, NumbersThatJumpStopWithLineSyncError) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 'a'\n; comment\n2 'b'\n\n4 'd'\n5 'e'\n", "Line: 5"},
      {"1 'a'\n2\t'tab'\n3 'c'\n", "Line: 3"},  // the tab line is no message line
      {"0 'zero'\n", "Line: 1"},
  };
  for (const auto& [source, lineText] : cases) {
    // The log is appended to, so an earlier case's entry could otherwise satisfy the check below.
    std::filesystem::remove(ErrLogName);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CompileSource(source), nullptr) << source;
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, std::string("SysMsg line sync error\n") + lineText + "\n");
    EXPECT_EQ(LastStatus, 1103);
    EXPECT_THAT(ReadText(ErrLogName), HasSubstr(std::string("L2: ") + lineText + "\n"));
    // An unfinished compiled file would pass for a current, empty one at the next start.
    EXPECT_FALSE(std::filesystem::exists(msx_)) << source;
  }
}

// A source cut off inside a text, or ending before the texts the program needs, does not
// compile: the report names the text and the line, and the compiled file there was stays.
TEST_F(MsgFileTest, ATextTheCatalogueWouldLackStopsTheBuild) {
  const struct {
    const char* what;
    std::string source;
    int32_t needed;
    std::string line1, line2;
  } cases[] = {
      {"cut inside the last text", "1 'one'\n; note\n2 'two'\n3 'thr", 0,
       "SysMsg text cut short: 3", "Line: 4"},
      {"cut after a number", "1 'one'\n2 'two'\n3", 0, "SysMsg text cut short: 3", "Line: 3"},
      {"cut inside a text, more lines after it", "1 'one\n2 'two'\n", 0, "SysMsg text cut short: 1",
       "Line: 1"},
      {"whole texts missing at the end", "1 'one'\n2 'two'\n", 4, "SysMsg text missing: 3",
       "Line: 3"},
      {"no text at all", "; empty\n", 1, "SysMsg text missing: 1", "Line: 2"},
  };
  // A needed count of 0 asks for no particular number of texts. When texts are missing at the end,
  // the line reported is the one after the last: two source lines give "Line: 3".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(CompileSource("1 'old'\n"), nullptr);
    // Each case starts from a freshly built file, which must be the same byte for byte after the
    // failed build.
    const std::vector<uint8_t> before = ReadBytes(msx_);
    WriteText(msg_, c.source);
    // Cleared so that the 1103 below can only come from this build.
    LastStatus = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TMsgFile::Compile(msx_, msg_, kMsgSignature, std::nullopt, c.needed), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line1 + "\n" + c.line2 + "\n");
    EXPECT_EQ(LastStatus, 1103);
    EXPECT_EQ(ReadBytes(msx_), before);
  }
  // Exactly the texts needed, or more, compile.
  WriteText(msg_, "1 'one'\n2 'two'\n");
  EXPECT_NE(TMsgFile::Compile(msx_, msg_, kMsgSignature, std::nullopt, 2), nullptr);
  EXPECT_NE(TMsgFile::Compile(msx_, msg_, kMsgSignature, std::nullopt, 1), nullptr);
}

// A compiled file is trusted only when it was built from the source's very bytes, whatever
// the dates say.
TEST_F(MsgFileTest, ACompiledFileOfOtherSourceBytesIsRebuiltWhateverItsDate) {
  const struct {
    const char* what;
    std::string source;  // the source written over the first one, its date kept older
  } cases[] = {
      {"the same size, other bytes", "1 'frost'\n"},
      {"another size", "1 'first'\n2 'second'\n"},
  };
  // "frost" has as many bytes as "first", so in that case the sizes agree and the checksum alone
  // tells the sources apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(msg_, "1 'first'\n");
    ASSERT_NE(CompileSource("1 'first'\n"), nullptr);
    // The source is made older than the compiled file, so the dates by themselves give no reason
    // to build.
    SetAge(msg_, -100);
    SetAge(msx_, -50);
    EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Current);
    const auto keptDate = std::filesystem::last_write_time(msg_);
    WriteText(msg_, c.source);
    std::filesystem::last_write_time(msg_, keptDate);  // an upgrade that keeps the old date
    EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt);
    // Skips the "1 '" in front and takes the five letters of the text. Open is given the source's
    // name here and still reads the compiled texts.
    EXPECT_EQ(TMsgFile::Open(msg_, 100, kMsgSignature)->GetMsg(1), c.source.substr(3, 5));
    EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Current) << "built once, then current";
  }

  // A compiled file of an older version has no fingerprint: it is built again once.
  std::vector<uint8_t> older = ReadBytes(msx_);
  // Cuts the fingerprint off the end; the rest of the layout stays as it was.
  older.resize(older.size() - kMsgFingerprintSize);
  WriteText(msx_, std::string(older.begin(), older.end()));
  ASSERT_NE(TMsgFile::Open(msg_, 100, kMsgSignature), nullptr) << "an older file still reads";
  // Makes the compiled file the newest, so the missing fingerprint is what causes the build.
  SetAge(msx_, 0);
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt);
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Current);
}

TEST_F(MsgFileTest, ASourceThatDoesNotCompileLeavesTheCompiledFileThereWas) {
  ASSERT_NE(CompileSource("1 'good'\n"), nullptr);
  const std::vector<uint8_t> good = ReadBytes(msx_);
  // Number 3 follows 1, so the build stops after it has begun to read a source that starts well.
  WriteText(msg_, "1 'newer'\n3 'out of order'\n");
  SetAge(msg_, 100);  // newer than the compiled file
  testing::internal::CaptureStderr();
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::EndProgram);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("SysMsg line sync error"));
  EXPECT_EQ(ReadBytes(msx_), good);
  // The folder must hold just these two names: a failed build has to clear away whatever it wrote
  // on the side.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ENGLISH.MSG", "ENGLISH.MSX"}))
      << "no file left beside it";
}

// A build killed at any point leaves a compiled file that the next start can use: the old
// one, or the complete new one.
TEST_F(MsgFileTest, ABuildKilledAnywhereLeavesAUsableCompiledFile) {
  // A source large enough that a build takes some milliseconds.
  std::string source;
  constexpr int kTexts = 20000;
  for (int n = 1; n <= kTexts; ++n)
    source += std::to_string(n) + " 'text number " + std::to_string(n) + "'\n";
  WriteText(msg_, source);
  // One full build is timed so that the delays before the kill suit the speed of the machine.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt);
  const auto buildMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();

  // The fixed seed gives the same random numbers in each run, though the delays still scale with
  // the build time.
  std::mt19937 random(12345);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    if (round % 3 == 0) std::filesystem::remove(msx_);  // a first build, with no file before
    SetAge(msg_, 10 + round);                           // the source is newer: a build starts
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RebuildIfStale(msg_);
      // Leaves without running the exit handlers or flushing the buffers copied from the parent,
      // which would print test output twice.
      _exit(0);
    }
    // Waits between 0 and about 1.5 times the build time, so kills can fall before, during and
    // after the build.
    std::this_thread::sleep_for(
        std::chrono::microseconds(random() % (buildMicros + buildMicros / 2 + 1)));
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the parent builds, or two processes could work on the same
    // files.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    testing::internal::CaptureStderr();
    const RebuildResult result = RebuildIfStale(msg_);
    const std::string reported = testing::internal::GetCapturedStderr();
    // Current and Rebuilt are both fine, depending on how far the child got.
    ASSERT_NE(result, RebuildResult::EndProgram) << reported;
    auto catalogue = TMsgFile::Open(msx_, 100, kMsgSignature);
    ASSERT_NE(catalogue, nullptr) << LastStatus;
    EXPECT_EQ(catalogue->Count(), kTexts);
    EXPECT_EQ(catalogue->GetMsg(kTexts), "text number " + std::to_string(kTexts));
  }
}

TEST_F(MsgFileTest, CompilingObjectRefusesToRead) {
  // The object that Compile returns reports success but cannot read; texts are read through a
  // catalogue from Open.
  auto building = CompileSource("1 'x'\n");
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(building->GetMsg(1), "Attempt to read past End Of File: 1");
  EXPECT_EQ(LastStatus, 8052);
}

TEST_F(MsgFileTest, FailuresToCreateTheFileOrOpenTheSource) {
  // The compiled file cannot be created.
  WriteText(msg_, "1 'x'\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(TMsgFile::Compile(dir_.File("missing/ENGLISH.MSX"), msg_, kMsgSignature), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("File error : " + dir_.File("missing/ENGLISH.MSX")));
  EXPECT_EQ(LastStatus, 2);  // the folder does not exist

  // The source cannot be opened: nothing reported.
  LastStatus = 0;
  // Unlike the first case, a missing source gives no report, and no compiled file is created.
  testing::internal::CaptureStderr();
  EXPECT_EQ(TMsgFile::Compile(msx_, dir_.File("none.MSG"), kMsgSignature), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(msx_));
}

TEST_F(MsgFileTest, AWriteFailureIsARunTimeErrorAndKeepsTheOldFile) {
  // The header ends at byte 56, so 10 fails inside it and 60 in the index behind it.
  for (const int64_t after : {10, 60}) {  // inside the header, past it
    SCOPED_TRACE(after);
    std::filesystem::remove(msx_);
    WriteText(msg_, "1 'x'\n");
    platform::IoFaults faults;
    faults.writeFailAfterBytes = after;
    {
      // The fault ends with the block, so the later writes and compiles in this test work again.
      platform::ScopedIoFaults scoped(faults);
      EXPECT_THROW(TMsgFile::Compile(msx_, msg_, kMsgSignature), RunTimeError);
    }
    EXPECT_FALSE(std::filesystem::exists(msx_));
  }
  ASSERT_NE(CompileSource("1 'old'\n"), nullptr);
  const std::vector<uint8_t> old = ReadBytes(msx_);
  WriteText(msg_, "1 'new'\n");
  platform::IoFaults faults;
  faults.writeFailAfterBytes = 60;
  {
    platform::ScopedIoFaults scoped(faults);
    EXPECT_THROW(TMsgFile::Compile(msx_, msg_, kMsgSignature), RunTimeError);
  }
  EXPECT_EQ(ReadBytes(msx_), old);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ENGLISH.MSG", "ENGLISH.MSX"}))
      << "no file left beside it";
}

TEST_F(MsgFileTest, RandomKeyLeavesOtherRandomNumbersAlone) {
  WriteText(msg_, "1 'same text'\n");
  // The first number after this seed is noted and the seed set again. If the builds drew their
  // keys from rand(), the next number below would differ.
  std::srand(42);
  const int expected = std::rand();
  std::srand(42);
  std::vector<uint16_t> keys;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(TMsgFile::Compile(msx_, msg_, kMsgSignature), nullptr);
    auto catalogue = TMsgFile::Open(msx_, 100, kMsgSignature);
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->GetMsg(1), "same text");
    EXPECT_LE(catalogue->Key(), 65534);
    keys.push_back(catalogue->Key());
  }
  EXPECT_EQ(std::rand(), expected);
  // Two equal keys can turn up by chance, so the test fails only when all three agree.
  EXPECT_FALSE(keys[0] == keys[1] && keys[1] == keys[2]);
}

// Counts into variables of the test by reference, because the ticker itself is handed over to the
// build and the results are read afterwards.
class CountingTicker : public BusyTicker {
 public:
  explicit CountingTicker(int& ticks, bool& hidden) : ticks_(ticks), hidden_(hidden) {}
  bool Tick() override {
    ++ticks_;
    return true;  // as if Esc were pressed
  }
  void SetTitle(std::string_view) override {}
  void Hide() override { hidden_ = true; }

 private:
  int& ticks_;
  bool& hidden_;
};

TEST_F(MsgFileTest, CompileTicksTheBusyWindowForEveryLineOfBothPasses) {
  int ticks = 0;
  bool hidden = false;
  std::string title;
  int minWidth = 0;
  MakeBusyWindow = [&](std::string_view t, int w) -> std::unique_ptr<BusyTicker> {
    title = t;
    minWidth = w;
    return std::make_unique<CountingTicker>(ticks, hidden);
  };
  auto catalogue = CompileSource("1 'a'\n; note\n2 'b'\n");
  ASSERT_NE(catalogue, nullptr);  // Esc does not stop the build
  EXPECT_EQ(title, "Creating Lang file");
  EXPECT_EQ(minWidth, 10);
  // Three source lines, the comment included, read in two passes.
  EXPECT_EQ(ticks, 6);
  EXPECT_TRUE(hidden);
}

TEST_F(MsgFileTest, RebuildIfStaleBuildsMissingAndOlderCompiledFiles) {
  WriteText(msg_, "1 'first'\n");
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt);
  ASSERT_TRUE(std::filesystem::exists(msx_));

  SetAge(msg_, -100);
  SetAge(msx_, -50);
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Current);

  WriteText(msg_, "1 'second'\n");
  // Newer than the compiled file at -50, so both the date and the bytes call for a build.
  SetAge(msg_, -10);
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt);
  EXPECT_EQ(TMsgFile::Open(msg_, 100, kMsgSignature)->GetMsg(1), "second");

  // Without its source the compiled file is used as it is.
  const std::vector<uint8_t> before = ReadBytes(msx_);
  std::filesystem::remove(msg_);
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Current);
  EXPECT_EQ(ReadBytes(msx_), before);
}

TEST_F(MsgFileTest, RebuildIfStaleEndsTheProgramWhenItCannotBuild) {
  WriteText(msg_, "2 'out of order'\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::EndProgram);
  // The text is not needed, but the capture must be ended before another can start.
  testing::internal::GetCapturedStderr();

  // A compiled file that is there but cannot be opened.
  WriteText(msg_, "1 'x'\n");
  // The file has to exist, or it would count as missing and be built. Its contents do not matter,
  // since opening it fails.
  WriteText(msx_, "anything");
  platform::IoFaults faults;
  faults.openErrno = EACCES;
  // Set after both files are written, because the fault makes opening fail from here on.
  platform::ScopedIoFaults scoped(faults);
  testing::internal::CaptureStderr();
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::EndProgram);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Problem opening " + msx_ + "\netFatal + File access denied\n");
}

}  // namespace
