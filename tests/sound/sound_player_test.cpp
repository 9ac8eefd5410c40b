// The sound player over the null output: aliases, the command sender's error lines, the
// reader thread and the completion notices of background plays.
#include "sound/sound_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msg/activity_log.h"
#include "msg/screen_port.h"
#include "sound/sound_test_support.h"

namespace {

using namespace std::chrono_literals;

// Every test drives a player whose commands go to a layer that owns a null output, so plays can be
// held, counted and checked for leftovers. The fixture hands the output over to the layer but
// keeps a bare pointer to it for these checks. Results are read from three sides: the lines
// captured from standard output, the counts of open devices, outputs and frames, and the number of
// notices the player has read. The player is built on the layer by reference, so the layer has to
// outlive it.
class SoundPlayerTest : public ::testing::Test {
 protected:
  // The output takes `hasDevice_` when it is built, so a derived fixture has to set the flag
  // before calling this. `audio_` is taken before the move, which leaves the local pointer null.
  void SetUp() override {
    auto audio = std::make_unique<sound::NullAudio>(hasDevice_);
    audio_ = audio.get();
    commands_ = std::make_unique<sound::SoundCommands>(std::move(audio));
    tone_ = WriteTone(dir_, "tone.wav", kToneFrames);
    player_ = TSoundPlayer::Create(*commands_);
    ASSERT_NE(player_, nullptr);
  }
  // The player goes first because it was created over `*commands_`. A test may already have reset
  // `player_`; a second reset does nothing.
  void TearDown() override {
    player_.reset();
    commands_.reset();
  }
  // What the player writes to standard output while `action` runs, as lines.
  template <typename Action>
  std::vector<std::string> OutputOf(Action action) {
    // The capture covers the whole process and cannot be nested, so `action` must not call
    // `OutputOf` itself.
    testing::internal::CaptureStdout();
    action();
    return SplitLines(testing::internal::GetCapturedStdout());
  }
  // The line a refused close of song `n` gives, `n` counting from 0. It reads the alias and queue
  // from `player_`, which must still exist.
  std::string CloseErrorLine(int n) const {
    return "Error : (close " + player_->PlayList().GetNthAlias(n) +
           " wait) rc=" + std::to_string(sound::sound_error::kNotOpen) +
           " QHid=" + std::to_string(player_->Queue()) + " U=0";
  }

  // At the 8000 frames a second `WriteTone` uses by default, this is half a second of sound.
  static constexpr int kToneFrames = 4000;
  bool hasDevice_ = true;
  TempDir dir_;
  // Owned by `commands_`, so it dangles once that is reset.
  sound::NullAudio* audio_ = nullptr;
  std::unique_ptr<sound::SoundCommands> commands_;
  std::string tone_;
  std::unique_ptr<TSoundPlayer> player_;
};

TEST_F(SoundPlayerTest, TwoSongsOfOneFileHaveTheirOwnAliasesAndPlayTogether) {
  player_->AddSong(tone_);
  player_->AddSong(tone_);
  const std::string first = player_->PlayList().GetNthAlias(0);
  const std::string second = player_->PlayList().GetNthAlias(1);
  EXPECT_NE(first, second);
  for (const std::string& alias : {first, second}) {
    ASSERT_EQ(alias.size(), 8u);
    for (char c : alias) EXPECT_TRUE(c >= 'A' && c <= 'Z') << alias;
  }
  EXPECT_EQ(player_->GetNthName(1), tone_);
  EXPECT_EQ(player_->GetNthName(2), "");

  // The output is held so that neither song can finish before the counts below are taken.
  audio_->Hold();
  EXPECT_TRUE(OutputOf([&] { player_->PlayAllInBackGround(); }).empty());
  EXPECT_EQ(commands_->OpenDevices(), 2);
  EXPECT_EQ(audio_->OpenOutputs(), 2);
  EXPECT_TRUE(OutputOf([&] { player_->AbortAll(); }).empty());
  EXPECT_EQ(commands_->OpenDevices(), 0);
  EXPECT_EQ(audio_->OpenOutputs(), 0);
}

TEST_F(SoundPlayerTest, QueueNameIsTheFixedPrefixAndEightLetters) {
  const std::string name = player_->QueueName();
  // The prefix is 8 characters up to the second backslash and 6 more up to the third, 14 in all;
  // with the letters the name has 22.
  ASSERT_EQ(name.size(), 14u + 8u);
  EXPECT_EQ(name.substr(0, 14), "\\QUEUES\\RIZIR\\");
  for (char c : name.substr(14)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
  EXPECT_NE(player_->Queue(), 0u);
  EXPECT_EQ(player_->QueueOwner(), static_cast<int32_t>(getpid()));
  // Both players live at once here, so a shared name would be a real clash.
  auto other = TSoundPlayer::Create(*commands_);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->QueueName(), name);
}

TEST_F(SoundPlayerTest, AbortAllOnSongsNeverStartedReportsEachClose) {
  player_->AddSong(tone_);
  player_->AddSong(dir_.File("missing.wav"));
  const std::vector<std::string> lines = OutputOf([&] { player_->AbortAll(); });
  // Each refused close gives two lines, the error text and then the command with its code. The
  // missing file reads the same as the good one: it was never opened, so its absence goes
  // unnoticed.
  const std::vector<std::string> expected = {"The device is not open.", CloseErrorLine(0),
                                             "The device is not open.", CloseErrorLine(1)};
  EXPECT_EQ(lines, expected);
}

TEST_F(SoundPlayerTest, AbortPlayAfterPlayAndWaitFindsTheDeviceClosed) {
  player_->AddSong(tone_);
  EXPECT_TRUE(OutputOf([&] { player_->PlayAndWait(0); }).empty());
  EXPECT_EQ(audio_->FramesPlayed(), kToneFrames);
  EXPECT_EQ(commands_->OpenDevices(), 0);
  // `PlayAndWait` has already closed the song, so this second close is refused.
  const std::vector<std::string> expected = {"The device is not open.", CloseErrorLine(0)};
  EXPECT_EQ(OutputOf([&] { player_->AbortPlay(0); }), expected);
}

TEST_F(SoundPlayerTest, PlayAndWaitIgnoresFailuresAndPlayAllPlaysEachInTurn) {
  player_->AddSong(dir_.File("missing.wav"));
  player_->AddSong(tone_);
  player_->AddSong(tone_);
  EXPECT_TRUE(OutputOf([&] { player_->PlayAllAndWait(); }).empty());
  // The missing first song adds no frames and does not stop the two after it: 0 + 4000 + 4000 =
  // 8000.
  EXPECT_EQ(audio_->FramesPlayed(), 2 * kToneFrames);
  EXPECT_EQ(commands_->OpenDevices(), 0);
}

TEST_F(SoundPlayerTest, ABackgroundPlayPostsOneCompletionNotice) {
  player_->AddSong(tone_);
  EXPECT_TRUE(OutputOf([&] { player_->PlayBackGround(0); }).empty());
  ASSERT_TRUE(player_->WaitForNotices(1, 10s));
  EXPECT_EQ(audio_->FramesPlayed(), kToneFrames);
  // Closing the finished song posts nothing more: a marker sent after the close is the
  // next notice the reader takes.
  EXPECT_TRUE(OutputOf([&] { player_->AbortPlay(0); }).empty());
  ASSERT_TRUE(sound::NoticeQueue::Post(player_->Queue(), {sound::notice::kEvent, 0, 0, 0}));
  // The count runs on from the play's notice, so the marker makes it 2.
  ASSERT_TRUE(player_->WaitForNotices(2, 10s));
  EXPECT_EQ(player_->NoticesRead(), 2);
}

TEST_F(SoundPlayerTest, TheReaderThreadEndsWithThePlayer) {
  // The count includes the reader of the player made in `SetUp`, so `before - 1` is the level with
  // no player alive. The second player below has to return to that same level.
  const int before = ThreadCount();
  player_.reset();
  EXPECT_TRUE(ThreadCountSettlesAt(before - 1));
  // A player destroyed while its song still plays: the reader ends, and the layer stops
  // the play when the song is closed.
  audio_->Hold();
  auto player = TSoundPlayer::Create(*commands_);
  ASSERT_NE(player, nullptr);
  player->AddSong(tone_);
  player->PlayBackGround(0);
  // Without this wait the player could be destroyed before the play has begun, and the case would
  // not be tested.
  audio_->WaitUntilPlaying();
  // Copied now because the song list goes with the player, while the close below still needs the
  // alias.
  const std::string alias = player->PlayList().GetNthAlias(0);
  player.reset();
  // A result of 0 shows the device was still open after its player had gone; otherwise the close
  // would give `kNotOpen`.
  EXPECT_EQ(commands_->Send("close " + alias + " wait", nullptr, 0, 0), 0u);
  EXPECT_TRUE(ThreadCountSettlesAt(before - 1));
}

// A screen port that only says a screen is open.
class OpenScreen : public ScreenPort {
 public:
  void WriteText(int, int, std::string_view, uint8_t) override {}
  void ShowErrorBox(std::string_view, std::string_view) override {}
  int Width() const override { return 80; }
  int Height() const override { return 25; }
};

TEST_F(SoundPlayerTest, WithAScreenOpenTheErrorLinesGoToTheActivityLog) {
  const std::string logPath = dir_.File("GEMELLIX.LOG");
  int32_t status = 0;
  ASSERT_TRUE(CreateActivityLog(logPath, status));
  SetLogLevel(1);
  OpenScreen screen;
  // The port is a local object, so it is taken out again below before it goes out of scope.
  SetScreenPort(&screen);
  player_->AddSong(tone_);
  const std::vector<std::string> lines = OutputOf([&] { player_->AbortPlay(0); });
  SetScreenPort(nullptr);
  CloseActivityLog();
  SetLogLevel(0);
  EXPECT_TRUE(lines.empty());
  const std::vector<std::string> logged = SplitLines(ReadText(logPath));
  ASSERT_EQ(logged.size(), 2u);
  // Only the end is compared, since each logged line has other text before the message.
  EXPECT_TRUE(logged[0].ends_with(" The device is not open.")) << logged[0];
  EXPECT_TRUE(logged[1].ends_with(" " + CloseErrorLine(0))) << logged[1];
}

class SoundPlayerWithoutDeviceTest : public SoundPlayerTest {
 protected:
  void SetUp() override {
    // Set before the base `SetUp`, which builds the output from it.
    hasDevice_ = false;
    SoundPlayerTest::SetUp();
  }
};

TEST_F(SoundPlayerWithoutDeviceTest, EveryCommandOfABackgroundPlayReportsAndNothingElseHappens) {
  player_->AddSong(tone_);
  const std::string alias = player_->PlayList().GetNthAlias(0);
  const std::string queue = std::to_string(player_->Queue());
  const std::vector<std::string> lines = OutputOf([&] {
    player_->PlayBackGround(0);
    player_->AbortAll();
  });
  // Three commands fail with two lines each. The refused open does not hold back the play, and
  // `AbortAll` still sends its close, so both find no open device.
  const std::vector<std::string> expected = {
      "No audio output device is available.",
      "Error : (open " + tone_ + " shareable dosqueue wait alias " + alias +
          ") rc=" + std::to_string(sound::sound_error::kNoDevice) + " QHid=" + queue + " U=0",
      "The device is not open.",
      "Error : (play " + alias + " notify) rc=" + std::to_string(sound::sound_error::kNotOpen) +
          " QHid=" + queue + " U=0",
      "The device is not open.",
      CloseErrorLine(0)};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(player_->NoticesRead(), 0);
}

}  // namespace
