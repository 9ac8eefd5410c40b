// The sound command layer: parsing, decoding with libsndfile, playing on the caller's thread
// or on one of the layer's own.
#include "sound/sound_commands.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "sound/libao_output.h"

namespace sound {

namespace {

constexpr int kMaxChannels = 8;
constexpr sf_count_t kFramesPerWrite = 1024;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Splits the last blank-separated word off `text`.
std::string_view TakeLastWord(std::string_view& text) {
  const size_t blank = text.find_last_of(" \t");
  std::string_view word = blank == std::string_view::npos ? text : text.substr(blank + 1);
  text = Trim(text.substr(0, text.size() - word.size()));
  return word;
}

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

uint32_t ParseSoundCommand(std::string_view text, SoundCommand& command) {
  command = SoundCommand{};
  text = Trim(text);
  const size_t blank = text.find_first_of(" \t");
  command.verb = Lower(text.substr(0, blank));
  if (command.verb != "open" && command.verb != "play" && command.verb != "close")
    return sound_error::kUnknownCommand;
  std::string_view rest = blank == std::string_view::npos ? "" : Trim(text.substr(blank));

  // Keywords from the end, each once; what is left is the name.
  bool alias = false;
  while (!rest.empty()) {
    std::string_view before = rest;
    const std::string word = Lower(TakeLastWord(before));
    bool* flag = word == "wait"        ? &command.wait
                 : word == "notify"    ? &command.notify
                 : word == "shareable" ? &command.shareable
                 : word == "dosqueue"  ? &command.dosqueue
                                       : nullptr;
    if (flag != nullptr && !*flag && !before.empty()) {
      *flag = true;
      rest = before;
      continue;
    }
    std::string_view beforeAlias = before;
    if (!alias && !before.empty() && Lower(TakeLastWord(beforeAlias)) == "alias") {
      alias = true;
      command.hasAlias = true;
      command.alias = rest.substr(rest.size() - word.size());
      rest = beforeAlias;
      continue;
    }
    break;
  }
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  command.name = rest;

  if (command.name.empty()) return sound_error::kMissingName;
  const bool isOpen = command.verb == "open";
  if (isOpen && !command.hasAlias) return sound_error::kMissingAlias;
  if (!isOpen && (command.hasAlias || command.shareable || command.dosqueue))
    return sound_error::kWrongKeyword;
  if (command.verb == "close" && command.notify) return sound_error::kWrongKeyword;
  return sound_error::kNone;
}

// One open device: the decoded file, its output, and the thread of a background play.
struct Device {
  uint32_t id = 0;
  std::unique_ptr<SNDFILE, SndFileCloser> file;
  AudioFormat format;
  std::unique_ptr<AudioOutput> output;
  std::thread player;
  // 0 while a play may go on; otherwise the notify result it ends with.
  std::atomic<uint16_t> stopWith{0};

  // Plays the file from its start until it ends or a stop is asked for; answers the
  // notify result.
  uint16_t PlayFromStart() {
    if (sf_seek(file.get(), 0, SEEK_SET) < 0) return notify_result::kFailed;
    std::vector<int16_t> samples(static_cast<size_t>(kFramesPerWrite * format.channels));
    for (;;) {
      if (const uint16_t stop = stopWith.load()) return stop;
      const sf_count_t frames = sf_readf_short(file.get(), samples.data(), kFramesPerWrite);
      if (frames <= 0) return notify_result::kSuccessful;
      if (!output->Play(samples.data(), static_cast<size_t>(frames))) return notify_result::kFailed;
    }
  }

  // Stops a background play and waits for its thread.
  void StopPlay(uint16_t reason) {
    if (!player.joinable()) return;
    uint16_t expected = 0;
    stopWith.compare_exchange_strong(expected, reason);
    output->Interrupt();
    player.join();
  }

  ~Device() { StopPlay(notify_result::kAborted); }
};

SoundCommands::SoundCommands(std::unique_ptr<AudioBackend> backend)
    : backend_(std::move(backend)) {}

SoundCommands::~SoundCommands() {
  std::map<std::string, std::shared_ptr<Device>> devices;
  {
    std::lock_guard lock(mutex_);
    devices.swap(devices_);
  }
  // Each device stops its play and joins its thread as it is destroyed here.
}

uint32_t SoundCommands::Send(std::string_view text, std::string* answer, QueueHandle target,
                             uint32_t userValue) {
  {
    std::lock_guard lock(mutex_);
    ++commandsSent_;
  }
  if (answer != nullptr) answer->clear();
  SoundCommand command;
  if (const uint32_t rc = ParseSoundCommand(text, command)) return rc;
  uint32_t rc = sound_error::kNone;
  if (command.verb == "open") rc = Open(command, answer);
  else if (command.verb == "play") rc = Play(command, target, userValue);
  else rc = Close(command);
  // "notify" on a command that ends at once: its notice follows straight away.
  if (rc == sound_error::kNone && command.notify && command.verb != "play" && target != 0)
    NoticeQueue::Post(target, {notice::kCommandDone, notify_result::kSuccessful, 0, userValue});
  return rc;
}

namespace {

// The sound file is one of the program's own data files: opened without blocking and only
// when it is a regular file, so a FIFO or device in its place cannot hang the program.
SNDFILE* OpenSoundFile(const std::string& path, SF_INFO& info) {
  platform::File file;
  if (!file.Open(path, platform::OpenMode::OwnRead)) return nullptr;
  const int fd = ::fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // the library closes its copy
}

}  // namespace

uint32_t SoundCommands::Open(const SoundCommand& command, std::string* answer) {
  if (Find(command.alias)) return sound_error::kAliasInUse;
  auto device = std::make_shared<Device>();
  SF_INFO info{};
  device->file.reset(OpenSoundFile(command.name, info));
  if (!device->file) return sound_error::kUnreadableFile;
  if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate <= 0)
    return sound_error::kUnplayableFormat;
  device->format = {info.samplerate, info.channels};
  device->output = backend_->Open(device->format);
  if (!device->output) return sound_error::kNoDevice;

  std::lock_guard lock(mutex_);
  if (devices_.count(command.alias) != 0) return sound_error::kAliasInUse;
  device->id = nextId_++;
  if (answer != nullptr) *answer = std::to_string(device->id);
  devices_.emplace(command.alias, std::move(device));
  return sound_error::kNone;
}

uint32_t SoundCommands::Play(const SoundCommand& command, QueueHandle target, uint32_t userValue) {
  std::shared_ptr<Device> device = Find(command.name);
  if (!device) return sound_error::kNotOpen;
  device->StopPlay(notify_result::kSuperseded);
  device->stopWith = 0;

  if (command.wait) {
    const uint16_t result = device->PlayFromStart();
    if (command.notify && target != 0)
      NoticeQueue::Post(target, {notice::kCommandDone, result, device->id, userValue});
    return result == notify_result::kFailed ? sound_error::kOutputFailed : sound_error::kNone;
  }
  // The thread borrows the device: whoever destroys it (Close, or the layer's destructor)
  // stops the play and joins the thread first.
  Device* playing = device.get();
  const QueueHandle noticeTarget = command.notify ? target : 0;
  try {
    device->player = std::thread([playing, noticeTarget, userValue] {
      const uint16_t result = playing->PlayFromStart();
      if (noticeTarget != 0)
        NoticeQueue::Post(noticeTarget, {notice::kCommandDone, result, playing->id, userValue});
    });
  } catch (const std::system_error&) {
    return sound_error::kCannotStart;
  }
  return sound_error::kNone;
}

uint32_t SoundCommands::Close(const SoundCommand& command) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(command.name);
    if (it == devices_.end()) return sound_error::kNotOpen;
    device = std::move(it->second);
    devices_.erase(it);
  }
  device->StopPlay(notify_result::kAborted);
  return sound_error::kNone;
}

std::shared_ptr<Device> SoundCommands::Find(const std::string& alias) const {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(alias);
  return it == devices_.end() ? nullptr : it->second;
}

int SoundCommands::OpenDevices() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(devices_.size());
}

int SoundCommands::CommandsSent() const {
  std::lock_guard lock(mutex_);
  return commandsSent_;
}

std::string SoundCommands::ErrorString(uint32_t code) {
  switch (code) {
    case sound_error::kNone: return "The command completed.";
    case sound_error::kUnknownCommand: return "The command is not recognized.";
    case sound_error::kMissingName: return "The command names no file or device.";
    case sound_error::kMissingAlias: return "An open command needs an alias.";
    case sound_error::kWrongKeyword: return "The command has a keyword it does not take.";
    case sound_error::kAliasInUse: return "The alias is already in use.";
    case sound_error::kNotOpen: return "The device is not open.";
    case sound_error::kUnreadableFile: return "The file cannot be read as a sound file.";
    case sound_error::kUnplayableFormat: return "The sound file's format cannot be played.";
    case sound_error::kNoDevice: return "No audio output device is available.";
    case sound_error::kOutputFailed: return "The audio output failed while playing.";
    case sound_error::kCannotStart: return "The background play could not be started.";
    default: return "Unknown sound error " + std::to_string(code) + ".";
  }
}

SoundCommands& SystemSound() {
  static SoundCommands commands(std::make_unique<LibaoAudio>());
  return commands;
}

}  // namespace sound
