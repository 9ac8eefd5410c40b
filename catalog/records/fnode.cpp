// The file record: construction from a scan, name pieces, kinds and the equality tests.
#include "catalog/records/fnode.h"

#include <sys/stat.h>

#include "msg/status.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

// Where the file name starts: after the last '/'.
size_t NameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The first `limit` characters of a name: bytes in a single-byte character set, whole
// UTF-8 characters in a UTF-8 locale (a name is never cut inside a character there).
std::string_view FirstChars(std::string_view name, size_t limit) {
  if (name.size() <= limit) return name;
  if (!platform::LocaleIsUtf8()) return name.substr(0, limit);
  return utf8::FirstChars(name, limit);
}

}  // namespace

FileKind KindOfName(std::string_view name) {
  const std::string ext = platform::JustExtension(name);
  if (ext == "ZIP") return kKindZip;
  if (ext == "GIF") return kKindGif;
  if (ext == "JPG") return kKindJpg;
  if (ext == "PCX") return kKindPcx;
  if (ext == "BMP") return kKindBmp;
  return kKindOther;
}

ArchiveRef ArchiveRef::Make(ArchiveOrigin origin) {
  ArchiveRef made;
  made.shared_ = new Shared{std::move(origin)};
  return made;
}

std::unique_ptr<FNodeT> FNodeT::Make(std::string_view directory, std::string_view name,
                                     int64_t size, const TimeStamp& stamp, bool readOnly,
                                     bool archive, int32_t crc, int64_t packedSize) {
  if (LastStatus == status::kUserAbort) return nullptr;
  auto node = std::make_unique<FNodeT>();
  // The path in one allocation: a scan makes a record for every file it finds.
  const bool separator = !directory.empty() && directory.back() != '/';
  node->FullName.reserve(directory.size() + (separator ? 1 : 0) + name.size());
  node->FullName.append(directory);
  if (separator) node->FullName.push_back('/');
  node->FullName.append(name);
  node->Crc = crc;
  node->HasCrc = crc != -1;
  node->ImageSig = -1;
  node->PackedSize = packedSize;
  node->Kind = KindOfName(name);
  node->DiskSize = size;
  node->CmpSize = node->Kind == kKindGif ? 1 : size;
  node->Stamp = stamp;
  node->OnDisk = true;
  node->ReadOnlyAttr = readOnly;
  node->ArchiveAttr = archive;
  node->DelFlag = false;
  return node;
}

std::unique_ptr<FNodeT> FNodeT::FromEntry(std::string_view directory,
                                          const platform::DirEntry& entry, int32_t crc,
                                          int64_t packedSize) {
  const bool readOnly = (entry.mode & S_IWUSR) == 0;
  return Make(directory, entry.name, static_cast<int64_t>(entry.size), StampFromUnix(entry.mtime),
              readOnly, false, crc, packedSize);
}

bool IsMemberName(std::string_view fullName) {
  const size_t mark = fullName.find(kMemberMark);
  return mark != std::string_view::npos && KindOfName(fullName.substr(0, mark)) == kKindZip;
}

bool SplitMemberName(const FNodeT& node, std::string& archive, std::string& member) {
  if (!node.Member) return false;
  size_t mark = node.FullName.find(kMemberMark);
  // The archive's own name may hold ">>" too: where it is known, it decides.
  if (node.Archive &&
      node.FullName.compare(0, node.Archive->path.size(), node.Archive->path) == 0 &&
      node.FullName.compare(node.Archive->path.size(), kMemberMark.size(), kMemberMark) == 0)
    mark = node.Archive->path.size();
  if (mark == std::string::npos) return false;
  archive = node.FullName.substr(0, mark);
  member = node.FullName.substr(mark + kMemberMark.size());
  return true;
}

std::unique_ptr<FNodeT> FNodeT::MakeSeparator() {
  auto node = std::make_unique<FNodeT>();
  node->FullName = kSeparatorName;
  node->DiskSize = -1;
  node->CmpSize = -1;
  node->Crc = -1;
  node->ImageSig = -1;
  node->PackedSize = 0;
  node->Kind = kKindOther;
  return node;
}

std::string_view FNodeT::FileNameView() const {
  const std::string_view path(FullName);
  return FirstChars(path.substr(NameStart(path)), kFileNameChars);
}

std::string FNodeT::FileName() const { return std::string(FileNameView()); }

std::string FNodeT::DirName() const { return platform::JustDirName(FullName); }

std::string FNodeT::DriveKey() const { return platform::DriveKeyOf(DirName()); }

std::string FNodeT::DriveKey(const std::vector<platform::MountEntry>& mounts) const {
  return platform::DriveKeyOf(DirName(), mounts);
}

bool SameName(const FNodeT& a, const FNodeT& b) {
  return platform::CompareIgnoringCase(a.FileNameView(), b.FileNameView()) == 0;
}

bool SameSize(const FNodeT& a, const FNodeT& b) { return a.CmpSize == b.CmpSize; }
bool SameDiskSize(const FNodeT& a, const FNodeT& b) { return a.DiskSize == b.DiskSize; }

bool SameSig(const FNodeT& a, const FNodeT& b) {
  // A file whose CRC is 0xFFFFFFFF is no copy of one that could not be signed.
  return a.Signature() == b.Signature() && a.HasSignature() == b.HasSignature();
}
