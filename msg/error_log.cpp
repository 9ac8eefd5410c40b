// The error log: where it lives, what one entry holds, and appending it.
#include "msg/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "msg/error_text.h"
#include "msg/release.h"
#include "msg/time/time_text.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/program_file.h"
#include "platform/stack_trace.h"

std::string ErrLogName;
std::string PrgRev;
std::optional<std::string> SupportContact;

namespace {

constexpr size_t kPrgRevLength = 10;
constexpr size_t kFatalTextLength = 80;

std::string programName;             // argument 0
std::vector<std::string> arguments;  // arguments 1..n

void AddKeyed(std::string& entry, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  entry.append(key).append(": ").append(value).append("\n");
}

void AddLine(std::string& entry, std::string_view line) { entry.append(line).append("\n"); }

// The last-write stamp of a file opened read-only under `name`; false when it cannot be.
bool FileStamp(const std::string& name, TimeStamp& stamp) {
  if (name.empty()) return false;
  platform::File file;
  if (!file.Open(name, platform::OpenMode::OwnRead)) return false;
  platform::DirEntry entry;
  if (!file.Stat(entry)) return false;
  stamp = StampFromUnix(entry.mtime);
  return true;
}

std::string ExeDateText(const TimeStamp& stamp) {
  return "Exe date: " + FormatDate("dd nnn yyyy", stamp.Days) + " " +
         FormatTime("hh:mm:ss", stamp.Secs);
}

}  // namespace

std::string MakePrgRev(std::string_view keyword) {
  // Words are separated by runs of blanks.
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < keyword.size()) {
    while (pos < keyword.size() && keyword[pos] == ' ') ++pos;
    const size_t start = pos;
    while (pos < keyword.size() && keyword[pos] != ' ') ++pos;
    if (pos > start) words.push_back(keyword.substr(start, pos - start));
  }
  const std::string revision = words.size() >= 2 ? std::string(words[1]) : std::string("~version~");
  return revision.substr(0, kPrgRevLength);
}

std::optional<std::string> ReadSupportContact() {
  const char* value = std::getenv("GEMELLIX_SUPPORT");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void SetProgramArguments(int argc, char** argv) {
  programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  arguments.clear();
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

void EnsureErrLogName() {
  if (!ErrLogName.empty()) return;
  // The log lies in the program folder and is named after the program file: gemellix
  // gives GEMELLIX.ERR.
  const std::string program = platform::ProgramFilePath();
  std::string stem = platform::JustFileName(program);
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem.empty()) stem = "GEMELLIX";
  // An installed copy whose folder this user may not write logs into the state folder.
  const std::string programDir = platform::ProgramDirectory();
  const std::string folder =
      platform::OwnFilesDirectory(programDir, platform::UserStateDirectory());
  ErrLogName = (folder.empty() ? programDir : folder) + stem + ".ERR";
}

namespace {

// The lines of an entry before its date: the program file, its date, the command line.
std::string EntryHead() {
  std::string entry;
  AddLine(entry, "**********");
  AddLine(entry, "");

  TimeStamp exeStamp;
  const std::string fullName = platform::ProgramFilePath();
  if (FileStamp(fullName, exeStamp)) {
    AddLine(entry, fullName);
    AddLine(entry, ExeDateText(exeStamp));
    AddKeyed(entry, "Platform", "KT2");
  } else if (FileStamp(programName, exeStamp)) {
    AddLine(entry, programName);
    AddLine(entry, ExeDateText(exeStamp));
  } else {
    AddLine(entry, programName);
    AddLine(entry, "Exe date: Unknown");
  }

  if (!arguments.empty()) {
    std::string cmdline;
    for (const std::string& argument : arguments) cmdline.append(argument).append(" ");
    AddKeyed(entry, "Cmdline", cmdline);
  }
  return entry;
}

// What the fatal entry takes from before the crash: made while allocating is still safe,
// only read afterwards.
std::string fatalHead;
std::string fatalLogName;      // the log's own name, no link, as the own-file rule found it
bool fatalLogRefused = false;  // the log's name leads through a link that is not the user's
bool fatalLogThroughLink = false;
uid_t fatalLogUser = 0;
int64_t localOffsetSeconds = 0;  // local time minus UTC

void AddSafeKeyed(platform::SafeText& out, const char* key, const char* value) {
  if (value == nullptr || *value == '\0') return;
  out.Add(key).Add(": ").Add(value).Add("\n");
}

// The current local time as StampText writes it, from the system clock and the offset
// taken at preparation (localtime may lock and read files).
void AddSafeNow(platform::SafeText& out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = static_cast<int64_t>(now.tv_sec) + localOffsetSeconds;
  int64_t days = local / kSecondsPerDay;
  int64_t secs = local % kSecondsPerDay;
  if (secs < 0) {
    secs += kSecondsPerDay;
    --days;
  }
  constexpr int32_t kEpochDay = 135140;  // 1 January 1970
  const CalendarDate date = DateOfDayNumber(static_cast<int32_t>(days + kEpochDay));
  const std::string& picture = DatePicture();
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const int width = static_cast<int>(run);
    if (c == 'y') {
      out.AddDecimal(static_cast<uint64_t>(date.year), width);
    } else if (c == 'm') {
      out.AddDecimal(static_cast<uint64_t>(date.month), width);
    } else if (c == 'd') {
      out.AddDecimal(static_cast<uint64_t>(date.day), width);
    } else {
      for (size_t k = 0; k < run; ++k) out.Add(&picture[i], 1);
    }
    i += run;
  }
  out.Add(" ").AddDecimal(static_cast<uint64_t>(secs / 3600), 2).Add(":");
  out.AddDecimal(static_cast<uint64_t>(secs / 60 % 60), 2)
      .Add(":")
      .AddDecimal(static_cast<uint64_t>(secs % 60), 2);
}

}  // namespace

std::string ErrorLogEntry(std::string_view line1, std::string_view line2,
                          const std::optional<std::string>& where) {
  std::string entry = EntryHead();
  AddKeyed(entry, "Error Date", StampText(GetNow()));
  AddKeyed(entry, "L1", line1);
  AddKeyed(entry, "L2", line2);
  AddKeyed(entry, "MEMUSED", std::to_string(platform::HeapBytesInUse()));
  if (where) AddKeyed(entry, "ERRORADDR", *where);
  AddKeyed(entry, "PrgRev", PrgRev);
  AddKeyed(entry, "PrgRel", ReleaseText());
  AddLine(entry, "");
  return entry;
}

void PrepareFatalLogEntry() {
  EnsureErrLogName();
  // The link rule of the program's own files is applied now: a signal's handler can only
  // refuse a link, not follow one.
  platform::OwnPath target;
  int32_t status = 0;
  const platform::OwnPathResult found = platform::ResolveOwnPath(ErrLogName, target, status);
  fatalLogRefused = found == platform::OwnPathResult::Foreign;
  fatalLogName = found == platform::OwnPathResult::Ok ? target.path : ErrLogName;
  fatalLogThroughLink = target.throughLink;
  fatalLogUser = static_cast<uid_t>(target.user);
  fatalHead = EntryHead();
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) != nullptr) localOffsetSeconds = local.tm_gmtoff;
}

void WriteFatalErrorLog(const char* line1, const char* line2, int64_t memUsed,
                        std::string_view stackLines) {
  // Static: a crash may have left little stack, and the heap may be what broke.
  static char buffer[32 * 1024];
  platform::SafeText entry(buffer, sizeof buffer);
  entry.Add(fatalHead.data(), fatalHead.size());
  entry.Add("Error Date: ");
  AddSafeNow(entry);
  entry.Add("\n");
  AddSafeKeyed(entry, "L1", line1);
  AddSafeKeyed(entry, "L2", line2);
  if (memUsed >= 0) entry.Add("MEMUSED: ").AddDecimal(static_cast<uint64_t>(memUsed)).Add("\n");
  AddSafeKeyed(entry, "PrgRev", PrgRev.c_str());
  AddSafeKeyed(entry, "PrgRel", ReleaseText());
  entry.Add(stackLines.data(), stackLines.size());
  entry.Add("\n");

  // As for every entry: only a plain file, never waited on, and never through a link that
  // is not the user's: then the entry goes to standard error alone. The name was followed
  // when the entry was prepared; a link put there since is not followed (O_NOFOLLOW), and a
  // file reached through the user's link must still be the user's.
  if (fatalLogRefused) {
    platform::WriteSafeText(STDERR_FILENO, entry);
    return;
  }
  struct stat st;
  if (lstat(fatalLogName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
  const int fd = open(fatalLogName.c_str(),
                      O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) platform::WriteSafeText(STDERR_FILENO, entry);
    return;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  if (fatalLogThroughLink && st.st_uid != fatalLogUser) {
    close(fd);
    platform::WriteSafeText(STDERR_FILENO, entry);
    return;
  }
  platform::WriteSafeText(fd, entry);
  close(fd);
}

void WriteErrorLog(std::string_view line1, std::string_view line2,
                   const std::optional<std::string>& where) {
  EnsureErrLogName();
  const std::string entry = ErrorLogEntry(line1, line2, where);
  // A log whose name leads through a link that is not the user's is never written: the
  // entry goes to standard error instead, where the user still sees it.
  platform::OwnPath target;
  int32_t status = 0;
  if (platform::ResolveOwnPath(ErrLogName, target, status) == platform::OwnPathResult::Foreign) {
    std::cerr << entry << std::flush;
    return;
  }
  // Opens at the end, creating the log when it is missing; any other failure drops the
  // entry.
  platform::File log;
  if (!log.Open(ErrLogName, platform::OpenMode::OwnAppend)) return;  // regular files only
  log.Write(entry.data(), entry.size());
  log.Close();
}

std::string FatalErrorText(int32_t code) { return ErrorText(code).substr(0, kFatalTextLength); }
