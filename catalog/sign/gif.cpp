// GIFSignature: a GIF's signature from the colour table of its first image, as a sorted set.
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalog/sign/file_signing.h"
#include "catalog/sign/signature.h"
#include "msg/status.h"
#include "platform/file.h"

namespace {

// Reads a file front to back through a small buffer; any short read is the end, and so is
// a stop asked for from another thread.
class ByteReader {
 public:
  ByteReader(platform::File& file, const std::atomic<bool>* stop) : file_(file), stop_(stop) {}

  std::optional<uint8_t> Byte() {
    if (pos_ == size_ && !Refill()) return std::nullopt;
    return buffer_[pos_++];
  }

  bool Bytes(uint8_t* out, size_t count) {
    while (count > 0) {
      if (pos_ == size_ && !Refill()) return false;
      const size_t n = std::min(count, size_ - pos_);
      std::copy_n(buffer_.data() + pos_, n, out);
      pos_ += n;
      out += n;
      count -= n;
    }
    return true;
  }

  bool Skip(size_t count) {
    while (count > 0) {
      if (pos_ == size_ && !Refill()) return false;
      const size_t n = std::min(count, size_ - pos_);
      pos_ += n;
      count -= n;
    }
    return true;
  }

 private:
  bool Refill() {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return false;
    const int64_t got = file_.Read(buffer_.data(), buffer_.size());
    pos_ = 0;
    size_ = got > 0 ? static_cast<size_t>(got) : 0;
    return size_ > 0;
  }

  platform::File& file_;
  const std::atomic<bool>* stop_;
  std::array<uint8_t, 4096> buffer_{};
  size_t pos_ = 0;
  size_t size_ = 0;
};

constexpr uint8_t kExtensionIntroducer = '!';
constexpr uint8_t kImageSeparator = ',';
constexpr uint8_t kColourTableFlag = 0x80;

size_t ColourTableBytes(uint8_t packed) { return 3u << ((packed & 7) + 1); }

// The colour table that applies to the first image of the file, or none when the file is
// not a GIF with a global colour table followed (after extension blocks) by an image.
std::optional<std::vector<uint8_t>> FirstImageColourTable(const std::string& path,
                                                          const std::atomic<bool>* stop) {
  platform::File file;
  if (!file.Open(path, platform::OpenMode::ReadData)) return std::nullopt;
  ByteReader in(file, stop);

  // Header "GIFnna" and the logical screen descriptor: width, height, packed, background,
  // aspect ratio.
  std::array<uint8_t, 13> head{};
  if (!in.Bytes(head.data(), head.size())) return std::nullopt;
  if (head[0] != 'G' || head[1] != 'I' || head[2] != 'F') return std::nullopt;
  const uint8_t screenPacked = head[10];
  if (!(screenPacked & kColourTableFlag)) return std::nullopt;
  std::vector<uint8_t> table(ColourTableBytes(screenPacked));
  if (!in.Bytes(table.data(), table.size())) return std::nullopt;

  for (;;) {
    const std::optional<uint8_t> introducer = in.Byte();
    if (!introducer) return std::nullopt;
    if (*introducer == kImageSeparator) break;
    if (*introducer != kExtensionIntroducer) return std::nullopt;
    // The extension's label, then data sub-blocks up to an empty one.
    if (!in.Byte()) return std::nullopt;
    for (;;) {
      const std::optional<uint8_t> length = in.Byte();
      if (!length) return std::nullopt;
      if (*length == 0) break;
      if (!in.Skip(*length)) return std::nullopt;
    }
  }

  // The image descriptor: left, top, width, height, packed.
  std::array<uint8_t, 9> image{};
  if (!in.Bytes(image.data(), image.size())) return std::nullopt;
  const uint8_t imagePacked = image[8];
  if (imagePacked & kColourTableFlag) {
    table.assign(ColourTableBytes(imagePacked), 0);
    if (!in.Bytes(table.data(), table.size())) return std::nullopt;
  }
  return table;
}

}  // namespace

int32_t GIFSignature(const std::string& path) {
  int32_t sig = kNoSignature;
  SignGifImage(path, nullptr, sig);
  return sig;
}

bool SignGifImage(const std::string& path, const std::atomic<bool>* stop, int32_t& sig) {
  LastStatus = status::kNone;
  const std::optional<std::vector<uint8_t>> table = FirstImageColourTable(path, stop);
  // A stop leaves no table; the whole-file reading then stops at once, too.
  if (!table) return SignFileContents(path, nullptr, stop, sig);

  // Order the entries by their 24-bit value, first byte least significant, so that two
  // images with the same colours in another order get the same signature.
  std::vector<uint32_t> colours;
  colours.reserve(table->size() / 3);
  for (size_t i = 0; i + 2 < table->size(); i += 3) {
    colours.push_back((*table)[i] | ((*table)[i + 1] << 8) | ((*table)[i + 2] << 16));
  }
  std::sort(colours.begin(), colours.end());
  std::vector<uint8_t> sorted;
  sorted.reserve(table->size());
  for (uint32_t c : colours) {
    sorted.push_back(static_cast<uint8_t>(c));
    sorted.push_back(static_cast<uint8_t>(c >> 8));
    sorted.push_back(static_cast<uint8_t>(c >> 16));
  }
  // The register after the entries, preset to all ones and left uninverted (libdeflate
  // answers the inverted register).
  sig = static_cast<int32_t>(~libdeflate_crc32(0, sorted.data(), sorted.size()));
  return true;
}
