// An archiver's verbose listing of a ZIP archive: its member lines taken apart, and the
// listing program run over an archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "msg/time_text.h"

// One member as the listing shows it.
struct ListedMember {
  int64_t size = 0;        // uncompressed
  int64_t packedSize = 0;  // compressed
  int32_t crc = 0;
  TimeStamp stamp;
  std::string name;  // as listed, with the member's own directories ("/")
};

// The archiver families that have a listing layout: 0 Info-ZIP unzip, 1 PKZIP.
inline constexpr int kFamilyInfoZip = 0;
inline constexpr int kFamilyPkzip = 1;
bool FamilyHasListing(int family);

// Takes one member line apart by the family's layout. Sizes are words 1 and 3; the date,
// time, CRC and name follow the compression ratio ("nn%"), the name by column so that its
// blanks stay. A word that is not a number gives the position of its first wrong
// character (never 0), so only a true CRC of 0 marks a directory.
ListedMember ParseMemberLine(std::string_view line, int family, std::string_view datePicture,
                             std::string_view timePicture);

// Follows a listing line by line: the header up to the first rule ("---", blanks before
// it allowed), the member lines up to the next, then nothing.
class ListingParser {
 public:
  // The pictures of the listing's date and time columns.
  ListingParser(int family, std::string datePicture, std::string timePicture);
  // True when `line` is a member line of a file: `member` is filled. Directories (CRC 0),
  // the header and what follows the member list answer false.
  bool Feed(std::string_view line, ListedMember& member);
  bool Done() const { return state_ == State::Done; }

 private:
  enum class State { Header, Members, Done };
  int family_;
  std::string datePicture_;
  std::string timePicture_;
  State state_ = State::Header;
};

// Lists `archivePath` with the unarchiver and list options of Settings and hands each
// member to `onMember`; when that answers false the listing program is stopped at once.
// Then the rest of the output is read and dropped. No listing runs for a family without a
// layout. False when no runner can be made (reported with text 186) or `onMember` stopped it.
using MemberSink = std::function<bool(const ListedMember& member)>;
bool ReadArchiveListing(const std::string& archivePath, const MemberSink& onMember);
