// Helpers for the sound tests: short sound files written with libsndfile, and the threads
// the process runs.
#pragma once

#include <dirent.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "msg/msg_test_support.h"

// Writes a mono 16-bit WAV of `frames` frames of a soft tone at `rate`; answers its path.
inline std::string WriteTone(const TempDir& dir, const std::string& name, int frames,
                             int rate = 8000) {
  const std::string path = dir.File(name);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return path;
  std::vector<short> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    samples[static_cast<size_t>(i)] = static_cast<short>(8000 * std::sin(i * 0.3));
  sf_writef_short(file, samples.data(), frames);
  sf_close(file);
  return path;
}

// How many threads the process has now.
inline int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// Whether the process comes down to `expected` threads. A joined thread may still be listed
// for a moment while the kernel finishes it, so this looks again for up to two seconds.
inline bool ThreadCountSettlesAt(int expected) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ThreadCount() != expected) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}
