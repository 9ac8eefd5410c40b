// Fuzzes the key decoder with terminal input split into reads that arrive at chosen times.
// The first byte picks the check: bit 0 set compares reads arriving together with one
// read of all the bytes (the decoded keys must be the same however the input is split);
// clear, the reads come with pauses before them, and every byte must be used up once
// the input has been quiet for longer than the Esc time-out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ui/term/key_decoder.h"

namespace {

// Pauses a control byte can put before a read: around the Esc time-out and well past it.
constexpr int64_t kPausesMs[8] = {0,
                                  1,
                                  10,
                                  ui::KeyDecoder::kEscTimeoutMs - 1,
                                  ui::KeyDecoder::kEscTimeoutMs,
                                  ui::KeyDecoder::kEscTimeoutMs + 1,
                                  200,
                                  5000};

std::string Describe(const ui::DecodedKey& key) {
  return std::to_string(static_cast<int>(key.kind)) + ":" + std::to_string(key.code) + ":" +
         std::to_string(key.col) + ":" + std::to_string(key.row) + ":" + std::to_string(key.shift) +
         ":" + std::to_string(key.value) + " ";
}

// Collects every event complete at `now`; no more events than bytes can come out.
void Drain(ui::KeyDecoder& decoder, int64_t now, size_t bytesFed, std::string& events,
           size_t& count) {
  while (std::optional<ui::DecodedKey> key = decoder.Next(now)) {
    events += Describe(*key);
    if (++count > bytesFed) fuzz::Fail("the decoder gives more events than it was given bytes");
  }
}

// Splits the input into reads: each control byte gives a read length (low 5 bits) and a
// pause before it (high 3 bits).
struct Read {
  std::string_view bytes;
  int64_t pauseMs;
};
std::vector<Read> SplitReads(std::string_view input) {
  std::vector<Read> reads;
  while (!input.empty()) {
    const auto control = static_cast<uint8_t>(input.front());
    input.remove_prefix(1);
    const size_t length = std::min<size_t>(control & 0x1F, input.size());
    reads.push_back({input.substr(0, length), kPausesMs[control >> 5]});
    input.remove_prefix(length);
  }
  return reads;
}

void CheckSplitMakesNoDifference(const std::vector<Read>& reads) {
  std::string all;
  ui::KeyDecoder split;
  std::string splitEvents;
  size_t count = 0;
  for (const Read& read : reads) {
    all += read.bytes;
    split.Feed(read.bytes, 0);
    Drain(split, 0, all.size(), splitEvents, count);
  }
  Drain(split, ui::KeyDecoder::kEscTimeoutMs, all.size(), splitEvents, count);

  ui::KeyDecoder whole;
  std::string wholeEvents;
  count = 0;
  whole.Feed(all, 0);
  Drain(whole, 0, all.size(), wholeEvents, count);
  Drain(whole, ui::KeyDecoder::kEscTimeoutMs, all.size(), wholeEvents, count);
  if (splitEvents != wholeEvents)
    fuzz::Fail("split reads decode to other keys", splitEvents + "\n" + wholeEvents);
}

void CheckPausedReads(const std::vector<Read>& reads) {
  ui::KeyDecoder decoder;
  std::string events;
  size_t count = 0;
  size_t fed = 0;
  int64_t now = 0;
  for (const Read& read : reads) {
    now += read.pauseMs;
    Drain(decoder, now, fed, events, count);
    fed += read.bytes.size();
    decoder.Feed(read.bytes, now);
    Drain(decoder, now, fed, events, count);
  }
  now += 1000;
  Drain(decoder, now, fed, events, count);
  if (decoder.Waiting()) fuzz::Fail("bytes are left waiting after a long quiet time");
}

}  // namespace

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<Read> reads = SplitReads(fuzz::AsText(data + 1, size - 1));
  if (data[0] & 1) {
    CheckSplitMakesNoDifference(reads);
  } else {
    CheckPausedReads(reads);
  }
  return 0;
}
