// Tests of EnsureSig and GetCRCsForAllMembers: which records are signed, and the failure question.
#include "catalog/sign/signature.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/records/fnode.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/scan_fixture.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/sign/signing_pass.h"
#include "config/settings.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace {

// Checks which signature EnsureSig stores in a single record, and how GetCRCsForAllMembers signs a
// list and asks what to do about files it cannot read. The fixtures build on each other: the first
// makes records, SignAllTest gathers them in a list, and ReadErrorQuestionTest adds injected open
// errors, a counter of skipped files and a thread count. A value of -1 in Crc or ImageSig means
// that no signature is there. Settings, LastStatus and the installed fakes are shared by the whole
// process, so each test sets them up and takes them down again.
class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LastStatus = 0;
    SetDefaults(Settings);
    Settings.ShowProgress = 0;
  }
  void TearDown() override { SetDefaults(Settings); }

  // A record for a file as the scan would make it (the file may be missing).
  std::unique_ptr<FNodeT> Record(const std::string& name, const std::string* contents) {
    // With null contents no file is written, yet the record still claims a size of 3 bytes, like a
    // file that vanished after the scan.
    if (contents != nullptr) dir_.Write(name, *contents);
    return FNodeT::Make(dir_.Root(), name, contents ? static_cast<int64_t>(contents->size()) : 3,
                        TimeStamp{}, false, false, -1, 0);
  }

  ScratchDir dir_;
};

// Nine bytes whose CRC-32 is the well-known check value 0xCBF43926, so the tests can compare with
// a constant.
const std::string kCheck = "123456789";

TEST_F(SignatureTest, PlainFileGetsItsCrc) {
  auto node = Record("check.txt", &kCheck);
  EXPECT_TRUE(EnsureSig(*node));
  EXPECT_EQ(static_cast<uint32_t>(node->Crc), 0xCBF43926u);
  EXPECT_EQ(node->ImageSig, -1);
}

TEST_F(SignatureTest, ComputedSignaturesAreKept) {
  auto node = Record("gone.txt", nullptr);
  node->SetCrc(1234);
  EXPECT_TRUE(EnsureSig(*node));  // a missing file, yet never opened
  EXPECT_EQ(node->Crc, 1234);
  auto gif = Record("gone.gif", nullptr);
  // The image signature alone is enough for a GIF: Crc stays -1 and the missing file is not
  // reported.
  gif->SetImageSig(77);
  EXPECT_TRUE(EnsureSig(*gif));
  EXPECT_EQ(gif->ImageSig, 77);
  EXPECT_EQ(gif->Crc, -1);
}

TEST_F(SignatureTest, GifGetsAnImageSignatureExceptThePlaceholderName) {
  auto gif = Record("pic.gif", &kCheck);  // not a real GIF: the whole-file CRC
  EXPECT_TRUE(EnsureSig(*gif));
  EXPECT_EQ(static_cast<uint32_t>(gif->ImageSig), 0xCBF43926u);
  EXPECT_EQ(gif->Crc, -1);

  // This file exists and is readable, so two values of -1 show that it was passed over for its
  // name, not for a failure.
  auto placeholder = Record("GifImage.Gif", &kCheck);
  // A status left over from an earlier failure must not make this record count as failed.
  LastStatus = 2;
  EXPECT_TRUE(EnsureSig(*placeholder));
  EXPECT_EQ(placeholder->ImageSig, -1);
  EXPECT_EQ(placeholder->Crc, -1);
}

TEST_F(SignatureTest, UnreadableFileKeepsNoSignatureAndFails) {
  auto node = Record("missing.bin", nullptr);
  EXPECT_FALSE(EnsureSig(*node));
  EXPECT_EQ(node->Crc, -1);
  EXPECT_EQ(LastStatus, 2);
}

TEST_F(SignatureTest, ArchiveMembersAndSeparatorsAreNeverOpened) {
  // No such archive is written to the scratch directory, so an attempt to open it would fail.
  auto member = FNodeT::Make(dir_.Root(), "a.zip>>inner.txt", 5, TimeStamp{}, false, false, -1, 3);
  member->Member = true;
  EXPECT_TRUE(EnsureSig(*member));
  EXPECT_EQ(member->Crc, -1);
  auto separator = FNodeT::MakeSeparator();
  EXPECT_TRUE(EnsureSig(*separator));
}

TEST_F(SignatureTest, ProgressLineShowsTheRecordWhenSwitchedOn) {
  // The fake installs itself as the progress line when constructed, so it must exist before
  // EnsureSig runs.
  FakeProgressLine line;
  auto quiet = Record("quiet.txt", &kCheck);
  EnsureSig(*quiet);
  EXPECT_TRUE(line.texts.empty());

  Settings.ShowProgress = 1;
  auto shown = Record("shown.txt", &kCheck);
  EnsureSig(*shown);
  ASSERT_EQ(line.texts.size(), 1u);
  // The line is the message, the full path and the size; 9 is the length of kCheck.
  EXPECT_EQ(line.texts[0], GetMsg(kMsgReadingFile) + dir_.Path("shown.txt") + " 9");
  EXPECT_EQ(line.kinds[0], ProgressKind::Signing);
}

TEST_F(SignatureTest, EscDuringReadingLeavesNoSignature) {
  const std::string big(100000, 'b');
  auto node = Record("big.bin", &big);
  // Stops at the first tick, while 100000 bytes need several blocks, so the CRC is never
  // completed.
  FakeTicker ticker(1);
  // EnsureSig takes no ticker; the global BusyWindow is how this one reaches the reading.
  ScopedBusyWindow busy(ticker);
  EXPECT_FALSE(EnsureSig(*node));
  EXPECT_EQ(node->Crc, -1);
  EXPECT_EQ(LastStatus, status::kUserAbort);
}

// A list of records in the scratch directory, some of them with their files missing.
class SignAllTest : public SignatureTest {
 protected:
  // The flag tells whether the file is really written; with false the record points at nothing.
  void Fill(const std::vector<std::pair<std::string, bool>>& files) {
    for (const auto& [name, readable] : files) {
      list_.Append(readable ? Record(name, &kCheck) : Record(name, nullptr));
    }
  }
  std::vector<int32_t> Crcs() const {
    std::vector<int32_t> out;
    for (int i = 0; i < list_.Count(); ++i) out.push_back(list_.Nth(i)->Crc);
    return out;
  }
  FSortListT list_;
};

// Records hold the CRC as a signed number, and the top bit is set here, so this is -873187034.
constexpr int32_t kCheckCrc = static_cast<int32_t>(0xCBF43926u);

TEST_F(SignAllTest, GoOnAsksForEveryFailure) {
  Fill({{"1", false}, {"2", true}, {"3", false}, {"4", true}});
  // The fake repeats its last answer, so this single Yes serves both failures, files 1 and 3.
  FakeQuestions questions({Answer::Yes});
  GetCRCsForAllMembers(list_);
  EXPECT_EQ(Crcs(), (std::vector<int32_t>{-1, kCheckCrc, -1, kCheckCrc}));
  ASSERT_EQ(questions.asked.size(), 2u);
  EXPECT_EQ(questions.asked[0].title, GetMsg(kMsgReadErrorTitle));
  EXPECT_EQ(questions.asked[0].text, GetMsg(kMsgReadErrorQuestion));
  EXPECT_EQ(questions.asked[0].helpTopic, 301);
  EXPECT_EQ(questions.asked[0].timeoutSeconds, 15);
}

TEST_F(SignAllTest, NoSkipsTheRestOfThatDrive) {
  Fill({{"1", true}, {"2", false}, {"3", true}, {"4", false}});
  // A readable file on the proc file system, a different device from the scratch directory. Its
  // contents vary, so the test can only check that some signature was stored.
  list_.Append(FNodeT::Make("/proc/self", "status", 0, TimeStamp{}, false, false, -1, 0));
  FakeQuestions questions({Answer::No});
  GetCRCsForAllMembers(list_);
  // After the failure nothing more on the scratch directory's drive is signed or asked
  // about; the record on another file system still is.
  EXPECT_EQ(list_.Nth(0)->Crc, kCheckCrc);
  // File 3 is readable, so -1 here shows that it was skipped; the single question shows that
  // missing file 4 was not tried either.
  EXPECT_EQ(list_.Nth(2)->Crc, -1);
  EXPECT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(list_.Nth(4)->Crc, -1);
}

TEST_F(SignAllTest, CancelStopsAtOnce) {
  Fill({{"1", false}, {"2", true}});
  FakeQuestions questions({Answer::Cancel});
  GetCRCsForAllMembers(list_);
  EXPECT_EQ(Crcs(), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(questions.asked.size(), 1u);
}

TEST_F(SignAllTest, WithoutAScreenTheDefaultGoesOn) {
  // No Questions object is installed, so the default answer comes at once; file 2 being signed
  // shows that the default is to go on.
  Fill({{"1", false}, {"2", true}});
  GetCRCsForAllMembers(list_);
  EXPECT_EQ(Crcs(), (std::vector<int32_t>{-1, kCheckCrc}));
}

// The read error question of a list whose files named "locked" cannot be opened, asked on
// one thread and on eight.
class ReadErrorQuestionTest : public SignAllTest {
 protected:
  void SetUp() override {
    SignAllTest::SetUp();
    // The files exist and the error is injected on opening. Permission bits would not do, since
    // root may read regardless of them.
    faults_.openErrno = EACCES;
    faults_.onlyName = "locked";
    SetSkippedFiles(&skipped_);
  }
  void TearDown() override {
    // The seam was given a pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    SetSkippedFiles(nullptr);
    unsetenv("GEMELLIX_THREADS");
    SignAllTest::TearDown();
  }
  void Add(const std::string& relative) {
    dir_.Write(relative, kCheck);
    // The folder part stays in the record's name, as in "a/locked", with the scratch root as its
    // directory.
    list_.Append(FNodeT::Make(dir_.Root(), relative, static_cast<int64_t>(kCheck.size()),
                              TimeStamp{}, false, false, -1, 0));
  }
  // Signs the list with `memory` on `threads` threads under the faults.
  void Sign(ReadErrorMemory& memory, const char* threads) {
    setenv("GEMELLIX_THREADS", threads, 1);
    platform::ScopedIoFaults installed(faults_);
    GetCRCsForAllMembers(list_, memory);
  }

  platform::IoFaults faults_;
  SkippedFiles skipped_;
};

TEST_F(ReadErrorQuestionTest, TheQuestionNamesTheFileAndSkipAllCountsTheRestWithoutAsking) {
  for (const char* threads : {"1", "8"}) {
    // List and counter belong to the fixture, not to the round; without the reset the second round
    // would count 6 skipped files instead of 3.
    list_.ClearList();
    skipped_ = SkippedFiles();
    for (const char* name : {"a/1", "a/locked", "b/2", "b/locked", "c/locked", "c/3"}) Add(name);
    // The answer is an index into the question's answers, where 2 is the third button. A second
    // question would get 0 and show up in the size of `chosen`.
    ChoosingQuestions questions({2});  // Skip all
    ReadErrorMemory memory;
    Sign(memory, threads);
    ASSERT_EQ(questions.chosen.size(), 1u) << threads;
    const ChoiceQuestion& asked = questions.chosen[0];
    // On eight threads another locked file may fail sooner, yet the question must name the first
    // one in list order.
    EXPECT_EQ(asked.path, dir_.Path("a/locked"));
    EXPECT_EQ(asked.title, GetMsg(kMsgReadErrorTitle));
    EXPECT_EQ(asked.lead, GetMsg(kMsgFileNotRead));
    EXPECT_EQ(asked.answers,
              (std::vector<std::string>{GetMsg(kMsgGoOnButton), GetMsg(kMsgSkipDriveButton),
                                        GetMsg(kMsgSkipAllButton), GetMsg(kMsgCancel)}));
    EXPECT_EQ(asked.timeoutSeconds, 15);
    EXPECT_TRUE(questions.asked.empty());
    // Every unreadable file counted, every readable one signed.
    EXPECT_EQ(skipped_.Count(SkipReason::Unreadable), 3) << threads;
    EXPECT_EQ(Crcs(), (std::vector<int32_t>{kCheckCrc, -1, kCheckCrc, -1, -1, kCheckCrc}))
        << threads;
  }
}

TEST_F(ReadErrorQuestionTest, EachFileIsAskedOnceOverTheRunsPasses) {
  for (const char* name : {"a/locked", "b/locked", "b/1"}) Add(name);
  ChoosingQuestions questions({0, 0});  // go on, go on
  ReadErrorMemory memory;
  Sign(memory, "1");
  // The locked files are still unsigned, so this pass meets them again. The shared memory keeps it
  // from asking a second time, and the total stays at 2.
  Sign(memory, "8");
  ASSERT_EQ(questions.chosen.size(), 2u);
  EXPECT_EQ(questions.chosen[0].path, dir_.Path("a/locked"));
  EXPECT_EQ(questions.chosen[1].path, dir_.Path("b/locked"));
  EXPECT_EQ(skipped_.Total(), 2);
}

// A folder search offers to skip the folder's tree: the rest of that search folder goes
// unread, another search folder on the same drive is read.
TEST_F(ReadErrorQuestionTest, AFolderSearchSkipsTheFoldersTree) {
  for (const char* threads : {"1", "8"}) {
    list_.ClearList();
    for (const char* name : {"a/locked", "a/deep/1", "a/2", "b/3"}) Add(name);
    ChoosingQuestions questions({1});
    // Giving the memory search folders turns the second answer from skipping the drive into
    // skipping the tree.
    ReadErrorMemory memory({dir_.Path("a"), dir_.Path("b")});
    Sign(memory, threads);
    ASSERT_EQ(questions.chosen.size(), 1u);
    EXPECT_EQ(questions.chosen[0].answers[1], GetMsg(kMsgSkipTreeButton));
    // "a/deep/1" and "a/2" are readable but lie under the skipped folder; "b/3" is signed although
    // it is on the same drive.
    EXPECT_EQ(Crcs(), (std::vector<int32_t>{-1, -1, -1, kCheckCrc})) << threads;
  }
}

}  // namespace
