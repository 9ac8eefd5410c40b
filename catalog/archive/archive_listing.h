// An archiver's verbose listing of a ZIP archive: its member lines taken apart, and the
// listing program run over an archive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "msg/time/time_text.h"

// One member as the listing shows it.
struct ListedMember {
  int64_t size = 0;        // uncompressed
  int64_t packedSize = 0;  // compressed
  int32_t crc = 0;
  TimeStamp stamp;
  std::string name;      // as listed, with the member's own directories ("/")
  bool numbers = false;  // its size, compressed size and CRC words are numbers throughout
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
// it allowed), the member lines up to the next, then nothing. Between the rules, a line
// whose numbers are not numbers is no member: the lister's warnings join its listing.
class ListingParser {
 public:
  // The pictures of the listing's date and time columns.
  ListingParser(int family, std::string datePicture, std::string timePicture);
  // True when `line` is a member line of a file: `member` is filled. Directories (CRC 0),
  // the header and what follows the member list answer false.
  bool Feed(std::string_view line, ListedMember& member);
  // The same for every member line, directories included.
  bool FeedEntry(std::string_view line, ListedMember& member);
  // True once the first rule has been seen.
  bool InMembers() const { return state_ != State::Header; }
  bool Done() const { return state_ == State::Done; }

 private:
  enum class State { Header, Members, Done };
  int family_;
  std::string datePicture_;
  std::string timePicture_;
  State state_ = State::Header;
};

// Whether a listed name may not be the member's own: Info-ZIP writes a control character
// of a name as '^' and a letter ("^J" for a line feed), and a DEL in a UTF-8 locale as
// the bytes C1 BF, so a name holding either may stand for another one.
bool NameMayBeRewritten(std::string_view shownName);
// Whether a listed name may have been cut: Info-ZIP unzip shows at most 4095 bytes of one.
inline constexpr size_t kInfoZipNameLimit = 4095;
bool NameMayBeCut(std::string_view shownName, int family);

// A member name as a pattern of Info-ZIP unzip and zip that matches only itself: its
// wildcard characters, '\' and a leading '-' (which would start an option) escaped with '\'.
std::string UnzipLiteralPattern(std::string_view name);

// Lists `archivePath` with the unarchiver and list options of Settings and hands each
// member to `onMember`; when that answers false the listing program is stopped at once.
// Then the rest of the output is read and dropped. No listing runs for a family without a
// layout. False when no runner can be made (reported with text 186) or `onMember` stopped it.
// A member whose name the listing cannot give byte for byte is never handed on under the
// name shown: it goes to `onUnclear` with the name as shown (empty for a listing line too
// long to keep). A shown name that may be rewritten is asked of the unarchiver literally
// (Info-ZIP): when the archive holds as many members of that very name as the listing
// shows, they are members like any other.
using MemberSink = std::function<bool(const ListedMember& member)>;
using UnclearSink = std::function<void(const std::string& shownName)>;
bool ReadArchiveListing(const std::string& archivePath, const MemberSink& onMember,
                        const UnclearSink& onUnclear = nullptr);

// What listing an archive takes from the settings and the message catalogue, gathered on
// the thread that owns them so that another thread can list with it.
struct ListerSetup {
  int family = kFamilyInfoZip;
  std::string program;
  std::vector<std::string> listArgs;
  std::string datePicture;
  std::string timePicture;
};
ListerSetup ListerSetupFromSettings();

// One listing's answer, in the order ReadArchiveListing hands it on: each item a member,
// or a name that cannot be given exactly (`unclear`, the name as shown in member.name).
struct ListingItem {
  bool unclear = false;
  ListedMember member;
};
struct CollectedListing {
  bool runnerMade = true;  // false: no runner could be made (`status` says why)
  bool stopped = false;    // `stop` was set before the listing was complete
  int32_t status = 0;
  std::vector<ListingItem> items;
};
// ReadArchiveListing for a worker thread: the same listing, collected, with nothing read
// from the settings or the catalogue, nothing reported and no busy window ticked. Once
// `stop` is set the lister is stopped within 100 ms (and waited for).
CollectedListing CollectArchiveListing(const std::string& archivePath, const ListerSetup& setup,
                                       const std::atomic<bool>& stop);

// Every member line of an archive's listing, directories included, names as shown.
struct ArchiveEntries {
  bool listed = false;  // the lister ran to its end (warnings allowed) and no line was lost
  std::vector<ListedMember> entries;
};
// Lists the archive open at `archiveFd` (any family with a layout). An archive with no
// members at all is listed with none (Info-ZIP warns of it with return code 1).
ArchiveEntries ReadArchiveEntries(int archiveFd);
