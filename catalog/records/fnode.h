// The file record of the catalogue: one file (or archive member) with its size, stamp and signatures.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msg/time/time_text.h"
#include "platform/directory.h"
#include "platform/mounts.h"

// What a record's extension says about the file; GIFs are compared by colour set.
enum FileKind : uint8_t {
  kKindZip = 0,
  kKindGif = 1,
  kKindJpg = 2,
  kKindPcx = 3,
  kKindBmp = 4,
  kKindOther = 5,
};

// The kind of a file from its name's extension (the text after the last '.' of the part
// after the last '/', cut to 3 characters, case ignored).
FileKind KindOfName(std::string_view name);

// The full name of a separator record: 77 '-' and a '/'. No real path looks like it,
// because every catalogued path starts with '/'.
inline const std::string kSeparatorName = std::string(77, '-') + "/";

// The longest file name SameName looks at, in characters.
inline constexpr size_t kFileNameChars = 64;

// The separator between a ZIP archive's path and a member's name in a member's FullName.
inline constexpr std::string_view kMemberMark = ">>";

// A ZIP archive whose members were catalogued: its path, and its size and last-write time
// (seconds since 1970) when it was listed.
struct ArchiveOrigin {
  std::string path;
  int64_t size = 0;
  int64_t mtime = 0;
};

// A shared, unchangeable ArchiveOrigin: every member of an archive holds one. Half the size
// of a std::shared_ptr, which matters in a record kept a million times.
class ArchiveRef {
 public:
  ArchiveRef() = default;
  static ArchiveRef Make(ArchiveOrigin origin);
  ArchiveRef(const ArchiveRef& other) noexcept : shared_(other.shared_) { Hold(); }
  ArchiveRef(ArchiveRef&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}
  ArchiveRef& operator=(ArchiveRef other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~ArchiveRef() { Release(); }

  explicit operator bool() const { return shared_ != nullptr; }
  const ArchiveOrigin* operator->() const { return &shared_->origin; }
  const ArchiveOrigin& operator*() const { return shared_->origin; }

 private:
  struct Shared {
    ArchiveOrigin origin;
    std::atomic<uint32_t> holders{1};
  };
  void Hold() const {
    if (shared_ != nullptr) shared_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() {
    if (shared_ != nullptr && shared_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete shared_;
  }
  Shared* shared_ = nullptr;
};

// One catalogued file. A plain record: every field is public and has the meaning below.
class FNodeT {
 public:
  // Full path, byte for byte as the file system gave it; for an archive member the
  // archive's path, ">>" and the member's name as listed.
  std::string FullName;
  // CRC-32 of the whole file (for a member: from the archive listing); -1 while not
  // computed. HasCrc says whether it was: -1 is also a true CRC (0xFFFFFFFF).
  int32_t Crc = -1;
  // Colour-set signature, computed for GIFs only; -1 while not computed (see HasImageSig).
  int32_t ImageSig = -1;
  // Size in bytes (a member's uncompressed length).
  int64_t DiskSize = 0;
  // 0 for a plain file; a member's compressed size.
  int64_t PackedSize = 0;
  // The size the content method compares: DiskSize, except 1 for every GIF (whose colour
  // set decides). The size method compares DiskSize.
  int64_t CmpSize = 0;
  // Last write, local time.
  TimeStamp Stamp;
  // True when this run's scan has seen the file; false for a record just loaded.
  bool OnDisk = false;
  bool ArchiveAttr = false;
  bool ReadOnlyAttr = false;
  // Set once the file was deleted through the duplicate list.
  bool DelFlag = false;
  uint8_t Kind = kKindOther;
  // Whether Crc and ImageSig hold a computed value, whatever the value.
  bool HasCrc = false;
  bool HasImageSig = false;
  // A member of a ZIP archive: the archive's listing made the record. Only a name read
  // back from the catalogue file is judged by its text (IsMemberName).
  bool Member = false;
  // For a member the listing made: its archive as it was when listed (shared by all the
  // archive's members). A deletion checks it first.
  ArchiveRef Archive;

  // A record for a file found by a scan: directory + '/' + name, OnDisk true, ImageSig
  // -1, sizes from `size` (CmpSize 1 for a GIF). A `crc` other than -1 counts as computed;
  // a caller holding a known CRC that may be -1 (an archive listing) calls SetCrc after. Answers nullptr, making no record, when
  // LastStatus says the user stopped the run (10300).
  static std::unique_ptr<FNodeT> Make(std::string_view directory, std::string_view name,
                                      int64_t size, const TimeStamp& stamp, bool readOnly,
                                      bool archive, int32_t crc, int64_t packedSize);
  // The same from a directory entry: read-only when the owner's write bit is clear, the
  // stamp from the entry's mtime, the archive attribute clear (the scan sets it where the
  // file system keeps one).
  static std::unique_ptr<FNodeT> FromEntry(std::string_view directory,
                                           const platform::DirEntry& entry, int32_t crc,
                                           int64_t packedSize);
  // The record that stands between two duplicate groups.
  static std::unique_ptr<FNodeT> MakeSeparator();

  bool IsSeparator() const { return FullName == kSeparatorName; }
  bool IsArchiveMember() const { return Member; }
  // The signature grouping compares: ImageSig for a GIF, Crc for every other kind.
  int32_t Signature() const { return Kind == kKindGif ? ImageSig : Crc; }
  // Whether that signature has been computed.
  bool HasSignature() const { return Kind == kKindGif ? HasImageSig : HasCrc; }
  void SetCrc(int32_t crc) {
    Crc = crc;
    HasCrc = true;
  }
  void SetImageSig(int32_t sig) {
    ImageSig = sig;
    HasImageSig = true;
  }

  // What follows the last '/', at most 64 characters.
  std::string FileName() const;
  // The same without a copy; valid while FullName is unchanged.
  std::string_view FileNameView() const;
  // FullName without its file name: "/" for a file in the root.
  std::string DirName() const;
  // The mount point holding the file (for a member, its archive's mount point).
  std::string DriveKey() const;
  std::string DriveKey(const std::vector<platform::MountEntry>& mounts) const;
};

// Whether a stored name is a member's: the part before its first ">>" names a ZIP file.
// Any other name holding ">>" is a plain file's (">>" is legal in a file name).
bool IsMemberName(std::string_view fullName);
// A member's archive path and its name in the archive (after the archive's own path, or
// for a record read back from the catalogue file after the first ">>"); false for a plain
// file's record.
bool SplitMemberName(const FNodeT& node, std::string& archive, std::string& member);

// The three equality tests grouping uses.
bool SameName(const FNodeT& a, const FNodeT& b);      // FileName equal, case ignored
bool SameSize(const FNodeT& a, const FNodeT& b);      // CmpSize equal
bool SameDiskSize(const FNodeT& a, const FNodeT& b);  // DiskSize equal: the size method
bool SameSig(const FNodeT& a, const FNodeT& b);       // Signature() equal, both computed or neither
using SamePredicate = bool (*)(const FNodeT&, const FNodeT&);
