// The files of one size read side by side: their CRC-32s and their classes of equal bytes.
#include "catalog/sign/in_step_reading.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "msg/status.h"
#include "platform/file.h"
#include "platform/read_buffer.h"

namespace {

constexpr size_t kPage = 4096;
// The largest piece of one file read at a time, as the signature of a single file reads it.
constexpr size_t kLargestPiece = size_t{128} << 10;
// The status the system reports for a file that another process holds locked.
constexpr int32_t kSharingViolation = 32;

// The piece read of each file at a time: one byte more than the file holds (so that one
// read finds the end of a small file), whole pages, at most kLargestPiece.
size_t PieceFor(int64_t size) {
  const auto wanted = static_cast<size_t>(std::clamp<int64_t>(size, 0, kLargestPiece)) + 1;
  return std::min((wanted + kPage - 1) / kPage * kPage, kLargestPiece);
}

// Whether a file of `size` bytes is read whole in one piece.
bool OnePiece(int64_t size) {
  return PieceFor(size) > static_cast<size_t>(std::max<int64_t>(size, 0));
}

// One file while the class is read.
struct Reading {
  platform::File file;
  uint32_t crc = 0;       // libdeflate's inverted register
  size_t got = 0;         // bytes in its piece this round
  bool live = false;      // open (or to be opened), readable, not yet at its end
  bool unopened = false;  // opened only when its piece is read
  bool ended = false;
};

// Opens a file of the class; false (with its status noted) when it cannot be read.
bool OpenToRead(Reading& r, const std::string& path, InStepFile& file) {
  if (r.file.Open(path, platform::OpenMode::ReadData)) return true;
  const int32_t status = r.file.Status();
  file.status =
      status == kSharingViolation ? status::kNone : status;  // a locked file has no signature
  return false;
}

}  // namespace

bool FitsInStep(size_t files, int64_t size) {
  if (files < 2 || files * PieceFor(size) > kInStepBudget) return false;
  // Files read whole in one piece are opened one at a time and closed once read: only a
  // class of larger files holds a descriptor for each of them while it is read.
  return files <= kInStepFiles || OnePiece(size);
}

void ReadInStep(const std::string* const* paths, size_t count, int64_t size,
                const std::atomic<bool>* stop, InStepFile* files) {
  const size_t piece = PieceFor(size);
  unsigned char* const pieces =
      platform::ThreadReadBuffer(platform::kInStepBufferSlot, piece * count);
  std::vector<Reading> reading(count);
  const bool onePiece = OnePiece(size);
  for (size_t i = 0; i < count; ++i) {
    files[i] = InStepFile{};  // label 0: before the first piece, all are alike
    reading[i].unopened = onePiece;
    reading[i].live = onePiece || OpenToRead(reading[i], *paths[i], files[i]);
  }
  // The labels say which files were equal up to the piece before; each round splits them
  // further by the piece just read. A file that ended or failed keeps its label; those
  // still reading are compared only with files still reading.
  std::vector<uint32_t> before(count);
  for (bool any = true; any;) {
    any = false;
    for (size_t i = 0; i < count; ++i) {
      Reading& r = reading[i];
      r.got = 0;
      if (!r.live) continue;
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        r.live = false;
        files[i].status = status::kUserAbort;
        continue;
      }
      if (r.unopened) {
        r.unopened = false;
        if (!OpenToRead(r, *paths[i], files[i])) {
          r.live = false;
          continue;
        }
      }
      unsigned char* const at = pieces + i * piece;
      const int64_t got = r.file.Read(at, piece);
      if (got < 0) {
        r.live = false;
        files[i].status = r.file.Status();
        continue;
      }
      r.got = static_cast<size_t>(got);
      r.crc = libdeflate_crc32(r.crc, at, r.got);
      if (r.got < piece) {
        r.ended = true;
        if (onePiece) r.file.Close();  // what it holds is in its piece
      }
      any = true;
    }
    for (size_t i = 0; i < count; ++i) before[i] = files[i].label;
    for (size_t i = 0; i < count; ++i) {
      if (!reading[i].live) continue;
      uint32_t label = static_cast<uint32_t>(i);
      for (size_t j = 0; j < i; ++j) {
        // The first earlier file equal so far and in this piece; one that is its own
        // label's first stands for the others of its label.
        if (!reading[j].live || files[j].label != j || before[j] != before[i]) continue;
        // Equal so far with different CRC-32s of what was read cannot be.
        if (reading[j].got == reading[i].got && reading[j].crc == reading[i].crc &&
            std::memcmp(pieces + j * piece, pieces + i * piece, reading[i].got) == 0) {
          label = static_cast<uint32_t>(j);
          break;
        }
      }
      files[i].label = label;
    }
    for (size_t i = 0; i < count; ++i) {
      Reading& r = reading[i];
      if (r.live && r.ended) {
        r.live = false;
        files[i].isSigned = true;
        files[i].crc = static_cast<int32_t>(r.crc);
      }
    }
  }
}
