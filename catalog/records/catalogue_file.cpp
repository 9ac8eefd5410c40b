// The catalogue file: record layout, writing beside the old file, reading it in one piece.
#include "catalog/records/catalogue_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "catalog/records/fetch_ahead.h"
#include "config/settings.h"
#include "msg/busy.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/errno_status.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace {

constexpr uint16_t kTypeVersion = 0;
constexpr uint16_t kEndWord1 = 0;
constexpr uint16_t kEndWord2 = 0xFFFF;

void BusyTitle(int32_t message) {
  if (BusyWindow != nullptr) BusyWindow->SetTitle(GetMsg(message));
}

// Writes little-endian fields into a record's bytes; the caller gives room enough.
class Writer {
 public:
  explicit Writer(char* at) : at_(at) {}
  void U8(uint8_t value) { *at_++ = static_cast<char>(value); }
  void U16(uint16_t value) { Bytes(value, 2); }
  void I32(int32_t value) { Bytes(static_cast<uint32_t>(value), 4); }
  void I64(int64_t value) { Bytes(static_cast<uint64_t>(value), 8); }
  void Size(int64_t value, bool wide) {
    if (wide) {
      I64(value);
    } else {
      I32(static_cast<int32_t>(value));
    }
  }
  void Text(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  char* At() const { return at_; }

 private:
  void Bytes(uint64_t bits, int count) {
    for (int i = 0; i < count; ++i) *at_++ = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
  char* at_;
};

bool Fits32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

bool NeedsWideSizes(const FNodeT& node) {
  return !Fits32(node.DiskSize) || !Fits32(node.CmpSize) || !Fits32(node.PackedSize);
}

// Size of a record's body after its path, by type.
constexpr size_t BodySize(bool wide) { return wide ? 44 : 32; }
// Type code, version and path length in front of the path.
constexpr size_t kHeadSize = 5;
constexpr size_t kLongestRecord = kHeadSize + kLongestStoredPath + BodySize(true);
// How much of the catalogue file is read at a time.
constexpr size_t kPieceBytes = size_t{1} << 20;

// Writes one record (its path fits) into `record`, which has room for the longest one;
// answers its length.
size_t EncodeRecord(const FNodeT& node, char* record) {
  const bool wide = NeedsWideSizes(node);
  Writer w(record);
  w.U16(wide ? kWideRecordType : kRecordType);
  w.U16(kTypeVersion);
  w.U8(static_cast<uint8_t>(node.FullName.size()));
  w.Text(node.FullName);
  // -1 marks a signature not computed; a true CRC of 0xFFFFFFFF is therefore stored as
  // not computed and computed again on the next run.
  w.I32(node.HasCrc ? node.Crc : -1);
  w.I32(node.HasImageSig ? node.ImageSig : -1);
  w.Size(node.DiskSize, wide);
  w.Size(node.CmpSize, wide);
  w.I32(node.Stamp.Days);
  w.I32(node.Stamp.Secs);
  w.U8(node.ArchiveAttr ? 1 : 0);
  w.U8(node.ReadOnlyAttr ? 1 : 0);
  w.U8(node.DelFlag ? 1 : 0);
  w.U8(node.Kind);
  w.Size(node.PackedSize, wide);  // stored last, although it comes earlier in a record
  return static_cast<size_t>(w.At() - record);
}

// Whether a stored name reads back as the record it was: a stored name is a member's when
// the part before its first ">>" names a ZIP file (IsMemberName), so a plain file's name
// must not look so ("/d/w.zip>>m" would come back as member m of /d/w.zip) and a member's
// first ">>" must be its mark.
bool ReadsBackAsItself(const FNodeT& node) {
  if (!node.IsArchiveMember()) return !IsMemberName(node.FullName);
  const size_t mark = node.FullName.find(kMemberMark);
  // A member read from the catalogue file was split at its first mark already.
  if (!node.Archive) return mark != std::string::npos;
  const std::string& archive = node.Archive->path;
  return mark == archive.size() && node.FullName.compare(0, archive.size(), archive) == 0;
}

// A stored record's path fits its one-byte length and reads back as itself; any other
// record is read again next run.
bool Storable(const FNodeT& node) {
  return node.FullName.size() <= kLongestStoredPath && ReadsBackAsItself(node);
}

constexpr char kEndMarker[4] = {
    static_cast<char>(kEndWord1 & 0xFF), static_cast<char>(kEndWord1 >> 8),
    static_cast<char>(kEndWord2 & 0xFF), static_cast<char>(kEndWord2 >> 8)};

// Reads little-endian fields from the file's bytes; any read past the end fails the reader.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ >= bytes_.size(); }
  bool Has(size_t count) const { return bytes_.size() - at_ >= count; }
  uint16_t U16() {
    const auto* p = Take(2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  uint8_t U8() { return Take(1)[0]; }
  int32_t I32() {
    const auto* p = Take(4);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int32_t>(v);
  }
  int64_t I64() {
    const auto* p = Take(8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
  }
  std::string_view Text(size_t count) {
    const auto* p = Take(count);
    return std::string_view(reinterpret_cast<const char*>(p), count);
  }

 private:
  // Callers check Has() first; the bytes are never read beyond the end.
  const unsigned char* Take(size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
    at_ += count;
    return p;
  }
  std::string_view bytes_;
  size_t at_ = 0;
};

// One record's fields after its type code and version; nullptr with `status` set.
std::unique_ptr<FNodeT> ReadRecord(Reader& in, bool wide, int32_t& status) {
  if (!in.Has(1)) {
    status = stream_status::kReadPastEnd;
    return nullptr;
  }
  const size_t length = in.U8();
  if (!in.Has(length + BodySize(wide))) {
    status = stream_status::kReadPastEnd;
    return nullptr;
  }
  auto node = std::make_unique<FNodeT>();
  node->FullName = in.Text(length);
  node->Member = IsMemberName(node->FullName);
  node->Crc = in.I32();
  node->HasCrc = node->Crc != -1;
  node->ImageSig = in.I32();
  node->HasImageSig = node->ImageSig != -1;
  node->DiskSize = wide ? in.I64() : in.I32();
  node->CmpSize = wide ? in.I64() : in.I32();
  node->Stamp.Days = in.I32();
  node->Stamp.Secs = in.I32();
  node->ArchiveAttr = in.U8() != 0;
  node->ReadOnlyAttr = in.U8() != 0;
  node->DelFlag = in.U8() != 0;
  node->Kind = in.U8();
  node->PackedSize = wide ? in.I64() : in.I32();
  node->OnDisk = false;
  if (node->Kind > kKindOther) {
    status = stream_status::kBadRecord;
    return nullptr;
  }
  return node;
}

// Decodes catalogue records from bytes that may arrive in pieces, appending them to a
// list's slots. Whether they come in path order is noted on the way, while each path is at
// hand: a catalogue file written by this program then needs neither sorting nor another
// pass to check its order.
class CatalogueDecoder {
 public:
  explicit CatalogueDecoder(FSortListT& list)
      : list_(list), inPathOrder_(list.KnownInPathOrder()), slots_(list.TakeAll()) {
    for (auto slot = slots_.rbegin(); slot != slots_.rend() && previous_ == nullptr; ++slot) {
      previous_ = slot->get();
    }
  }
  CatalogueDecoder(const CatalogueDecoder&) = delete;
  CatalogueDecoder& operator=(const CatalogueDecoder&) = delete;
  ~CatalogueDecoder() { list_.PutAll(std::move(slots_), inPathOrder_); }

  // Decodes the whole records at the start of `bytes` and answers how many bytes they
  // took. A record cut short waits for more bytes, unless `last` says there are none.
  size_t Feed(std::string_view bytes, bool last) {
    size_t used = 0;
    while (!Ended()) {
      const std::string_view rest = bytes.substr(used);
      Reader in(rest);
      if (!in.Has(4)) return Short(used, last);
      const uint16_t type = in.U16();
      const uint16_t version = in.U16();
      if (type == kEndWord1 && version == kEndWord2) {
        complete_ = true;
        return used + 4;
      }
      if (type != kRecordType && type != kWideRecordType) {
        status_ = stream_status::kUnknownType;
        break;
      }
      if (version != kTypeVersion) {
        status_ = stream_status::kBadRecord;
        break;
      }
      const bool wide = type == kWideRecordType;
      if (!in.Has(1) || rest.size() < kHeadSize + static_cast<uint8_t>(rest[4]) + BodySize(wide)) {
        return Short(used, last);
      }
      std::unique_ptr<FNodeT> node = ReadRecord(in, wide, status_);
      if (!node) break;
      used += kHeadSize + node->FullName.size() + BodySize(wide);
      TickBusy();
      if (inPathOrder_ && previous_ != nullptr && CompareByPath(*previous_, *node) > 0) {
        inPathOrder_ = false;
      }
      previous_ = node.get();
      slots_.push_back(std::move(node));
    }
    return used;
  }
  // The end marker was read, or the bytes are damaged.
  bool Ended() const { return complete_ || status_ != 0; }
  bool Complete() const { return complete_; }
  int32_t Status() const { return status_; }

 private:
  size_t Short(size_t used, bool last) {
    if (last) status_ = stream_status::kReadPastEnd;
    return used;
  }

  FSortListT& list_;
  bool inPathOrder_;
  std::vector<std::unique_ptr<FNodeT>> slots_;
  const FNodeT* previous_ = nullptr;
  bool complete_ = false;
  int32_t status_ = 0;
};

void ReportStream(int32_t message, int32_t status) {
  LastStatus = status;
  ReportError(GetMsg(message), ErrorText(status), true);
}

// Whether an existing file begins as a catalogue file does: with a record's type code and
// version, or with the end marker. A catalogue cut short anywhere, even to nothing, still
// passes: a new save heals it. Anything else is some other file that happens to carry the
// name, and is not replaced.
bool LooksLikeCatalogue(platform::File& file) {
  char start[4];
  const int64_t got = file.Read(start, sizeof start);
  if (got < 0) return false;
  const auto head = [](uint16_t word1, uint16_t word2) {
    return std::string{static_cast<char>(word1 & 0xFF), static_cast<char>(word1 >> 8),
                       static_cast<char>(word2 & 0xFF), static_cast<char>(word2 >> 8)};
  };
  const std::string_view seen(start, static_cast<size_t>(got));
  for (const std::string& valid :
       {head(kRecordType, kTypeVersion), head(kWideRecordType, kTypeVersion),
        head(kEndWord1, kEndWord2)}) {
    if (valid.starts_with(seen)) return true;
  }
  return false;
}

// Writes the bytes to a new file beside the catalogue file and renames it over the old
// one once complete, so a failed write never costs the stored signatures; a file in its
// place that is not the user's catalogue to replace is reported and kept.
void WriteCatalogueFile(const std::string& fileName, const std::string& bytes) {
  int32_t status = 0;
  switch (platform::ReplaceOwnFile(fileName, bytes, status, LooksLikeCatalogue)) {
    case platform::ReplaceResult::Replaced: return;
    case platform::ReplaceResult::Refused:
    case platform::ReplaceResult::NotCreated:
    case platform::ReplaceResult::RewrittenInPlace:
      ReportStream(kMsgCatalogueNotCreated, status);
      return;
    case platform::ReplaceResult::WriteFailed:
      ReportStream(kMsgCatalogueReadWriteFailed, stream_status::kIoBase + status);
      return;
  }
}

// The catalogue file as a mode-2 run loaded it, remembered until the list is stored again.
// A list that comes back with the same bytes, to a file nobody has touched since, needs no
// new file: on a run that finds nothing new, writing and syncing the whole catalogue again
// would cost more than all the rest of the run's work on it.
struct LoadedFile {
  std::string fileName;
  struct stat identity {};
};
LoadedFile loadedFile;

bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads a file piece by piece and tells whether it goes on with given bytes: the file is
// compared without holding all of it in memory.
class FileMatcher {
 public:
  explicit FileMatcher(platform::File& file) : file_(file), buffer_(size_t{1} << 16) {}
  bool Next(const char* data, size_t count) {
    while (count > 0) {
      if (at_ == have_ && !Refill()) return false;
      const size_t n = std::min(count, have_ - at_);
      if (std::memcmp(buffer_.data() + at_, data, n) != 0) return false;
      at_ += n;
      data += n;
      count -= n;
    }
    return true;
  }
  // True when the file ended right here (a failed read is no end).
  bool AtEnd() { return at_ == have_ && !Refill() && !failed_; }

 private:
  bool Refill() {
    const int64_t got = file_.Read(buffer_.data(), buffer_.size());
    if (got < 0) failed_ = true;
    if (got <= 0) return false;
    have_ = static_cast<size_t>(got);
    at_ = 0;
    return true;
  }
  platform::File& file_;
  std::vector<char> buffer_;
  size_t have_ = 0;
  size_t at_ = 0;
  bool failed_ = false;
};

// True when the file of that name is still the one loaded, untouched, and holds exactly
// the bytes the list would be written as (compared record by record as they are built).
bool FileHoldsAlready(const LoadedFile& loaded, const std::string& fileName,
                      const FSortListT& list) {
  if (loaded.fileName.empty() || loaded.fileName != fileName) return false;
  platform::File file;
  if (!file.Open(fileName, platform::OpenMode::OwnRead)) return false;
  struct stat now;
  if (::fstat(file.Fd(), &now) != 0 || !SameFileState(now, loaded.identity)) return false;
  FileMatcher matcher(file);
  char record[kLongestRecord];
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    FetchRecordsAhead(list, i, count);
    const FNodeT* node = list.Nth(i);
    if (node == nullptr || !Storable(*node)) continue;
    TickBusy();
    if (!matcher.Next(record, EncodeRecord(*node, record))) return false;
  }
  return matcher.Next(kEndMarker, sizeof kEndMarker) && matcher.AtEnd();
}

}  // namespace

std::string EncodeCatalogue(const FSortListT& list) {
  std::string out;
  const int count = list.Count();
  // Room for records of a typical path length at once; the text grows from there if needed.
  out.reserve(static_cast<size_t>(count) * 96 + sizeof kEndMarker);
  char record[kLongestRecord];
  for (int i = 0; i < count; ++i) {
    FetchRecordsAhead(list, i, count);
    const FNodeT* node = list.Nth(i);
    if (node == nullptr) continue;
    TickBusy();
    if (!Storable(*node)) continue;
    out.append(record, EncodeRecord(*node, record));
  }
  out.append(kEndMarker, sizeof kEndMarker);
  return out;
}

bool DecodeCatalogue(std::string_view bytes, FSortListT& list, int32_t& status) {
  CatalogueDecoder decoder(list);
  decoder.Feed(bytes, true);
  status = decoder.Status();
  return decoder.Complete();
}

void StoreStream(FSortListT& list, int mode, const std::string& fileName) {
  if (mode != 2) return;
  const LoadedFile loaded = std::exchange(loadedFile, LoadedFile{});  // used once at most
  BusyTitle(kMsgSorting);
  list.KPack();
  // After loading and merging, the list is in path order already; sorting it again would
  // cost a pass over every record for nothing.
  if (!list.KnownInPathOrder()) list.SortByPath();
  BusyTitle(kMsgWritingCatalogue);
  if (FileHoldsAlready(loaded, fileName, list)) return;
  std::string bytes;
  try {
    bytes = EncodeCatalogue(list);
  } catch (const std::bad_alloc&) {
    ReportStream(kMsgCatalogueReadWriteFailed, stream_status::kNoMemory);
    return;
  }
  WriteCatalogueFile(fileName, bytes);
}

void StoreStream(FSortListT& list) {
  StoreStream(list, Settings.CatalogueMode, Settings.CatalogueFile.Str());
}

bool LoadStream(FSortListT& list, int mode, const std::string& fileName) {
  loadedFile = LoadedFile{};
  if (mode == 0) return true;
  BusyTitle(kMsgReadingCatalogue);
  platform::File file;
  // First run: no file yet. Something other than a plain file there (a FIFO, a directory)
  // counts as a file that cannot be opened; the save reports it.
  if (!file.Open(fileName, platform::OpenMode::OwnRead)) return false;
  struct stat identity;
  const bool identified = ::fstat(file.Fd(), &identity) == 0;

  // Read and decoded a large piece at a time: the file's bytes are never all in memory.
  int32_t status = 0;
  bool readFailed = false;
  {
    CatalogueDecoder decoder(list);
    std::vector<char> piece(kPieceBytes);
    size_t have = 0;
    while (!decoder.Ended()) {
      const int64_t got = file.Read(piece.data() + have, piece.size() - have);
      if (got < 0) {
        readFailed = true;
        break;
      }
      // Read stops short of what was asked for only at the end of the file.
      const bool last = static_cast<size_t>(got) < piece.size() - have;
      have += static_cast<size_t>(got);
      const size_t used = decoder.Feed(std::string_view(piece.data(), have), last);
      std::memmove(piece.data(), piece.data() + used, have - used);
      have -= used;
    }
    status = readFailed ? stream_status::kIoBase + file.Status() : decoder.Status();
  }
  file.Close();
  if (status != 0) {
    list.ClearList();
    ReportStream(readFailed ? kMsgCatalogueNotOpened : kMsgCatalogueReadWriteFailed, status);
    return false;
  }
  // Bisection and merging need path order; a file from elsewhere may hold another.
  if (!list.KnownInPathOrder()) {
    list.SortByPath();
  } else if (mode == 2 && identified) {
    loadedFile = LoadedFile{fileName, identity};
  }
  return true;
}

bool LoadStream(FSortListT& list) {
  return LoadStream(list, Settings.CatalogueMode, Settings.CatalogueFile.Str());
}
