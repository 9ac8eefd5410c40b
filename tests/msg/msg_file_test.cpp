// Tests of the message catalogue: texts, cache, opening a compiled file, start-up checks,
// answers, the search path (compiling it has a file of its own).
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

TEST_F(MsgFileTest, NumbersOutsideTheCatalogueGivePlaceholders) {
  auto catalogue = CompileAndOpen("1 'one'\n2 'two'\n");
  ASSERT_NE(catalogue, nullptr);
  // Each pass sets the status to 777 first, so 777 afterwards means the read left it alone. Number
  // -1 is an empty text without an error; 0, -5 and 3, one past the two texts, give a placeholder
  // and status 8052.
  const std::tuple<int32_t, const char*, int32_t> cases[] = {
      {-1, "", 777},
      {0, "Invalid Msg# 0", 8052},
      {-5, "Invalid Msg# -5", 8052},
      {3, "Attempt to read past End Of File: 3", 8052},
      {2, "two", 777},  // a successful read leaves the status alone
  };
  for (const auto& [number, text, status] : cases) {
    LastStatus = 777;
    EXPECT_EQ(catalogue->GetMsg(number), text) << number;
    EXPECT_EQ(LastStatus, status) << number;
  }
}

TEST_F(MsgFileTest, CacheKeepsTheHundredMostRecentTexts) {
  std::string source;
  for (int n = 1; n <= 101; ++n)
    source += std::to_string(n) + " 'text " + std::to_string(n) + "'\n";
  auto catalogue = CompileAndOpen(source, 100);
  ASSERT_NE(catalogue, nullptr);
  // Loads 1 to 100, each a miss, which fills the cache to its limit with 1 as the least recent
  // text and 100 as the latest.
  for (int n = 1; n <= 100; ++n) ASSERT_EQ(catalogue->GetMsg(n), "text " + std::to_string(n));
  EXPECT_EQ(catalogue->FileReads(), 100);

  EXPECT_EQ(catalogue->GetMsg(1), "text 1");  // a hit moves 1 to the front
  EXPECT_EQ(catalogue->FileReads(), 100);
  EXPECT_EQ(catalogue->GetMsg(101), "text 101");  // evicts the least recent: 2
  EXPECT_EQ(catalogue->FileReads(), 101);
  // Both are still cached, so the count stays at 101. Had the hit on 1 not refreshed it, 1 would
  // have been evicted in place of 2 and would cost a read here.
  EXPECT_EQ(catalogue->GetMsg(1), "text 1");
  EXPECT_EQ(catalogue->GetMsg(100), "text 100");
  EXPECT_EQ(catalogue->FileReads(), 101);
  EXPECT_EQ(catalogue->GetMsg(2), "text 2");
  EXPECT_EQ(catalogue->FileReads(), 102);
}

TEST_F(MsgFileTest, LongestTextComesBackWhole) {
  // A line without quotes is its own text, number included: two characters and 253 z make 255, the
  // most that a record's one-byte length can hold.
  const std::string line = "1 " + std::string(253, 'z');
  auto catalogue = CompileAndOpen(line + "\n");
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(catalogue->GetMsg(1), line);
}

TEST_F(MsgFileTest, OpenChecksTheFileAndItsHeader) {
  LastStatus = 0;
  EXPECT_EQ(TMsgFile::Open(msg_, 100, kMsgSignature), nullptr);
  EXPECT_EQ(LastStatus, 2);

  // Five bytes are too few for a header: status 161, as against 2 for a missing file and 154 for a
  // signature that differs.
  WriteText(msx_, "short");
  EXPECT_EQ(TMsgFile::Open(msg_, 100, kMsgSignature), nullptr);
  EXPECT_EQ(LastStatus, 161);

  ASSERT_NE(CompileSource("1 'x'\n"), nullptr);
  MsgSignature other = kMsgSignature;
  other[5] ^= 0xFF;
  EXPECT_EQ(TMsgFile::Open(msg_, 100, other), nullptr);
  EXPECT_EQ(LastStatus, 154);
  EXPECT_NE(TMsgFile::Open(msg_, 100, kMsgSignature), nullptr);  // any extension becomes MSX
}

// Found by the msx_open fuzz harness: a compiled file whose header and signature are
// right but whose index or records run past its end (a truncated or damaged file) must be
// refused on opening (and is then rebuilt from the source), never end the program when a
// text is read.
TEST_F(MsgFileTest, AFileWhoseIndexOrRecordsLeaveTheFileIsRefused) {
  ASSERT_NE(CompileSource("1 'one'\n2 'two'\n", 7), nullptr);
  const std::vector<uint8_t> whole = ReadBytes(msx_);
  // The file is the header, an index of four-byte entries, the records and last the fingerprint. A
  // record is a length byte and its text, so "two" takes the four bytes before recordsEnd.
  const size_t recordsEnd = whole.size() - kMsgFingerprintSize;
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> cases;
  // Drops the fingerprint and the last two bytes of "two", while the record's length byte still
  // says three.
  cases.push_back({"the last record cut short", {whole.begin(), whole.begin() + recordsEnd - 2}});
  // Two entries take eight bytes, so six leave the second one half there.
  cases.push_back({"cut inside the index", {whole.begin(), whole.begin() + kMsgHeaderSize + 6}});
  std::vector<uint8_t> farIndex = whole;
  farIndex[kMsgHeaderSize + 4] = 0xF0;  // the second index entry points past the end
  cases.push_back({"an index entry past the end", farIndex});
  std::vector<uint8_t> intoIndex = whole;
  // Numbers are stored low byte first, so this byte alone moves the offset back to the start of
  // the index.
  intoIndex[kMsgHeaderSize] = kMsgHeaderSize;  // the first record "lies" in the index
  cases.push_back({"an index entry into the index", intoIndex});
  std::vector<uint8_t> longRecord = whole;
  longRecord[recordsEnd - 4] = 0xFF;  // the second record claims 255 bytes
  cases.push_back({"a record longer than the file", longRecord});
  std::vector<uint8_t> bigCount = whole;
  bigCount[50] = 5;  // claims five texts; the index holds two
  cases.push_back({"a count larger than the index", bigCount});
  std::vector<uint8_t> negativeCount = whole;
  // Byte 53 is the top byte of the count that starts at 50, so 0x80 sets its sign.
  negativeCount[53] = 0x80;
  cases.push_back({"a negative count", negativeCount});
  for (const Damage& c : cases) {
    WriteText(msx_, std::string(c.bytes.begin(), c.bytes.end()));
    LastStatus = 0;
    EXPECT_EQ(TMsgFile::Open(msx_, 100, kMsgSignature), nullptr) << c.what;
    EXPECT_EQ(LastStatus, 154) << c.what;
    // With the source beside it, the next start builds it again, however new it is.
    EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::Rebuilt) << c.what;
    auto rebuilt = TMsgFile::Open(msx_, 100, kMsgSignature);
    ASSERT_NE(rebuilt, nullptr) << c.what;
    EXPECT_EQ(rebuilt->GetMsg(2), "two");
  }
}

TEST_F(MsgFileTest, AFifoInPlaceOfTheCompiledFileIsAFileThatCannotBeOpened) {
  WriteText(msg_, "1 'x'\n");
  ASSERT_EQ(mkfifo(msx_.c_str(), 0600), 0);
  // With nothing at the other end, a blocking open would hang the test instead of failing it.
  EXPECT_EQ(TMsgFile::Open(msx_, 100, kMsgSignature), nullptr);  // never waits for a writer
  EXPECT_EQ(LastStatus, 5);
  testing::internal::CaptureStderr();
  // A FIFO is not taken for a damaged file to build again: start-up ends, and the lstat check
  // below confirms that the FIFO was left in place.
  EXPECT_EQ(RebuildIfStale(msg_), RebuildResult::EndProgram);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Problem opening " + msx_));
  struct stat st;
  ASSERT_EQ(lstat(msx_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(MsgFileTest, OpenMsgFilesAnswersTheExitCode) {
  WriteText(msg_, "1 'one'\n");
  std::unique_ptr<TMsgFile> file1;
  std::unique_ptr<TMsgFile> file2;
  int exitCode = -1;
  ASSERT_TRUE(OpenMsgFiles(msg_, msg_, file1, file2, exitCode));
  EXPECT_EQ(exitCode, 0);
  ASSERT_NE(file1, nullptr);
  EXPECT_EQ(file2, nullptr);  // the first serves both
  EXPECT_EQ(file1->CacheLimit(), 100);
  EXPECT_EQ(file1->GetMsg(1), "one");

  const std::string other = dir_.File("OTHER.MSG");
  WriteText(other, "1 'other'\n");
  ASSERT_TRUE(OpenMsgFiles(msg_, other, file1, file2, exitCode));
  ASSERT_NE(file2, nullptr);
  EXPECT_EQ(file2->GetMsg(1), "other");

  const std::pair<std::string, const char*> failures[] = {
      {dir_.File("NONE.MSG"), "Language File Error : "},  // neither source nor compiled file
      {dir_.File("BAD.MSG"), "SysMsg line sync error"},   // built and failed: exit code 1 too
  };
  // Numbering has to begin at 1, so a source that starts at 3 fails to compile.
  WriteText(dir_.File("BAD.MSG"), "3 'x'\n");
  for (const auto& [name, shown] : failures) {
    exitCode = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenMsgFiles(name, name, file1, file2, exitCode)) << name;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(shown));
    EXPECT_EQ(exitCode, 1) << name;
  }
}

// The program needs every text up to its highest message number: a catalogue with fewer
// ends it with exit code 1, whether it is built from a source or shipped compiled.
TEST_F(MsgFileTest, OpenMsgFilesNeedsEveryTextTheProgramUses) {
  WriteText(msg_, "1 'one'\n2 'two'\n");
  std::unique_ptr<TMsgFile> file1;
  std::unique_ptr<TMsgFile> file2;
  int exitCode = -1;
  // The last argument is the highest number the program needs: two texts are enough for 2, but not
  // for the 3 asked for below.
  ASSERT_TRUE(OpenMsgFiles(msg_, "", file1, file2, exitCode, 2));
  EXPECT_EQ(exitCode, 0);

  // Built before from a source with fewer texts: built again, and that fails.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenMsgFiles(msg_, "", file1, file2, exitCode, 3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SysMsg text missing: 3\nLine: 3\n");
  EXPECT_EQ(exitCode, 1);

  // Shipped without its source.
  std::filesystem::remove(msg_);
  // The compiled file of the first call is still there with its two texts, as the failed rebuild
  // did not replace it. With no source to build from, the error names the file and not a source
  // line.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenMsgFiles(msg_, "", file1, file2, exitCode, 3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Language File Error : " + msg_ + "\nSysMsg text missing: 3\n");
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(file1, nullptr);
}

// Records beeps and, after each test, puts back the global catalogue, answer characters and words,
// which outlive the fixture and would otherwise leak into later tests.
class AnswerTest : public MsgFileTest {
 protected:
  void SetUp() override {
    MsgFileTest::SetUp();
    // The handler captures this fixture, so TearDown has to remove it before the object is
    // destroyed.
    platform::SetBeepHandler([this](int hz, int ms) { beeps_.emplace_back(hz, ms); });
  }
  void TearDown() override {
    platform::SetBeepHandler(nullptr);
    MsgFile.reset();
    YesChar = 'Y', NoChar = 'N', TrueChar = 'T', FalseChar = 'F';
    YesNoChars = "YyNn", TrueFalseChars = "TtFf";
    YesWord = "YES", NoWord = "NO", TrueWord = "TRUE", FalseWord = "FALSE";
    MsgFileTest::TearDown();
  }
  std::vector<std::pair<int, int>> beeps_;
};

TEST_F(AnswerTest, AnswerKeyTakesTheCharacterAfterTheEqualsSign) {
  MsgFile =
      CompileAndOpen("1 'Yes=Y'\n2 'No = n '\n3 'True='\n4 'Bad=XY'\n5 'Plain'\n6 'Two=A=B'\n");
  ASSERT_NE(MsgFile, nullptr);
  // Blanks around the answer are dropped, as in "No = n ". No answer or no equals sign gives '\0'
  // and a beep; several characters give the first, also with a beep. A second equals sign ends the
  // answer, so "A=B" is just A and stays silent.
  const std::tuple<int32_t, char, bool> cases[] = {
      {1, 'Y', false}, {2, 'n', false}, {3, '\0', true},
      {4, 'X', true},  {5, '\0', true}, {6, 'A', false},
  };
  for (const auto& [number, expected, beeps] : cases) {
    beeps_.clear();
    EXPECT_EQ(AnswerKey(number), expected) << number;
    if (beeps) {
      EXPECT_EQ(beeps_, (std::vector<std::pair<int, int>>{{700, 100}})) << number;
    } else {
      EXPECT_TRUE(beeps_.empty()) << number;
    }
  }
}

TEST_F(AnswerTest, ProgramLanguageFileGivesSingleLetterAnswers) {
  const std::string source = GEMELLIX_DATA_DIR "/ENGLISH.MSG";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no language file yet";
  ASSERT_TRUE(UseCatalogueForTests(source));
  SetAnswerTexts(kMsgYesKey, kMsgNoKey, kMsgTrueKey, kMsgFalseKey, kMsgYesWord, kMsgNoWord,
                 kMsgTrueWord, kMsgFalseWord);
  // A beep marks a key text whose answer is empty or too long, so silence shows that all four are
  // well formed.
  EXPECT_TRUE(beeps_.empty());
  EXPECT_EQ(YesNoChars.size(), 4u);
  EXPECT_NE(YesChar, NoChar);
  EXPECT_NE(TrueChar, FalseChar);
  for (const std::string* word : {&YesWord, &NoWord, &TrueWord, &FalseWord})
    EXPECT_FALSE(word->empty());
}

TEST_F(AnswerTest, SetAnswerTextsReplacesCharactersSetsAndWords) {
  MsgFile = CompileAndOpen(
      "1 'Yes=j'\n2 'No=N'\n3 'True='\n4 'False=u'\n"
      "5 'JA'\n6 'NEIN'\n7 'WAHR'\n8 'A false word longer than twenty'\n");
  ASSERT_NE(MsgFile, nullptr);
  SetAnswerTexts(1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(YesChar, 'j');
  EXPECT_EQ(NoChar, 'N');
  // The set holds each character in both cases, capital first, while YesChar keeps the case of the
  // text. TrueFalseChars below mixes the kept T with the new u.
  EXPECT_EQ(YesNoChars, "JjNn");
  EXPECT_EQ(TrueChar, 'T');  // an empty answer keeps the character
  EXPECT_EQ(FalseChar, 'u');
  EXPECT_EQ(TrueFalseChars, "TtUu");
  EXPECT_EQ(YesWord, "JA");
  EXPECT_EQ(NoWord, "NEIN");
  EXPECT_EQ(TrueWord, "WAHR");
  // The twentieth character is the blank after "longer", and the cut keeps it.
  EXPECT_EQ(FalseWord, "A false word longer ");
}

TEST_F(AnswerTest, AnswerWordsAreCutToTwentyCharactersNotBytes) {
  const std::string umlauts = [] {
    std::string text;
    for (int i = 0; i < 25; ++i) text += "\xC3\xBC";  // 25 u-umlauts, 50 bytes
    return text;
  }();
  MsgFile = CompileAndOpen("1 'Yes=j'\n2 'No=N'\n3 'True=W'\n4 'False=F'\n5 '" + umlauts +
                           "'\n6 'NEIN'\n7 'WAHR'\n8 'FALSCH'\n");
  ASSERT_NE(MsgFile, nullptr);
  SetAnswerTexts(1, 2, 3, 4, 5, 6, 7, 8);
  // Each letter is two bytes in UTF-8, so 20 characters are 40 bytes; a cut at 20 bytes would
  // leave only ten letters.
  EXPECT_EQ(YesWord, umlauts.substr(0, 40));
}

TEST_F(MsgFileTest, FileExistsAndSearchPath) {
  WriteText(msg_, "x");
  std::filesystem::create_directory(dir_.File("sub"));
  std::filesystem::create_symlink(msg_, dir_.File("link"));
  const std::pair<std::string, bool> cases[] = {
      {msg_, true},
      {dir_.File("link"), true},
      {dir_.File("sub"), false},
      {dir_.File("none"), false},
      {"", false},
  };
  // A link counts by what it points to, and a folder is not a file.
  for (const auto& [name, exists] : cases) EXPECT_EQ(FileExists(name), exists) << name;

  std::string fullName = "unchanged";
  EXPECT_FALSE(SearchPath("no-such-program-here", fullName));
  EXPECT_EQ(fullName, "unchanged");
  // Needs a sh on the machine's search path. Only the end of the name is checked, as its folder
  // differs between systems.
  ASSERT_TRUE(SearchPath("sh", fullName));
  EXPECT_EQ(fullName.substr(fullName.size() - 3), "/sh");
}

TEST(GlobalGetMsgTest, WorksWithoutACatalogue) {
  MsgFile.reset();
  LastStatus = 0;
  EXPECT_EQ(GetMsg(-1), "");
  // Without a catalogue the placeholder comes back but the status stays 0, unlike the 8052 that a
  // loaded catalogue sets for a number it lacks.
  EXPECT_EQ(GetMsg(5), "Invalid Msg# 5");
  EXPECT_EQ(LastStatus, 0);
}

TEST(GlobalGetMsgTest, UseCatalogueForTestsCompilesOutsideTheSourceFolder) {
  TempDir dir;
  const std::string source = dir.File("ENGLISH.MSG");
  WriteText(source, "1 'first'\n2 'second'\n");
  ASSERT_TRUE(UseCatalogueForTests(source));
  EXPECT_EQ(GetMsg(2), "second");
  EXPECT_FALSE(std::filesystem::exists(dir.File("ENGLISH.MSX")));
  EXPECT_FALSE(UseCatalogueForTests(dir.File("NONE.MSG")));
  EXPECT_EQ(GetMsg(1), "first");  // the installed catalogue stays
  // No fixture clears the global here, so this catalogue would otherwise stay installed for the
  // next test.
  MsgFile.reset();
}

}  // namespace
