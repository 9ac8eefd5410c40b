// The sound command layer: command strings that open, play and close sound files by alias.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sound/audio_output.h"
#include "sound/notice_queue.h"

namespace sound {

// Result codes of Send; 0 is success. ErrorString gives each one's text.
namespace sound_error {
constexpr uint32_t kNone = 0;
constexpr uint32_t kBase = 5000;
constexpr uint32_t kUnknownCommand = kBase + 1;
constexpr uint32_t kMissingName = kBase + 2;
constexpr uint32_t kMissingAlias = kBase + 3;
constexpr uint32_t kWrongKeyword = kBase + 4;
constexpr uint32_t kAliasInUse = kBase + 5;
constexpr uint32_t kNotOpen = kBase + 6;
constexpr uint32_t kUnreadableFile = kBase + 7;
constexpr uint32_t kUnplayableFormat = kBase + 8;
constexpr uint32_t kNoDevice = kBase + 9;
constexpr uint32_t kOutputFailed = kBase + 10;
constexpr uint32_t kCannotStart = kBase + 11;
}  // namespace sound_error

// A command as the layer reads it: a verb, then the file or alias it is about, then
// keywords. Keywords are read from the end, each at most once, so a file name may hold
// blanks (or be written in double quotes).
struct SoundCommand {
  std::string verb;   // "open", "play", "close", lower case
  std::string name;   // the file of "open"; the alias of the others
  std::string alias;  // "alias X" of "open"
  bool hasAlias = false;
  bool wait = false;
  bool notify = false;
  bool shareable = false;
  bool dosqueue = false;
};
// Reads a command; answers its result code (0, kUnknownCommand, kMissingName, ...).
uint32_t ParseSoundCommand(std::string_view text, SoundCommand& command);

struct Device;

// The devices opened by commands, by alias. Commands:
//   open F [shareable] [dosqueue] [wait] alias A   decodes F's header, opens an output
//   play A wait                                    plays A to its end, then answers
//   play A notify                                  starts A on a thread of the layer; when
//                                                  it ends, a kCommandDone notice goes to
//                                                  the notice target
//   close A wait                                   stops A and releases its output
// A play starts at the beginning of the file and stops any earlier play of its device
// (whose notice then says kSuperseded). A device stays open after its play ends.
class SoundCommands {
 public:
  explicit SoundCommands(std::unique_ptr<AudioBackend> backend);
  // Closes every device still open; each background play stops and its thread is joined.
  ~SoundCommands();
  SoundCommands(const SoundCommands&) = delete;
  SoundCommands& operator=(const SoundCommands&) = delete;

  // Carries out one command. `answer` (may be null) receives the answer text: the device
  // number for "open", empty otherwise. `target` is the queue that notices go to (0:
  // none), `userValue` travels in them.
  uint32_t Send(std::string_view command, std::string* answer, QueueHandle target,
                uint32_t userValue);
  // The text of a result code.
  static std::string ErrorString(uint32_t code);

  int OpenDevices() const;
  int CommandsSent() const;

 private:
  uint32_t Open(const SoundCommand& command, std::string* answer);
  uint32_t Play(const SoundCommand& command, QueueHandle target, uint32_t userValue);
  uint32_t Close(const SoundCommand& command);
  std::shared_ptr<Device> Find(const std::string& alias) const;

  std::unique_ptr<AudioBackend> backend_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Device>> devices_;
  uint32_t nextId_ = 1;
  int commandsSent_ = 0;
};

// The program's command layer, over the system's default audio device.
SoundCommands& SystemSound();

}  // namespace sound
