// Fuzzes the reader of archive listings. The input is a family byte (its low bit: 0
// Info-ZIP, 1 PKZIP), then listing lines. Besides not crashing: a line the reader takes
// for a file has a CRC other than 0, the reader ends at the second rule and takes nothing
// after it, and an Info-ZIP member line written from what was read reads back the same.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/archive/archive_listing.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr const char* kDatePicture = "yyyy-mm-dd";
constexpr const char* kTimePicture = "hh:mm";

// The member as unzip -v writes it, when every field can be written so.
bool InfoZipLine(const ListedMember& m, std::string& line) {
  if (m.size < 0 || m.packedSize < 0 || m.stamp.Days == kBadDate || m.name.empty()) return false;
  for (const char c : m.name)
    if (static_cast<unsigned char>(c) < 32) return false;
  char head[160];
  std::snprintf(head, sizeof head, "%8" PRId64 "  Defl:N  %7" PRId64 "  50%% %s %s %08x  ", m.size,
                m.packedSize, FormatDate(kDatePicture, m.stamp.Days).c_str(),
                FormatTime(kTimePicture, m.stamp.Secs).c_str(), static_cast<uint32_t>(m.crc));
  line = head + m.name;
  return true;
}

bool Same(const ListedMember& a, const ListedMember& b) {
  return a.size == b.size && a.packedSize == b.packedSize && a.crc == b.crc && a.stamp == b.stamp &&
         a.name == b.name;
}

}  // namespace

int fuzz::CheckInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int family = data[0] & 1;
  const std::vector<std::string_view> lines = fuzz::SplitAt(fuzz::AsText(data + 1, size - 1), '\n');
  ListingParser parser(family, kDatePicture, kTimePicture);
  ListedMember member;
  for (const std::string_view line : lines) {
    const bool wasDone = parser.Done();
    if (!parser.Feed(line, member)) continue;
    if (wasDone) fuzz::Fail("a line after the member list was taken", line);
    if (member.crc == 0) fuzz::Fail("a directory (CRC 0) was taken for a file", line);
    // Minutes are all the listing shows; the written line carries no seconds.
    std::string written;
    if (family == kFamilyInfoZip && member.stamp.Secs % 60 == 0 && InfoZipLine(member, written)) {
      const ListedMember again = ParseMemberLine(written, family, kDatePicture, kTimePicture);
      if (!Same(member, again))
        fuzz::Fail("a member line written from a member reads back otherwise", written);
    }
  }
  return 0;
}
