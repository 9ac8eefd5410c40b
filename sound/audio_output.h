// Where decoded sound goes: an output device opened for one format, and the null output.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace sound {

struct AudioFormat {
  int rate = 0;      // frames per second
  int channels = 0;  // samples per frame, interleaved
};

// One open output stream of 16-bit native-endian samples.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays `frames` frames, blocking about as long as they take; false when the device
  // failed.
  virtual bool Play(const int16_t* samples, size_t frames) = 0;
  // Called from another thread when the stream is being closed: a Play blocked in the
  // output returns soon.
  virtual void Interrupt() {}
};

// A kind of output: answers an open stream, or none when no device can take the format.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::unique_ptr<AudioOutput> Open(const AudioFormat& format) = 0;
};

// The output that plays nowhere: it counts what it is given. Without a device every open
// fails, as on a machine with no sound card. While held, Play waits until released or
// interrupted, so a play can be caught in progress without timing.
class NullAudio : public AudioBackend {
 public:
  explicit NullAudio(bool hasDevice = true) : hasDevice_(hasDevice) {}
  std::unique_ptr<AudioOutput> Open(const AudioFormat& format) override;

  void Hold();
  void Release();
  // Waits until a Play is blocked by Hold.
  void WaitUntilPlaying();

  int64_t FramesPlayed() const;
  int OpenOutputs() const;
  int OpensTried() const;

 private:
  friend class NullOutput;
  bool hasDevice_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int blockedPlays_ = 0;
  int64_t framesPlayed_ = 0;
  int openOutputs_ = 0;
  int opensTried_ = 0;
};

}  // namespace sound
