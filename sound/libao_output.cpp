// The libao output: a shared start and stop of the library, quiet drivers, blocking writes.
#include "sound/libao_output.h"

#include <ao/ao.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "msg/activity_log.h"
#include "msg/screen_port.h"

namespace sound {

namespace {

// libao keeps its drivers in process-wide state, so its start and stop are counted.
std::mutex libraryMutex;
int libraryUsers = 0;

// ALSA writes its errors to standard error through a replaceable printer; this one
// says nothing. Its arguments are those of ALSA's snd_lib_error_handler_t.
void SayNothing(const char*, int, const char*, int, const char*, ...) {}

// A function of ALSA when libao's ALSA driver has loaded the library, else null. Looked
// up at run time so the program itself does not need ALSA; the driver keeps the library
// loaded after this handle is let go.
template <typename Function>
Function AlsaFunction(const char* name) {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (alsa == nullptr) return nullptr;
  auto function = reinterpret_cast<Function>(dlsym(alsa, name));
  dlclose(alsa);
  return function;
}

void SilenceAlsa() {
  using Printer = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto setPrinter = AlsaFunction<int (*)(Printer)>("snd_lib_error_set_handler"))
    setPrinter(&SayNothing);
}

// ALSA keeps the configuration it parsed in a cache of its own; freed before libao
// unloads the driver, so that memory is not left behind, unreachable, once ALSA is gone.
void FreeAlsaConfiguration() {
  if (auto freeCache = AlsaFunction<int (*)()>("snd_config_update_free_global")) freeCache();
}

void StartLibrary() {
  std::lock_guard lock(libraryMutex);
  if (libraryUsers++ == 0) {
    ao_initialize();
    ao_append_global_option("quiet", "");
    SilenceAlsa();
  }
}

void StopLibrary() {
  std::lock_guard lock(libraryMutex);
  if (--libraryUsers == 0) {
    FreeAlsaConfiguration();
    ao_shutdown();
  }
}

// While a screen is open, standard error is the terminal it is drawn on. libao writes
// there when its configuration asks it to talk (verbose, debug), and a driver may too, so
// for the start, open, close and stop of the library, done on the caller's thread, what
// they write is caught and goes to the activity log instead.
class CaughtStderr {
 public:
  static constexpr size_t kMostKept = 4096;

  CaughtStderr() {
    if (Screen() == nullptr) return;
    catcher_ = memfd_create("gemellix-sound-stderr", MFD_CLOEXEC);
    if (catcher_ < 0) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(catcher_, STDERR_FILENO) < 0) Restore();
  }
  ~CaughtStderr() {
    if (saved_ < 0) {
      if (catcher_ >= 0) close(catcher_);
      return;
    }
    Restore();
    std::string text(kMostKept, '\0');
    const ssize_t got = pread(catcher_, text.data(), text.size(), 0);
    close(catcher_);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    for (std::string_view rest = text; !rest.empty();) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (!line.empty()) LogLine(line, 1);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  CaughtStderr(const CaughtStderr&) = delete;
  CaughtStderr& operator=(const CaughtStderr&) = delete;

 private:
  void Restore() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    saved_ = -1;
  }

  int catcher_ = -1;
  int saved_ = -1;
};

class LibaoOutput : public AudioOutput {
 public:
  LibaoOutput(ao_device* device, int channels) : device_(device), channels_(channels) {}
  ~LibaoOutput() override {
    CaughtStderr caught;
    ao_close(device_);
    StopLibrary();
  }
  bool Play(const int16_t* samples, size_t frames) override {
    const size_t bytes = frames * static_cast<size_t>(channels_) * sizeof(int16_t);
    return ao_play(device_, reinterpret_cast<char*>(const_cast<int16_t*>(samples)),
                   static_cast<uint_32>(bytes)) != 0;
  }

 private:
  ao_device* device_;
  int channels_;
};

}  // namespace

std::unique_ptr<AudioOutput> LibaoAudio::Open(const AudioFormat& format) {
  CaughtStderr caught;
  StartLibrary();
  const int driver = ao_default_driver_id();
  ao_device* device = nullptr;
  if (driver >= 0) {
    ao_sample_format sample{};
    sample.bits = 16;
    sample.rate = format.rate;
    sample.channels = format.channels;
    sample.byte_format = AO_FMT_NATIVE;
    char stereo[] = "L,R";
    if (format.channels == 2) sample.matrix = stereo;
    ao_option* options = nullptr;
    ao_append_option(&options, "quiet", "");
    device = ao_open_live(driver, &sample, options);
    ao_free_options(options);
  }
  if (device == nullptr) {
    StopLibrary();
    return nullptr;
  }
  return std::make_unique<LibaoOutput>(device, format.channels);
}

}  // namespace sound
