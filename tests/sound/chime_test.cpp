// The About box's chime as shipped in the program folder: a short sound libsndfile reads.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "sound/sound_commands.h"

namespace {

TEST(Chime, TheFileNamedByItsMessageIsAShortSoundInTheProgramFolder) {
  ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
  const std::string path = std::string(GEMELLIX_BIN_DIR) + "/" + GetMsg(kMsgChimeFile);
  MsgFile.reset();

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  sf_close(file);
  EXPECT_GT(info.frames, 0);
  EXPECT_GT(info.samplerate, 0);
  EXPECT_LT(static_cast<double>(info.frames) / info.samplerate, 2.0);

  // The command layer plays every frame of it.
  auto audio = std::make_unique<sound::NullAudio>();
  sound::NullAudio& null = *audio;
  sound::SoundCommands commands(std::move(audio));
  ASSERT_EQ(commands.Send("open " + path + " alias CHIME wait", nullptr, 0, 0), 0u);
  ASSERT_EQ(commands.Send("play CHIME wait", nullptr, 0, 0), 0u);
  EXPECT_EQ(null.FramesPlayed(), info.frames);
  EXPECT_EQ(commands.Send("close CHIME wait", nullptr, 0, 0), 0u);
}

}  // namespace
