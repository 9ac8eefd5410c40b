// An archiver's verbose listing of a ZIP archive: its member lines taken apart, and the
// listing program run over an archive.
#include "catalog/archive/archive_listing.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "exec/redir_exec.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/file.h"

namespace {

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

// True when the whole word is a number in `base`.
bool IsNumberWord(std::string_view word, int base) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool digit = (c >= '0' && c <= '9') ||
                       (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  return true;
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
  member.numbers = IsNumberWord(Word(line, 1), 10) && IsNumberWord(Word(line, 3), 10) &&
                   IsNumberWord(Word(rest, 3), 16) && member.size >= 0 && member.packedSize >= 0;
  if (rest.size() >= layout.nameColumn) member.name = rest.substr(layout.nameColumn - 1);
  return member;
}

ListingParser::ListingParser(int family, std::string datePicture, std::string timePicture)
    : family_(family), datePicture_(std::move(datePicture)), timePicture_(std::move(timePicture)) {}

bool ListingParser::Feed(std::string_view line, ListedMember& member) {
  return FeedEntry(line, member) && member.crc != 0;  // the listing gives a directory a CRC of 0
}

bool ListingParser::FeedEntry(std::string_view line, ListedMember& member) {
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
      return member.numbers;
    case State::Done: return false;
  }
  return false;
}

bool NameMayBeRewritten(std::string_view shownName) {
  for (size_t i = 0; i + 1 < shownName.size(); ++i) {
    const char next = shownName[i + 1];
    if (shownName[i] == '^' && ((next >= '@' && next <= '_') || next == '?')) return true;
  }
  return shownName.find("\xC1\xBF") != std::string_view::npos;
}

bool NameMayBeCut(std::string_view shownName, int family) {
  return family == kFamilyInfoZip && shownName.size() >= kInfoZipNameLimit;
}

std::string UnzipLiteralPattern(std::string_view name) {
  std::string pattern;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || (i == 0 && c == '-'))
      pattern.push_back('\\');
    pattern.push_back(c);
  }
  return pattern;
}

namespace {

// How a run of the lister ended.
struct ListerEnd {
  bool ran = false;      // a runner was made (the program may still have failed to start)
  bool stopped = false;  // the line handler stopped it
  int32_t returnCode = -1;
  int64_t droppedLines = 0;
};

// Runs `program` with `args`, the archive open at `archiveFd` and `names`, and hands each
// line it writes to `onLine`, which answers false to stop it there. With `stop` (a worker
// thread) the busy window is never ticked and the program is stopped once `stop` is set.
ListerEnd RunLister(const std::string& program, int archiveFd, std::vector<std::string> args,
                    const std::vector<std::string>& names, const std::atomic<bool>* stop,
                    const std::function<bool(const std::string&)>& onLine) {
  ListerEnd end;
  std::unique_ptr<tRedirExec> runner = tRedirExec::Create();
  if (!runner) return end;
  end.ran = true;
  args.push_back(tRedirExec::kPassedFdPath);
  args.insert(args.end(), names.begin(), names.end());
  // A failed start leaves the runner terminated: nothing is read.
  runner->Execute(program, args, archiveFd);
  while (!runner->Terminated()) {
    const std::string line = stop ? NextLineUnless(*runner, *stop) : NextLine(*runner);
    if (line.empty()) {
      if (stop && !runner->Terminated()) {
        end.stopped = true;
        return end;  // the runner's end stops the program
      }
      continue;  // the program ended
    }
    if (!onLine(line)) {
      end.stopped = true;
      return end;
    }
  }
  end.returnCode = runner->ReturnCode();
  end.droppedLines = runner->DroppedLines();
  return end;
}

// How many members of the archive bear exactly `name`, as Info-ZIP unzip finds it taken
// literally (one short listing line per member found); 0 when it cannot tell.
size_t MembersNamed(const std::string& program, int archiveFd, const std::string& name,
                    const std::atomic<bool>* stop) {
  size_t count = 0;
  const ListerEnd end = RunLister(program, archiveFd, {"-qql"}, {UnzipLiteralPattern(name)}, stop,
                                  [&](const std::string& line) {
                                    if (IsNumberWord(Word(line, 1), 10)) ++count;
                                    return true;
                                  });
  return end.returnCode == 0 ? count : 0;
}

enum class ListingEnd { Listed, NoRunner, Stopped };

// The listing of ReadArchiveListing, by `setup`, for any thread (see RunLister on `stop`).
ListingEnd ReadListing(const std::string& archivePath, const ListerSetup& setup,
                       const std::atomic<bool>* stop, const MemberSink& onMember,
                       const UnclearSink& onUnclear) {
  const int family = setup.family;
  if (!FamilyHasListing(family)) return ListingEnd::Listed;
  // unzip takes an archive name as a pattern (it would list "a1.zip" for "a[1].zip"): the
  // archive is named through a descriptor of its own, which also pins the file listed.
  platform::File archive;
  if (!archive.Open(archivePath, platform::OpenMode::ReadData)) return ListingEnd::Listed;
  const auto unclear = [&](const std::string& shownName) {
    if (onUnclear) onUnclear(shownName);
  };

  ListingParser parser(family, setup.datePicture, setup.timePicture);
  ListedMember member;
  std::vector<ListedMember> doubtful;
  const ListerEnd end = RunLister(setup.program, archive.Fd(), setup.listArgs, {}, stop,
                                  [&](const std::string& line) {
                                    if (!parser.Feed(line, member)) return true;
                                    if (NameMayBeCut(member.name, family)) {
                                      unclear(member.name);
                                      return true;
                                    }
                                    if (NameMayBeRewritten(member.name)) {
                                      doubtful.push_back(member);
                                      return true;
                                    }
                                    return onMember(member);
                                  });
  if (!end.ran) return ListingEnd::NoRunner;
  if (end.stopped) return ListingEnd::Stopped;
  for (int64_t i = 0; i < end.droppedLines; ++i) unclear("");

  // Each name that may be rewritten counts only when the archive holds exactly as many
  // members of that very name as the listing shows it for.
  std::stable_sort(doubtful.begin(), doubtful.end(),
                   [](const ListedMember& a, const ListedMember& b) { return a.name < b.name; });
  for (size_t first = 0; first < doubtful.size();) {
    size_t last = first;
    while (last < doubtful.size() && doubtful[last].name == doubtful[first].name) ++last;
    const bool genuine =
        family == kFamilyInfoZip &&
        MembersNamed(setup.program, archive.Fd(), doubtful[first].name, stop) == last - first;
    if (stop && stop->load()) return ListingEnd::Stopped;
    for (size_t i = first; i < last; ++i) {
      if (!genuine) unclear(doubtful[i].name);
      else if (!onMember(doubtful[i])) return ListingEnd::Stopped;
    }
    first = last;
  }
  return ListingEnd::Listed;
}

}  // namespace

ListerSetup ListerSetupFromSettings() {
  ListerSetup setup;
  setup.family = Settings.ArchiverFamily;
  setup.program = Settings.UnzipProgram.Str();
  setup.listArgs = SplitAtBlanks(Settings.ListOptions.View());
  setup.datePicture = GetMsg(kMsgDatePicture);
  setup.timePicture = GetMsg(kMsgTimePicture);
  return setup;
}

bool ReadArchiveListing(const std::string& archivePath, const MemberSink& onMember,
                        const UnclearSink& onUnclear) {
  if (!FamilyHasListing(Settings.ArchiverFamily)) return true;
  switch (ReadListing(archivePath, ListerSetupFromSettings(), nullptr, onMember, onUnclear)) {
    case ListingEnd::Listed: return true;
    case ListingEnd::NoRunner: ReportError(GetMsg(kMsgProgramNotStarted), "", true); return false;
    case ListingEnd::Stopped: return false;
  }
  return false;
}

CollectedListing CollectArchiveListing(const std::string& archivePath, const ListerSetup& setup,
                                       const std::atomic<bool>& stop) {
  CollectedListing collected;
  const ListingEnd end = ReadListing(
      archivePath, setup, &stop,
      [&](const ListedMember& member) {
        collected.items.push_back({false, member});
        return true;
      },
      [&](const std::string& shownName) {
        ListingItem& item = collected.items.emplace_back();
        item.unclear = true;
        item.member.name = shownName;
      });
  collected.runnerMade = end != ListingEnd::NoRunner;
  collected.stopped = end == ListingEnd::Stopped;
  if (end == ListingEnd::NoRunner) collected.status = LastStatus;
  return collected;
}

ArchiveEntries ReadArchiveEntries(int archiveFd) {
  ArchiveEntries result;
  const int family = Settings.ArchiverFamily;
  if (!FamilyHasListing(family)) return result;
  const ListerSetup setup = ListerSetupFromSettings();
  ListingParser parser(family, setup.datePicture, setup.timePicture);
  ListedMember member;
  const auto onLine = [&](const std::string& line) {
    if (parser.FeedEntry(line, member)) result.entries.push_back(member);
    return true;
  };
  const ListerEnd end = RunLister(setup.program, archiveFd, setup.listArgs, {}, nullptr, onLine);
  const bool whole = parser.Done() && (end.returnCode == 0 || end.returnCode == 1);
  const bool empty = family == kFamilyInfoZip && !parser.InMembers() && end.returnCode == 1;
  result.listed = end.ran && end.droppedLines == 0 && (whole || empty);
  return result;
}
