// The sound command layer over the null output: parsing, opening, playing, closing, notices.
#include "sound/sound_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_support.h"

namespace sound {
namespace {

// One command text with the code and fields the parser must give for it. An empty string stands
// for a part that the text does not hold.
struct ParseCase {
  const char* text;
  uint32_t rc;
  const char* verb;
  const char* name;
  const char* alias;
  bool wait, notify, shareable, dosqueue;
};

// The rows fix how far keywords reach into a name. In "open /x/song wait alias A wait" the last
// word sets the wait flag and "alias A" the alias, while the earlier "wait" stays part of the name
// "/x/song wait". Failing rows are checked too: "open /x/a.wav wait" answers kMissingAlias, yet
// its name and wait flag must be filled in.
TEST(ParseSoundCommand, ReadsVerbNameAndKeywordsFromTheEnd) {
  const ParseCase cases[] = {
      {"open /x/a.wav alias ABC wait", 0, "open", "/x/a.wav", "ABC", true, false, false, false},
      {"open /x/a.wav shareable dosqueue wait alias QWERTYUI", 0, "open", "/x/a.wav", "QWERTYUI",
       true, false, true, true},
      {"OPEN /x/a.wav ALIAS Abc Wait", 0, "open", "/x/a.wav", "Abc", true, false, false, false},
      // Blanks in a file name, even words that are keywords elsewhere.
      {"open /x/my alias wait.wav alias A wait", 0, "open", "/x/my alias wait.wav", "A", true,
       false, false, false},
      {"open /x/song wait alias A wait", 0, "open", "/x/song wait", "A", true, false, false, false},
      {"open \"/x/a b.wav\" alias A", 0, "open", "/x/a b.wav", "A", false, false, false, false},
      {"play ABC wait", 0, "play", "ABC", "", true, false, false, false},
      {"  play ABC notify  ", 0, "play", "ABC", "", false, true, false, false},
      {"close ABC wait", 0, "close", "ABC", "", true, false, false, false},
      {"stop ABC", sound_error::kUnknownCommand, "stop", "", "", false, false, false, false},
      {"", sound_error::kUnknownCommand, "", "", "", false, false, false, false},
      {"play", sound_error::kMissingName, "play", "", "", false, false, false, false},
      {"open alias A wait", sound_error::kMissingName, "open", "", "A", true, false, false, false},
      {"open /x/a.wav wait", sound_error::kMissingAlias, "open", "/x/a.wav", "", true, false, false,
       false},
      {"play ABC shareable", sound_error::kWrongKeyword, "play", "ABC", "", false, false, true,
       false},
      {"close X alias Y", sound_error::kWrongKeyword, "close", "X", "Y", false, false, false,
       false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    SoundCommand command;
    EXPECT_EQ(ParseSoundCommand(c.text, command), c.rc);
    EXPECT_EQ(command.verb, c.verb);
    // For an unknown verb only the code and the verb are checked; the other fields may hold
    // anything.
    if (c.rc == sound_error::kUnknownCommand) continue;
    EXPECT_EQ(command.name, c.name);
    EXPECT_EQ(command.alias, c.alias);
    EXPECT_EQ(command.wait, c.wait);
    EXPECT_EQ(command.notify, c.notify);
    EXPECT_EQ(command.shareable, c.shareable);
    EXPECT_EQ(command.dosqueue, c.dosqueue);
  }
}

// Gives each test a command layer over a null output, a tone file of known length and a queue for
// notices. Tests drive the layer through Send and then compare return codes, notices and the frame
// counter of the output.
class SoundCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto audio = std::make_unique<NullAudio>();
    // The pointer is taken before the move because ownership of the output passes to the command
    // layer. It must not be used once commands_ has been reset.
    audio_ = audio.get();
    commands_ = std::make_unique<SoundCommands>(std::move(audio));
    tone_ = WriteTone(dir_, "tone.wav", kToneFrames);
    queue_ = NoticeQueue::Create("test queue");
    ASSERT_NE(queue_, 0u);
  }
  void TearDown() override {
    // The layer goes first: plays still in progress post their notices while it shuts down, so the
    // queue must still be open. A test may already have reset it, and a second reset does nothing.
    commands_.reset();
    NoticeQueue::Close(queue_);
  }
  // Passes queue_ with every command, so a play with notify reports there. The user number comes
  // back as the notice's userValue, which lets a test tell two plays apart.
  uint32_t Send(const std::string& text, std::string* answer = nullptr, uint32_t user = 0) {
    return commands_->Send(text, answer, queue_, user);
  }
  // Tests call this right after starting a background play, so they count on Read waiting until a
  // notice arrives.
  Notice NextNotice() {
    Notice notice;
    EXPECT_TRUE(NoticeQueue::Read(queue_, notice));
    return notice;
  }
  // Posts a marker and reads up to it: answers the notices that came before.
  std::vector<Notice> NoticesSoFar() {
    // The marker ends the loop, which would otherwise wait for a notice that may never come. This
    // relies on the queue keeping its order, and on kEvent being used for nothing but markers in
    // these fixture tests. The marker is consumed and left out of the answer.
    NoticeQueue::Post(queue_, {notice::kEvent, 0, 0, 0});
    std::vector<Notice> notices;
    for (Notice n = NextNotice(); n.request != notice::kEvent; n = NextNotice())
      notices.push_back(n);
    return notices;
  }

  static constexpr int kToneFrames = 5000;
  TempDir dir_;
  NullAudio* audio_ = nullptr;
  std::unique_ptr<SoundCommands> commands_;
  std::string tone_;
  QueueHandle queue_ = 0;
};

TEST_F(SoundCommandsTest, OpenPlayWaitCloseGoesThroughTheWholeFile) {
  std::string answer;
  ASSERT_EQ(Send("open " + tone_ + " alias ABC wait", &answer), 0u);
  // The answer to an open is the device number as text; the play below must clear the string
  // again.
  EXPECT_EQ(answer, "1");
  EXPECT_EQ(commands_->OpenDevices(), 1);
  EXPECT_EQ(Send("play ABC wait", &answer), 0u);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(audio_->FramesPlayed(), kToneFrames);
  // Played again, it starts over.
  EXPECT_EQ(Send("play ABC wait"), 0u);
  // The frame counter adds up over plays: 5000 from the first and 5000 from the second make 10000.
  EXPECT_EQ(audio_->FramesPlayed(), 2 * kToneFrames);
  EXPECT_EQ(Send("close ABC wait"), 0u);
  EXPECT_EQ(commands_->OpenDevices(), 0);
  EXPECT_EQ(audio_->OpenOutputs(), 0);
  EXPECT_EQ(Send("close ABC wait"), sound_error::kNotOpen);
  // The plays here asked for wait but not for notify, so none of them posts a notice.
  EXPECT_TRUE(NoticesSoFar().empty());
}

TEST_F(SoundCommandsTest, FailuresAnswerTheirCodesAndOpenNothing) {
  const std::string notSound = dir_.File("text.wav");
  WriteText(notSound, "not a sound file at all\n");
  // A FIFO in place of the sound file would block an open for reading forever.
  const std::string fifo = dir_.File("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // This open makes the alias ABC taken for the kAliasInUse case. It is also the one device and
  // output that must still be there after all the failures.
  ASSERT_EQ(Send("open " + tone_ + " alias ABC wait"), 0u);
  const std::pair<std::string, uint32_t> cases[] = {
      {"open " + dir_.File("missing.wav") + " alias X wait", sound_error::kUnreadableFile},
      {"open " + notSound + " alias X wait", sound_error::kUnreadableFile},
      {"open " + fifo + " alias X wait", sound_error::kUnreadableFile},
      {"open " + dir_.Path() + " alias X wait", sound_error::kUnreadableFile},
      {"open " + tone_ + " alias ABC wait", sound_error::kAliasInUse},
      {"play XYZ notify", sound_error::kNotOpen},
      {"close XYZ wait", sound_error::kNotOpen},
      {"record ABC", sound_error::kUnknownCommand},
  };
  for (const auto& [text, rc] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Send(text), rc);
    // Each failing code must have a text of its own, different from the one for success.
    EXPECT_NE(SoundCommands::ErrorString(rc), SoundCommands::ErrorString(0));
  }
  EXPECT_EQ(commands_->OpenDevices(), 1);
  EXPECT_EQ(audio_->OpenOutputs(), 1);
  EXPECT_EQ(audio_->FramesPlayed(), 0);
}

TEST(SoundCommandsWithoutDevice, EveryCommandFailsWithItsText) {
  TempDir dir;
  const std::string tone = WriteTone(dir, "tone.wav", 100);
  auto audio = std::make_unique<NullAudio>(/*hasDevice=*/false);
  NullAudio& null = *audio;
  SoundCommands commands(std::move(audio));
  EXPECT_EQ(commands.Send("open " + tone + " shareable dosqueue wait alias A", nullptr, 0, 0),
            sound_error::kNoDevice);
  // The failed open must not leave its alias behind, so play and close find no device A. They also
  // never reach the output, which is why only one open is counted below.
  EXPECT_EQ(commands.Send("play A notify", nullptr, 0, 0), sound_error::kNotOpen);
  EXPECT_EQ(commands.Send("close A wait", nullptr, 0, 0), sound_error::kNotOpen);
  EXPECT_EQ(SoundCommands::ErrorString(sound_error::kNoDevice),
            "No audio output device is available.");
  EXPECT_EQ(SoundCommands::ErrorString(sound_error::kNotOpen), "The device is not open.");
  EXPECT_EQ(commands.OpenDevices(), 0);
  EXPECT_EQ(null.OpensTried(), 1);
  EXPECT_EQ(null.FramesPlayed(), 0);
}

TEST_F(SoundCommandsTest, BackgroundPlayPostsOneNoticeWhenItEnds) {
  std::string answer;
  ASSERT_EQ(Send("open " + tone_ + " shareable dosqueue wait alias ABC", &answer), 0u);
  ASSERT_EQ(Send("play ABC notify", nullptr, 77), 0u);
  // Waits for the play to end, so the frame count below can be compared exactly.
  const Notice done = NextNotice();
  EXPECT_EQ(done.request, notice::kCommandDone);
  EXPECT_EQ(done.result, notify_result::kSuccessful);
  EXPECT_EQ(std::to_string(done.deviceId), answer);
  EXPECT_EQ(done.userValue, 77u);
  EXPECT_EQ(audio_->FramesPlayed(), kToneFrames);
  // The device stays open after the end, until it is closed; closing posts nothing more.
  EXPECT_EQ(commands_->OpenDevices(), 1);
  EXPECT_EQ(Send("close ABC wait"), 0u);
  EXPECT_TRUE(NoticesSoFar().empty());
}

TEST_F(SoundCommandsTest, CloseStopsAPlayInProgress) {
  // Holding the output keeps the play in progress with no frames passed on, so the close is sure
  // to interrupt it and the frame count stays 0.
  audio_->Hold();
  ASSERT_EQ(Send("open " + tone_ + " alias ABC wait"), 0u);
  ASSERT_EQ(Send("play ABC notify"), 0u);
  audio_->WaitUntilPlaying();
  // Counted while the play is running, so its thread is included and the close must bring the
  // number down by exactly one.
  const int threads = ThreadCount();
  EXPECT_EQ(Send("close ABC wait"), 0u);
  EXPECT_TRUE(ThreadCountSettlesAt(threads - 1));
  const std::vector<Notice> notices = NoticesSoFar();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].result, notify_result::kAborted);
  EXPECT_EQ(audio_->FramesPlayed(), 0);
  EXPECT_EQ(audio_->OpenOutputs(), 0);
}

TEST_F(SoundCommandsTest, ANewPlaySupersedesTheOneInProgress) {
  audio_->Hold();
  ASSERT_EQ(Send("open " + tone_ + " alias ABC wait"), 0u);
  ASSERT_EQ(Send("play ABC notify", nullptr, 1), 0u);
  audio_->WaitUntilPlaying();
  // Without the release the second play, which waits for its end, would be held up as well.
  audio_->Release();
  ASSERT_EQ(Send("play ABC wait", nullptr, 2), 0u);
  const std::vector<Notice> notices = NoticesSoFar();
  // Only the first play asked for notify, so there is one notice and it carries user value 1, not
  // 2.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].userValue, 1u);
  // The first play may have ended on its own just before it was superseded.
  EXPECT_TRUE(notices[0].result == notify_result::kSuperseded ||
              notices[0].result == notify_result::kSuccessful);
  // The second play gives its full 5000 frames. The first adds whatever it got through before it
  // was superseded, so only the lower bound is fixed.
  EXPECT_GE(audio_->FramesPlayed(), kToneFrames);
}

TEST_F(SoundCommandsTest, TheLayerStopsAndJoinsPlaysLeftOpenWhenItGoes) {
  audio_->Hold();
  // Taken before anything is opened, so the count must return to it once the layer is gone,
  // whichever command started the threads.
  const int threads = ThreadCount();
  ASSERT_EQ(Send("open " + tone_ + " alias A wait"), 0u);
  ASSERT_EQ(Send("open " + tone_ + " alias B wait"), 0u);
  ASSERT_EQ(Send("play A notify"), 0u);
  ASSERT_EQ(Send("play B notify"), 0u);
  commands_.reset();
  EXPECT_TRUE(ThreadCountSettlesAt(threads));
  // The queue belongs to the fixture and outlives the layer, so the notices posted during shutdown
  // can still be read. Both must be aborted, so their order does not matter.
  const std::vector<Notice> notices = NoticesSoFar();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].result, notify_result::kAborted);
  EXPECT_EQ(notices[1].result, notify_result::kAborted);
}

TEST(NoticeQueue, NamesAreUniqueAndAClosedQueueTakesNoNotices) {
  const QueueHandle first = NoticeQueue::Create("\\QUEUES\\TEST\\ONE");
  ASSERT_NE(first, 0u);
  // A name in use is refused with handle 0, which is also what Open answers for a name nobody
  // created.
  EXPECT_EQ(NoticeQueue::Create("\\QUEUES\\TEST\\ONE"), 0u);
  int32_t owner = 0;
  EXPECT_EQ(NoticeQueue::Open("\\QUEUES\\TEST\\ONE", owner), first);
  EXPECT_EQ(owner, static_cast<int32_t>(getpid()));
  EXPECT_EQ(NoticeQueue::Open("\\QUEUES\\TEST\\TWO", owner), 0u);
  EXPECT_TRUE(NoticeQueue::Post(first, {notice::kEvent, 0, 0, 5}));
  Notice notice;
  ASSERT_TRUE(NoticeQueue::Read(first, notice));
  EXPECT_EQ(notice.userValue, 5u);
  NoticeQueue::Close(first);
  EXPECT_FALSE(NoticeQueue::Post(first, {notice::kEvent, 0, 0, 0}));
  EXPECT_FALSE(NoticeQueue::Read(first, notice));
  const QueueHandle again = NoticeQueue::Create("\\QUEUES\\TEST\\ONE");
  EXPECT_NE(again, 0u);
  // Closing frees the name but the new queue gets another handle, so a stale copy of the first one
  // cannot reach it.
  EXPECT_NE(again, first);
  NoticeQueue::Close(again);
}

}  // namespace
}  // namespace sound
