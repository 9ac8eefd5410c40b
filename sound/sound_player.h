// The sound player: a play list of songs, each played by its own alias, to its end or in the
// background, with a thread that drains the completion notices of background plays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/notice_queue.h"
#include "sound/sound_commands.h"

// `length` random capital letters, "A" to "Z".
std::string RandomName(int length);

// One sound file of a play list, with the alias its device goes by: 8 random capital
// letters chosen when the song is made, so two songs of one file are two devices.
class TSong {
 public:
  explicit TSong(std::string fileName);
  const std::string& FileName() const { return fileName_; }
  const std::string& Alias() const { return alias_; }

 private:
  std::string fileName_;
  std::string alias_;
};

// The songs of a player, numbered from 0.
class TPlayList {
 public:
  void AddSong(const std::string& fileName);
  int Count() const { return static_cast<int>(songs_.size()); }
  // The file name and alias of song n; "" when there is no song n.
  std::string GetNthName(int n) const;
  std::string GetNthAlias(int n) const;

 private:
  const TSong* Nth(int n) const;
  std::vector<std::unique_ptr<TSong>> songs_;
};

class TSoundPlayer {
 public:
  // Makes the player's notice queue and its reader thread. None when either cannot be
  // made, with the reason in LastStatus (32 for a queue name in use, 8 for no thread).
  static std::unique_ptr<TSoundPlayer> Create(
      sound::SoundCommands& commands = sound::SystemSound());
  // Tells the reader to stop, waits for it, closes the queue, then drops the songs.
  // Devices still open stay open: close them first with AbortAll.
  ~TSoundPlayer();
  TSoundPlayer(const TSoundPlayer&) = delete;
  TSoundPlayer& operator=(const TSoundPlayer&) = delete;

  void AddSong(const std::string& fileName) { playList_->AddSong(fileName); }
  std::string GetNthName(int n) const { return playList_->GetNthName(n); }
  const TPlayList& PlayList() const { return *playList_; }

  // Opens song n, plays it to its end and closes it; failures are not reported.
  void PlayAndWait(int n);
  // Opens song n and starts it; its device stays open until AbortPlay. Failures are
  // reported through the command sender.
  void PlayBackGround(int n);
  void PlayAllAndWait();
  // PlayBackGround for every song, so they sound together.
  void PlayAllInBackGround();
  // Closes the device of song n, which stops it.
  void AbortPlay(int n);
  void AbortAll();

  const std::string& QueueName() const { return queueName_; }
  sound::QueueHandle Queue() const { return queue_; }
  int32_t QueueOwner() const { return queueOwner_; }
  // Notices the reader has taken from the queue so far.
  int NoticesRead() const;
  // Waits until the reader has taken `count` notices; false when `limit` passes first.
  bool WaitForNotices(int count, std::chrono::milliseconds limit) const;

 private:
  explicit TSoundPlayer(sound::SoundCommands& commands);
  void ReadNotices();
  // Sends a command with the answer buffer and the queue as notice target. A failure
  // gives two lines: the error text and one naming the command, the result code, the
  // queue and the user value. They go to the activity log while a screen is open (they
  // would write over it) and to standard output otherwise.
  void SendCommand(uint32_t userValue, const std::string& command);

  sound::SoundCommands& commands_;
  std::string answer_;
  std::unique_ptr<TPlayList> playList_;
  int32_t queueOwner_ = 0;
  std::thread reader_;
  sound::QueueHandle queue_ = 0;
  std::string queueName_;
  mutable std::mutex noticesMutex_;
  mutable std::condition_variable noticeRead_;
  int noticesRead_ = 0;
};
