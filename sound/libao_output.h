// The real output: the system's default audio device through libao.
#pragma once

#include "sound/audio_output.h"

namespace sound {

// Opens the default live driver of libao's configuration. The library is started with
// the first open stream and shut down with the last. Nothing it or its drivers would say
// reaches the terminal: libao runs quiet, and ALSA's error printer is replaced by one
// that says nothing (a machine without a sound card would otherwise get ALSA's
// complaints written over the screen).
class LibaoAudio : public AudioBackend {
 public:
  std::unique_ptr<AudioOutput> Open(const AudioFormat& format) override;
};

}  // namespace sound
