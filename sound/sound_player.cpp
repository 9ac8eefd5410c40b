// The sound player: songs with random aliases, the commands that play and close them, and the
// reader of its notice queue.
#include "sound/sound_player.h"

#include <cstdio>
#include <initializer_list>
#include <random>
#include <string_view>
#include <system_error>

#include "msg/activity_log.h"
#include "msg/screen_port.h"
#include "msg/status.h"

namespace {

// Turns songs into command strings for the sound layer, addressing each by the alias drawn when it
// was added. Foreground plays send open, play and close on the caller's thread and ignore the
// results; background plays go through SendCommand, which names the player's queue as notice
// target and writes out failures. Completions return through that queue to the reader thread,
// which counts them under noticesMutex_ for callers waiting on a count. The queue must exist
// before the reader starts and stay open until it has stopped.
constexpr int kAliasLength = 8;
constexpr size_t kAnswerLength = 300;
constexpr size_t kErrorTextLength = 100;
constexpr int32_t kQueueNameInUse = 32;
constexpr int32_t kNoThread = 8;

// Each "%s" or "%d" of `format` replaced by the next of `values`.
std::string FillIn(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // Inserted values are not scanned again, so a "%s" inside a file name stays as it is; a
    // placeholder with no value left is copied literally.
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'd') && value != values.end()) {
      text += *value++;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void WriteLine(const std::string& line) {
  if (Screen() != nullptr) {
    LogLine(line, 1);
  } else {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

}  // namespace

// The generator is shared by all callers, hence the lock around the draws. A draw of 0 gives 'A'
// and 25 gives 'Z'; a length of 0 or less gives "".
std::string RandomName(int length) {
  static std::mutex mutex;
  static std::minstd_rand generator{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  std::lock_guard lock(mutex);
  std::string name;
  for (int i = 0; i < length; ++i) name += static_cast<char>('A' + letter(generator));
  return name;
}

TSong::TSong(std::string fileName)
    : fileName_(std::move(fileName)), alias_(RandomName(kAliasLength)) {}

void TPlayList::AddSong(const std::string& fileName) {
  songs_.push_back(std::make_unique<TSong>(fileName));
}

const TSong* TPlayList::Nth(int n) const {
  return n >= 0 && n < Count() ? songs_[static_cast<size_t>(n)].get() : nullptr;
}

std::string TPlayList::GetNthName(int n) const {
  const TSong* song = Nth(n);
  return song ? song->FileName() : std::string();
}

std::string TPlayList::GetNthAlias(int n) const {
  const TSong* song = Nth(n);
  return song ? song->Alias() : std::string();
}

TSoundPlayer::TSoundPlayer(sound::SoundCommands& commands)
    : commands_(commands), playList_(std::make_unique<TPlayList>()) {
  answer_.reserve(kAnswerLength);
}

std::unique_ptr<TSoundPlayer> TSoundPlayer::Create(sound::SoundCommands& commands) {
  std::unique_ptr<TSoundPlayer> player(new TSoundPlayer(commands));
  player->queueName_ = FillIn("\\QUEUES\\RIZIR\\%s", {RandomName(kAliasLength)});
  if (sound::NoticeQueue::Create(player->queueName_) == 0) {
    LastStatus = kQueueNameInUse;
    return nullptr;
  }
  player->queue_ = sound::NoticeQueue::Open(player->queueName_, player->queueOwner_);
  // Started last because the reader uses queue_ without a lock. The raw pointer stays valid: the
  // player is on the heap and its destructor joins the thread.
  try {
    player->reader_ = std::thread([p = player.get()] { p->ReadNotices(); });
  } catch (const std::system_error&) {
    sound::NoticeQueue::Close(player->queue_);
    LastStatus = kNoThread;
    return nullptr;
  }
  return player;
}

TSoundPlayer::~TSoundPlayer() {
  if (reader_.joinable()) {
    // The stop notice queues behind those already posted, so the reader counts them before it
    // ends.
    sound::NoticeQueue::Post(queue_, {sound::notice::kStopReader, 0, 0, 0});
    reader_.join();
  }
  sound::NoticeQueue::Close(queue_);
}

// Background plays post their completion here; nothing needs to act on them, so the
// reader only empties the queue until it is told to stop.
void TSoundPlayer::ReadNotices() {
  sound::Notice notice;
  while (sound::NoticeQueue::Read(queue_, notice) && notice.request != sound::notice::kStopReader) {
    std::lock_guard lock(noticesMutex_);
    ++noticesRead_;
    noticeRead_.notify_all();
  }
}

int TSoundPlayer::NoticesRead() const {
  std::lock_guard lock(noticesMutex_);
  return noticesRead_;
}

// The count runs from the player's creation, not from this call: after 2 notices, waiting for one
// more means passing 3.
bool TSoundPlayer::WaitForNotices(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(noticesMutex_);
  return noticeRead_.wait_for(lock, limit, [&] { return noticesRead_ >= count; });
}

void TSoundPlayer::PlayAndWait(int n) {
  if (n < 0 || n >= playList_->Count()) return;
  const std::string file = playList_->GetNthName(n);
  const std::string alias = playList_->GetNthAlias(n);
  // If the open fails because the alias is still playing in the background, the next two commands
  // act on that device: play restarts it and close removes it.
  commands_.Send(FillIn("open %s alias %s wait", {file, alias}), nullptr, 0, 0);
  commands_.Send(FillIn("play %s wait", {alias}), nullptr, 0, 0);
  commands_.Send(FillIn("close %s wait", {alias}), nullptr, 0, 0);
}

void TSoundPlayer::PlayBackGround(int n) {
  if (n < 0 || n >= playList_->Count()) return;
  const std::string alias = playList_->GetNthAlias(n);
  SendCommand(
      0, FillIn("open %s shareable dosqueue wait alias %s", {playList_->GetNthName(n), alias}));
  SendCommand(0, FillIn("play %s notify", {alias}));
}

void TSoundPlayer::PlayAllAndWait() {
  for (int n = 0; n < playList_->Count(); ++n) PlayAndWait(n);
}

void TSoundPlayer::PlayAllInBackGround() {
  for (int n = 0; n < playList_->Count(); ++n) PlayBackGround(n);
}

// Close joins the play's thread, so its notice is already posted on return. A song that is not
// open gets the error lines, with rc=5006.
void TSoundPlayer::AbortPlay(int n) {
  if (n < 0 || n >= playList_->Count()) return;
  SendCommand(0, FillIn("close %s wait", {playList_->GetNthAlias(n)}));
}

void TSoundPlayer::AbortAll() {
  for (int n = 0; n < playList_->Count(); ++n) AbortPlay(n);
}

void TSoundPlayer::SendCommand(uint32_t userValue, const std::string& command) {
  // answer_ is overwritten by each command and has no lock, so calls must not overlap.
  const uint32_t rc = commands_.Send(command, &answer_, queue_, userValue);
  if (rc == 0) return;
  WriteLine(sound::SoundCommands::ErrorString(rc).substr(0, kErrorTextLength));
  WriteLine(
      FillIn("Error : (%s) rc=%d QHid=%d U=%d",
             {command, std::to_string(rc), std::to_string(queue_), std::to_string(userValue)}));
}
