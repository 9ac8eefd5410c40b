// The command line: one-letter switches that override the settings for one run, and the usage screen.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "config/settings.h"

// The words the switch functions read: the program's arguments without its name.
void SetCommandLine(std::vector<std::string> words);
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLineWords();

// A switch is a word "-x" or "/x" (x in either case) followed by its value; of several
// words with the same letter the first one counts.
bool SwitchPresent(char letter);
// The value as a decimal number with an optional sign; 0 when the switch is absent or its
// value is empty or not a number.
int32_t SwitchNumber(char letter);
// The value text, "" when the switch is absent. A value that starts with ', " or [ is
// quoted: it runs on over the following words (joined with one blank) up to the first
// word that ends with the matching ', " or ], and loses both quote characters.
std::string SwitchText(char letter);

// What ApplySwitches left to do.
enum class SwitchResult {
  Run,            // go on with the run
  BadValue,       // go on with the run; a bad /M or /R value was reported
  Usage,          // /H: show the usage screen
  UnknownSwitch,  // a letter that is no switch (reported already): show the usage screen
};

// Applies the present switches in letter order A..Z to `settings`: the search paths,
// drives, method, safety question, progress line, log level, beeps and the trash (/T on,
// --no-trash off; /T wins where both are given); then the filter options --skip=PATTERN
// (each one adds a folder to skip), --min-size=SIZE and --max-size=SIZE (k, M, G allowed;
// the first of each counts) and --hidden. A bad /M or /R value, a bad size, a minimum
// above the maximum or a 33rd folder pattern is reported (BadValue) and that value left as
// the settings had it; /R keeps the low 8 bits of its number in any case. A letter the
// program does not know is reported, and the rest is left undone.
SwitchResult ApplySwitches(TSettings& settings = Settings);

// True when the command line asks for a search run at once (/A, /B, /L or /P).
bool SearchRunSelected();
// True when the command line asks for the printing mode (/P).
bool PrintModeSelected();
// True when the command line carries a letter that is no switch of the program.
bool UnknownSwitchPresent();

// The printing mode's output format, from the value of /P.
enum class PrintFormat {
  Lines,  // /P: one escaped name a line, an empty line between groups
  Nul,    // /P0: every name ended by NUL, every group by one more NUL
  Json,   // /PJ: one JSON object a line per group
  Unknown,
};
PrintFormat SelectedPrintFormat();

// True when the command line carries --folders: the printing mode prints folder copies.
bool FoldersSelected();

// The GNU long options that end the program at once: the first word that starts with
// "--" and is none of the options that change a setting for one run (the filters,
// --no-trash) or go with /P (--folders) decides.
enum class LongOption { None, Help, Version, Unknown };
// Sets `word` to that word (for the report of an unknown one).
LongOption FindLongOption(std::string& word);

// "GEMELLIX 1.0 - finds duplicate files ...": the program's identification line.
std::string IdentificationLine();

// The usage screen's lines, in order.
std::vector<std::string> UsageLines();
void WriteUsage(std::ostream& out);
// Writes the usage lines to standard output and waits 5 seconds. The caller has already
// given the terminal back, so the lines land on the normal screen.
void ShowUsage();
