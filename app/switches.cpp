// The command line: finding switches, reading their values, applying them, the usage screen.
#include "app/switches.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <iostream>
#include <optional>

#include "catalog/remove/deletion.h"
#include "config/size_text.h"
#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "platform/clock.h"
#include "platform/program_file.h"

namespace {

std::vector<std::string> words;

// The letters the program knows; P (the printing mode) selects the search run.
constexpr std::string_view kKnownLetters = "ABHLMOPQRST";

constexpr int kUsageWaitMs = 5000;

// The long options that filter the search, in GNU form beside the letter switches.
constexpr std::string_view kSkipOption = "--skip=";
constexpr std::string_view kMinSizeOption = "--min-size=";
constexpr std::string_view kMaxSizeOption = "--max-size=";
constexpr std::string_view kHiddenOption = "--hidden";

bool IsFilterOption(std::string_view word) {
  return word.starts_with(kSkipOption) || word.starts_with(kMinSizeOption) ||
         word.starts_with(kMaxSizeOption) || word == kHiddenOption;
}

// The value of the first word that starts with `option`, if any.
std::optional<std::string_view> FirstOptionValue(std::string_view option) {
  for (const std::string& word : words)
    if (word.starts_with(option)) return std::string_view(word).substr(option.size());
  return std::nullopt;
}

// A size option: the setting takes its value; false (reported) for a value that is no size.
bool ApplySizeOption(std::string_view option, uint64_t& setting) {
  const std::optional<std::string_view> value = FirstOptionValue(option);
  if (!value) return true;
  if (ParseSize(*value, setting)) return true;
  ReportError(GetMsg(kMsgNotASize) + std::string(option) + std::string(*value), "", true);
  return false;
}

// The filter options: each --skip adds a folder pattern to those of the settings, the
// sizes replace theirs (the first of each counts), --hidden takes hidden names in. False
// when one was reported: a bad size, a minimum above the maximum, more than 32 patterns.
bool ApplyFilterOptions(TSettings& settings) {
  bool good = true;
  const uint64_t minBefore = settings.MinFileSize;
  const uint64_t maxBefore = settings.MaxFileSize;
  good = ApplySizeOption(kMinSizeOption, settings.MinFileSize) && good;
  good = ApplySizeOption(kMaxSizeOption, settings.MaxFileSize) && good;
  if (settings.MaxFileSize != 0 && settings.MinFileSize > settings.MaxFileSize) {
    ReportError(GetMsg(kMsgMinAboveMax),
                SizeText(settings.MinFileSize) + " > " + SizeText(settings.MaxFileSize), true);
    settings.MinFileSize = minBefore;
    settings.MaxFileSize = maxBefore;
    good = false;
  }
  size_t free = 0;
  for (const std::string& word : words) {
    if (!word.starts_with(kSkipOption) || word.size() == kSkipOption.size()) continue;
    while (free < settings.SkipFolders.size() && !settings.SkipFolders[free].Empty()) ++free;
    if (free == settings.SkipFolders.size()) {
      ReportError(GetMsg(kMsgSwitchOutOfRange), word, true);
      good = false;
      break;
    }
    settings.SkipFolders[free].Assign(std::string_view(word).substr(kSkipOption.size()));
  }
  for (const std::string& word : words)
    if (word == kHiddenOption) settings.IncludeHidden = 1;
  return good;
}

// The GNU long options the run takes, as it takes the letters: the filters, --no-trash
// and --folders (with /P). The others (--help, --version) answer at once.
constexpr std::string_view kNoTrashOption = "--no-trash";
constexpr std::string_view kFoldersOption = "--folders";

bool IsRunOption(std::string_view word) {
  return IsFilterOption(word) || word == kNoTrashOption || word == kFoldersOption;
}

bool RunOptionPresent(std::string_view option) {
  for (const std::string& word : words)
    if (word == option) return true;
  return false;
}

bool IsSwitchWord(const std::string& word, char upperLetter) {
  return word.size() >= 2 && (word[0] == '-' || word[0] == '/') &&
         std::toupper(static_cast<unsigned char>(word[1])) == upperLetter;
}

char Upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Index of the first word that carries the letter.
std::optional<size_t> FindSwitch(char letter) {
  const char upper = Upper(letter);
  for (size_t i = 0; i < words.size(); ++i)
    if (IsSwitchWord(words[i], upper)) return i;
  return std::nullopt;
}

char ClosingQuote(char opening) {
  switch (opening) {
    case '\'': return '\'';
    case '"': return '"';
    case '[': return ']';
    default: return '\0';
  }
}

}  // namespace

void SetCommandLine(std::vector<std::string> newWords) { words = std::move(newWords); }

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> list;
  for (int i = 1; i < argc; ++i) list.emplace_back(argv[i]);
  SetCommandLine(std::move(list));
}

const std::vector<std::string>& CommandLineWords() { return words; }

bool SwitchPresent(char letter) { return FindSwitch(letter).has_value(); }

int32_t SwitchNumber(char letter) {
  const std::optional<size_t> at = FindSwitch(letter);
  if (!at) return 0;
  std::string_view value = std::string_view(words[*at]).substr(2);
  bool negative = false;
  if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  // Only digits may follow the sign (from_chars would take a second sign).
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return 0;
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return 0;
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return 0;
  return static_cast<int32_t>(number);
}

std::string SwitchText(char letter) {
  const std::optional<size_t> at = FindSwitch(letter);
  if (!at) return {};
  const std::string value = words[*at].substr(2);
  const char closing = value.empty() ? '\0' : ClosingQuote(value[0]);
  if (closing == '\0') return value;

  // The opening quote is dropped; the text runs on until a word ends with the closing
  // quote (the switch's own word included), and that closing character is dropped too.
  // Without any such word the text takes every remaining word and still loses its last
  // character.
  std::string text = value.substr(1);
  bool closed = !text.empty() && text.back() == closing;
  for (size_t i = *at + 1; !closed && i < words.size(); ++i) {
    text += ' ';
    text += words[i];
    closed = !words[i].empty() && words[i].back() == closing;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

bool SearchRunSelected() {
  return SwitchPresent('A') || SwitchPresent('B') || SwitchPresent('L') || SwitchPresent('P');
}

bool PrintModeSelected() { return SwitchPresent('P'); }

bool UnknownSwitchPresent() {
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (kKnownLetters.find(letter) == std::string_view::npos && SwitchPresent(letter)) return true;
  return false;
}

SwitchResult ApplySwitches(TSettings& settings) {
  SwitchResult result = SwitchResult::Run;
  // Before the letters, so that /T, the safer of the two, wins where both are given.
  if (RunOptionPresent(kNoTrashOption)) settings.DeleteToTrash = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<size_t> at = FindSwitch(letter);
    if (!at) continue;
    switch (letter) {
      case 'A':
      case 'B':
        // The shell leaves a tilde after the letter as it is: read it as the shell would.
        settings.SearchDir1.Assign(platform::ExpandHome(SwitchText(letter)));
        break;
      case 'H': return SwitchResult::Usage;
      case 'L': {
        const std::string drives = SwitchText('L');
        // Upper-case letters only: /Lcd selects no drive.
        for (int i = 0; i < kDriveCount; ++i)
          settings.DriveSelected[i] = drives.find(DriveLetter(i)) != std::string::npos ? 1 : 0;
        break;
      }
      case 'M': {
        const int32_t method = SwitchNumber('M');
        if (method < 0 || method > 2) {
          ReportError(GetMsg(kMsgSwitchOutOfRange), "M", true);
          result = SwitchResult::BadValue;
        } else {
          settings.CompareMethod = static_cast<uint8_t>(method);
        }
        break;
      }
      case 'O': settings.AskReadOnly = 0; break;
      case 'P': break;  // selects the search run; nothing to set
      case 'Q': settings.ShowProgress = 0; break;
      case 'R': {
        const int32_t level = SwitchNumber('R');
        if (level < 0 || level > 3) {
          ReportError(GetMsg(kMsgSwitchOutOfRange), "R", true);
          result = SwitchResult::BadValue;
        }
        // Kept as a byte whatever it was: 4..255 and negative values log every level,
        // 256 logs nothing.
        settings.LogLevel = static_cast<uint8_t>(level & 0xFF);
        break;
      }
      case 'S': settings.Beeps = 0; break;
      case 'T': settings.DeleteToTrash = 1; break;
      default:
        if (kKnownLetters.find(letter) == std::string_view::npos) {
          // The letter as the user typed it, in its own case.
          ReportError(GetMsg(kMsgUnknownSwitch), GetMsg(kMsgSwitchLetter) + words[*at][1], true);
          return SwitchResult::UnknownSwitch;
        }
        break;
    }
  }
  if (!ApplyFilterOptions(settings)) result = SwitchResult::BadValue;
  return result;
}

PrintFormat SelectedPrintFormat() {
  const std::string value = SwitchText('P');
  if (value.empty()) return PrintFormat::Lines;
  if (value == "0") return PrintFormat::Nul;
  if (value == "J" || value == "j") return PrintFormat::Json;
  return PrintFormat::Unknown;
}

bool FoldersSelected() { return RunOptionPresent(kFoldersOption); }

LongOption FindLongOption(std::string& word) {
  for (const std::string& candidate : words) {
    if (!candidate.starts_with("--") || IsRunOption(candidate)) continue;
    word = candidate;
    if (candidate == "--help") return LongOption::Help;
    if (candidate == "--version") return LongOption::Version;
    return LongOption::Unknown;
  }
  return LongOption::None;
}

std::string IdentificationLine() {
  return "GEMELLIX " + PrgRev + " - finds duplicate files and deletes surplus copies safely";
}

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  lines.emplace_back();
  lines.push_back(GetMsg(kMsgUsageTitle));
  lines.push_back(IdentificationLine());
  for (int32_t n : {kMsgUsage, kMsgUsageSwitchForm, kMsgUsageSwitchExample})
    lines.push_back(GetMsg(n));
  lines.emplace_back();
  for (int32_t n : {kMsgUsageSwitchA,        kMsgUsageSwitchB,
                    kMsgUsageSwitchH,        kMsgUsageSwitchL,
                    kMsgUsageSwitchM,        kMsgUsageSwitchO,
                    kMsgUsageSwitchQ,        kMsgUsageSwitchR,
                    kMsgUsageSwitchRLogFile, kMsgUsageSwitchS,
                    kMsgUsageSwitchT,        kMsgUsageQuotePath,
                    kMsgUsageSettingsFile,   kMsgUsageSettingsForOneRun,
                    kMsgUsageSwitchP,        kMsgUsageSwitchPFormats,
                    kMsgUsageFolders,        kMsgUsageLongOptions,
                    kMsgUsageSkip,           kMsgUsageSizes,
                    kMsgUsageHidden,         kMsgUsageMenu})
    lines.push_back(GetMsg(n));
  lines.emplace_back();
  return lines;
}

void WriteUsage(std::ostream& out) {
  for (const std::string& line : UsageLines()) out << line << '\n';
  out.flush();
}

void ShowUsage() {
  WriteUsage(std::cout);
  platform::SleepMs(kUsageWaitMs);
}
