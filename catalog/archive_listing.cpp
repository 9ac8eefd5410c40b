// An archiver's verbose listing of a ZIP archive: its member lines taken apart, and the
// listing program run over an archive.
#include "catalog/archive_listing.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "exec/redir_exec.h"
#include "msg/msg_file.h"
#include "msg/report_error.h"
#include "platform/file.h"

namespace {

constexpr int32_t kMsgNoRunner = 186;
constexpr int32_t kMsgDatePicture = 187;
constexpr int32_t kMsgTimePicture = 188;

// Where the date begins after the ratio's '%', and the 1-based column of the name in the
// text that begins there. Info-ZIP (as installed): "0% 2026-12-18 09:14 363a3020  name";
// PKZIP: two characters after the '%' and the name in column 32.
struct Layout {
  size_t afterPercent;
  size_t nameColumn;
};
constexpr Layout kLayouts[] = {{1, 28}, {2, 32}};

// Word n (1-based) of a text: runs of characters other than blanks; empty when missing.
std::string_view Word(std::string_view text, int n) {
  size_t at = 0;
  for (int i = 1;; ++i) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) return {};
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (i == n) return text.substr(start, end - start);
    at = end;
  }
}

// A number read as the settings reader reads one: the value, or for a word that is not a
// number the 1-based position of its first character that does not belong to one (the
// position counts `prefixChars` written before the word, such as the '$' of a hex number).
int64_t WordValue(std::string_view word, int base, size_t prefixChars) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : static_cast<uint64_t>(INT64_MAX);
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) break;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (i < word.size() || word.empty()) return static_cast<int64_t>(prefixChars + i + 1);
  // A hex number fills 32 bits: $FFFFFFFF is -1.
  if (base == 16) return static_cast<int32_t>(static_cast<uint32_t>(value));
  return static_cast<int64_t>(value);
}

bool IsRule(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line.substr(first, 3) == "---";
}

}  // namespace

bool FamilyHasListing(int family) { return family == kFamilyInfoZip || family == kFamilyPkzip; }

ListedMember ParseMemberLine(std::string_view line, int family, std::string_view datePicture,
                             std::string_view timePicture) {
  ListedMember member;
  const Layout& layout = kLayouts[family == kFamilyPkzip ? 1 : 0];
  member.size = WordValue(Word(line, 1), 10, 0);
  member.packedSize = WordValue(Word(line, 3), 10, 0);
  const size_t percent = line.find('%');
  const size_t restFrom = percent == std::string_view::npos ? 2 : percent + 1 + layout.afterPercent;
  const std::string_view rest = restFrom < line.size() ? line.substr(restFrom) : std::string_view{};
  member.stamp.Days = ReadDate(datePicture, Word(rest, 1));
  member.stamp.Secs = std::max(0, ReadTime(timePicture, Word(rest, 2)));
  member.crc = static_cast<int32_t>(WordValue(Word(rest, 3), 16, 1));
  if (rest.size() >= layout.nameColumn) member.name = rest.substr(layout.nameColumn - 1);
  return member;
}

ListingParser::ListingParser(int family, std::string datePicture, std::string timePicture)
    : family_(family), datePicture_(std::move(datePicture)), timePicture_(std::move(timePicture)) {}

bool ListingParser::Feed(std::string_view line, ListedMember& member) {
  switch (state_) {
    case State::Header:
      if (IsRule(line)) state_ = State::Members;
      return false;
    case State::Members:
      if (IsRule(line)) {
        state_ = State::Done;
        return false;
      }
      member = ParseMemberLine(line, family_, datePicture_, timePicture_);
      return member.crc != 0;  // the listing gives a directory a CRC of 0
    case State::Done:
      return false;
  }
  return false;
}

bool ReadArchiveListing(const std::string& archivePath, const MemberSink& onMember) {
  const int family = Settings.ArchiverFamily;
  if (!FamilyHasListing(family)) return true;
  std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) {
    ReportError(GetMsg(kMsgNoRunner), "", true);
    return false;
  }
  // unzip takes an archive name as a pattern (it would list "a1.zip" for "a[1].zip"): the
  // archive is named through a descriptor of its own, which also pins the file listed.
  platform::File archive;
  if (!archive.Open(archivePath, platform::OpenMode::ReadData)) return true;
  std::vector<std::string> args = SplitAtBlanks(Settings.ListOptions.View());
  args.push_back(tRedirExec::kPassedFdPath);
  // A failed start leaves the runner terminated: nothing is read.
  runner->Execute(Settings.UnzipProgram.Str(), args, archive.Fd());

  ListingParser parser(family, GetMsg(kMsgDatePicture), GetMsg(kMsgTimePicture));
  ListedMember member;
  while (!runner->Terminated() && !parser.Done()) {
    const std::string line = NextLine(*runner);
    if (line.empty()) continue;  // the program ended
    if (parser.Feed(line, member) && !onMember(member)) return false;  // stops the program
  }
  DrainOutput(*runner);
  return true;
}
