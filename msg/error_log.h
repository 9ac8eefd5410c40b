// The error log GEMELLIX.ERR: one dated diagnostic entry appended per report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Full name of the error log; empty until the first entry, then the program file's name
// with its extension replaced by ERR, in the program folder, or in the user's state
// folder when the program folder is not writable. Tests set it.
extern std::string ErrLogName;
// The program's revision text (at most 10 characters), empty until start-up sets it.
extern std::string PrgRev;
// Whom the user should send the error log to; none unless start-up sets it. Start-up
// reads it from the environment variable GEMELLIX_SUPPORT (ReadSupportContact).
extern std::optional<std::string> SupportContact;

// The revision from a keyword string: its second blank-delimited word
// ("$ProjectRevision: 1.0 $" gives "1.0"), or "~version~" when it has only one word;
// cut to 10 characters.
std::string MakePrgRev(std::string_view keyword);

// The support contact setting: the value of GEMELLIX_SUPPORT when set and not empty.
std::optional<std::string> ReadSupportContact();

// Remembers the command line for the log's "Cmdline" line and the program-name fallback.
void SetProgramArguments(int argc, char** argv);

// Appends one entry to the error log; `where` is the code location (file:line, or an
// address as 8 hexadecimal digits), none to leave it out. Never fails: a log whose name
// leads through a symbolic link that breaks the own-file rule (every link and the file it
// ends at the user's) is not written and the entry goes to standard error; when the log
// cannot be opened otherwise the entry is dropped silently.
void WriteErrorLog(std::string_view line1, std::string_view line2,
                   const std::optional<std::string>& where);

// The lines of one entry, in order, without line ends (WriteErrorLog writes these).
std::string ErrorLogEntry(std::string_view line1, std::string_view line2,
                          const std::optional<std::string>& where);

// Takes what the fatal entry needs while that is still safe: sets ErrLogName when it is
// empty and keeps it, and the entry's head (program file, its date, the command line) and
// the local time offset. Run at start-up after SetProgramArguments; the fatal path outside
// a signal runs it again.
void PrepareFatalLogEntry();

// Appends the fatal path's entry with async-signal-safe calls only (a fatal signal's
// handler writes it): the prepared head, the date, L1, L2, MEMUSED (left out when
// negative), PrgRev, PrgRel, then `stackLines` (its "STACK:" lines) before the closing
// empty line. Links are followed as WriteErrorLog follows them (judged when the entry was
// prepared, refused with O_NOFOLLOW and fstat now); a refused log gives the entry to
// standard error. Dropped silently when the log cannot be opened otherwise.
void WriteFatalErrorLog(const char* line1, const char* line2, int64_t memUsed,
                        std::string_view stackLines);

// Sets ErrLogName when it is empty.
void EnsureErrLogName();

// What the fatal screen shows for a run-time error: ErrorText(code) cut to 80 characters.
std::string FatalErrorText(int32_t code);
