// The About box's chime: played in the background while the box is open when Beeps is on,
// stopped when it closes, never started when Beeps is off.
#include "ui/screens/about_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "msg/msg_file.h"
#include "sound/audio_output.h"
#include "sound/sound_commands.h"
#include "ui/term/keys.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/idle.h"

namespace ui {
namespace {

// While the box waits for a key: what the sound layer has open, then Esc closes the box.
sound::SoundCommands* watchedCommands = nullptr;
MemoryBackend* boxTerm = nullptr;
int devicesWhileOpen = -1;

void LookAndClose() {
  if (boxTerm == nullptr || boxTerm->PendingKeys() != 0) return;
  devicesWhileOpen = watchedCommands->OpenDevices();
  boxTerm->PushKey(key::Esc);
}

class AboutBoxTest : public testing::ScreenTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  }
  void SetUp() override {
    ScreenTest::SetUp();
    auto audio = std::make_unique<sound::NullAudio>();
    audio_ = audio.get();
    commands_ = std::make_unique<sound::SoundCommands>(std::move(audio));
    watchedCommands = commands_.get();
    boxTerm = term_;
    devicesWhileOpen = -1;
    IdleProc = &LookAndClose;
    saved_ = Settings;
  }
  void TearDown() override {
    Settings = saved_;
    IdleProc = [] {};
    boxTerm = nullptr;
    watchedCommands = nullptr;
    commands_.reset();
    ScreenTest::TearDown();
  }

  sound::NullAudio* audio_ = nullptr;
  std::unique_ptr<sound::SoundCommands> commands_;
  TSettings saved_;
};

TEST_F(AboutBoxTest, WithBeepsOnTheChimePlaysWhileTheBoxIsOpen) {
  Settings.Beeps = 1;
  ShowAboutBox(std::string(GEMELLIX_BIN_DIR) + "/", *commands_);
  EXPECT_EQ(devicesWhileOpen, 1);
  EXPECT_EQ(commands_->OpenDevices(), 0);
  EXPECT_EQ(audio_->OpenOutputs(), 0);
  // open, play, and the close when the box went.
  EXPECT_EQ(commands_->CommandsSent(), 3);
}

TEST_F(AboutBoxTest, WithBeepsOffNothingIsOpened) {
  Settings.Beeps = 0;
  ShowAboutBox(std::string(GEMELLIX_BIN_DIR) + "/", *commands_);
  EXPECT_EQ(devicesWhileOpen, 0);
  EXPECT_EQ(commands_->CommandsSent(), 0);
  EXPECT_EQ(audio_->OpensTried(), 0);
}

}  // namespace
}  // namespace ui
