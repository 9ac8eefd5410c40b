// The null output: counts frames, and can hold a play until a test lets it go.
#include "sound/audio_output.h"

namespace sound {

class NullOutput : public AudioOutput {
 public:
  explicit NullOutput(NullAudio& owner) : owner_(owner) {}
  ~NullOutput() override {
    std::lock_guard lock(owner_.mutex_);
    --owner_.openOutputs_;
  }

  // A play interrupted while held counts nothing; an interrupt that finds no play held
  // is kept for the next held one.
  bool Play(const int16_t*, size_t frames) override {
    std::unique_lock lock(owner_.mutex_);
    if (owner_.held_) {
      ++owner_.blockedPlays_;
      owner_.changed_.notify_all();
      owner_.changed_.wait(lock, [this] { return !owner_.held_ || interrupted_; });
      --owner_.blockedPlays_;
      if (interrupted_) {
        interrupted_ = false;
        return true;
      }
    }
    owner_.framesPlayed_ += static_cast<int64_t>(frames);
    return true;
  }

  void Interrupt() override {
    std::lock_guard lock(owner_.mutex_);
    interrupted_ = true;
    owner_.changed_.notify_all();
  }

 private:
  NullAudio& owner_;
  bool interrupted_ = false;  // guarded by the owner's mutex
};

std::unique_ptr<AudioOutput> NullAudio::Open(const AudioFormat&) {
  std::lock_guard lock(mutex_);
  ++opensTried_;
  if (!hasDevice_) return nullptr;
  ++openOutputs_;
  return std::make_unique<NullOutput>(*this);
}

void NullAudio::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void NullAudio::Release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

void NullAudio::WaitUntilPlaying() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return blockedPlays_ > 0; });
}

int64_t NullAudio::FramesPlayed() const {
  std::lock_guard lock(mutex_);
  return framesPlayed_;
}

int NullAudio::OpenOutputs() const {
  std::lock_guard lock(mutex_);
  return openOutputs_;
}

int NullAudio::OpensTried() const {
  std::lock_guard lock(mutex_);
  return opensTried_;
}

}  // namespace sound
