// Command-line switches: finding them, their values and quoting, applying them, the usage lines.
#include "app/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "catalog/remove/deletion.h"
#include "config/settings.h"
#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "platform/clock.h"
#include "platform/temp_dir.h"

namespace {

using app::testing::CatalogueTest;

// One command line, split into words as the shell would pass them, and the value expected for one
// letter.
struct TextCase {
  std::vector<std::string> words;
  char letter;
  std::string expected;
};

// Lets the test framework print a failed case readably. The brackets show where each word begins
// and ends, which matters when quoted values run over several words.
std::ostream& operator<<(std::ostream& out, const TextCase& c) {
  out << "letter " << c.letter << " of";
  for (const std::string& w : c.words) out << " [" << w << "]";
  return out;
}

class SwitchTextTest : public ::testing::TestWithParam<TextCase> {};

// SetCommandLine stores the words globally and SwitchText reads them from there, so the order of
// the two calls matters.
TEST_P(SwitchTextTest, ReadsTheValueOfTheFirstWordWithTheLetter) {
  SetCommandLine(GetParam().words);
  EXPECT_EQ(SwitchText(GetParam().letter), GetParam().expected);
}

// The letter matches in either case, after / or -, and the first match wins. A missing switch and
// one without a value both give an empty text, so this function alone cannot tell them apart. For
// the value opened by [, words are joined with one blank up to the one ending in ], which gives
// "/tmp/My big Files" and leaves /Q out.
INSTANTIATE_TEST_SUITE_P(
    Values, SwitchTextTest,
    ::testing::Values(TextCase{{"/A/home/me"}, 'A', "/home/me"},
                      TextCase{{"-a/home/me"}, 'A', "/home/me"},
                      TextCase{{"/a/first", "-A/second"}, 'a', "/first"}, TextCase{{"/A"}, 'A', ""},
                      TextCase{{"/R1"}, 'A', ""}, TextCase{{"A/not-a-switch"}, 'A', ""},
                      // A quoted path of two words keeps its blank and loses its quotes.
                      TextCase{{"/A\"/tmp/My", "Files\"", "/R1"}, 'A', "/tmp/My Files"},
                      TextCase{{"/A'/tmp/My", "Files'"}, 'A', "/tmp/My Files"},
                      TextCase{{"/A[/tmp/My", "big", "Files]", "/Q"}, 'A', "/tmp/My big Files"},
                      // The switch's own word may already end with the closing quote.
                      TextCase{{"/A\"/tmp/one\"", "/R1"}, 'A', "/tmp/one"},
                      // No closing quote anywhere: every remaining word, less the last character.
                      TextCase{{"/A\"/tmp/My", "Files", "/R1"}, 'A', "/tmp/My Files /R"},
                      // An opening quote alone runs on to the next word that closes it.
                      TextCase{{"/A\"", "x\""}, 'A', " x"},
                      // A quote character that does not open the value is part of it.
                      TextCase{{"/A/tmp/it's"}, 'A', "/tmp/it's"}));

// A single word and the number expected for the letter R.
struct NumberCase {
  std::string word;
  int32_t expected;
};

class SwitchNumberTest : public ::testing::TestWithParam<NumberCase> {};

// A missing switch, an empty value and a value that is no number all give 0, so the result alone
// does not tell them from a real /R0.
TEST_P(SwitchNumberTest, ReadsADecimalNumberOrZero) {
  SetCommandLine({GetParam().word});
  EXPECT_EQ(SwitchNumber('R'), GetParam().expected) << GetParam().word;
}

// One sign is allowed and the whole value must be a number, so /R1x gives 0 and not 1. 2147483647
// is the largest value that fits in 32 bits with a sign; 99999999999 does not fit and gives 0
// instead of being cut to the limit.
INSTANTIATE_TEST_SUITE_P(
    Values, SwitchNumberTest,
    ::testing::Values(NumberCase{"/R3", 3}, NumberCase{"/R+3", 3}, NumberCase{"/R-4", -4},
                      NumberCase{"/R", 0}, NumberCase{"/Rx", 0}, NumberCase{"/R1x", 0},
                      NumberCase{"/R--1", 0}, NumberCase{"/R 1", 0}, NumberCase{"/R99999999999", 0},
                      NumberCase{"/R2147483647", 2147483647}, NumberCase{"/A5", 0}));

// Expected settings after ApplySwitches, starting from the defaults with drive E selected.
struct ApplyCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::vector<std::string> words;
  SwitchResult result = SwitchResult::Run;
  // The defaults from here on describe the settings when no switch touches them, so a case names
  // just what it changes. /start and drive E come from the test itself; the others are the
  // program's defaults.
  std::string searchDir1 = "/start";
  std::string drives = "E";  // the selected drive letters
  int method = 2;
  int logLevel = 1;
  bool askReadOnly = true;
  bool showProgress = true;
  bool beeps = true;
  // The second lines of the reports, in order (the first line is checked by kind).
  std::vector<std::string> reports{};
};

std::ostream& operator<<(std::ostream& out, const ApplyCase& c) { return out << c.name; }

// Lists the letters in drive order, so the order in which a switch named them does not matter to
// the comparison.
std::string SelectedDrives(const TSettings& settings) {
  std::string letters;
  for (int i = 0; i < kDriveCount; ++i)
    if (settings.DriveSelected[i]) letters += DriveLetter(i);
  return letters;
}

// Takes the parameter interface alone and not TestWithParam, because CatalogueTest already is a
// test class and a second Test base would be ambiguous.
class ApplySwitchesTest : public CatalogueTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplySwitchesTest, SetsTheSettingsOfThePresentSwitches) {
  const ApplyCase& c = GetParam();
  TSettings settings;
  SetDefaults(settings);
  // These two values play the part of a settings file, so the test can tell a setting that was
  // kept from one that was replaced.
  settings.SearchDir1.Assign("/start");
  // Drives count from 0 for A, so index 4 is E.
  settings.DriveSelected[4] = 1;
  SetCommandLine(c.words);

  EXPECT_EQ(ApplySwitches(settings), c.result);

  EXPECT_EQ(settings.SearchDir1.Str(), c.searchDir1);
  EXPECT_EQ(SelectedDrives(settings), c.drives);
  EXPECT_EQ(settings.CompareMethod, c.method);
  EXPECT_EQ(settings.LogLevel, c.logLevel);
  EXPECT_EQ(settings.AskReadOnly != 0, c.askReadOnly);
  EXPECT_EQ(settings.ShowProgress != 0, c.showProgress);
  EXPECT_EQ(settings.Beeps != 0, c.beeps);
  std::vector<std::string> seconds;
  for (const auto& [first, second] : Reports()) {
    // The kind of a report shows in its second line: an unknown switch has the text for the letter
    // there, while a value out of range has the bare letter, such as M.
    const bool unknown = second.starts_with(GetMsg(kMsgSwitchLetter));
    EXPECT_EQ(first, GetMsg(unknown ? kMsgUnknownSwitch : kMsgSwitchOutOfRange));
    seconds.push_back(second);
  }
  // Compares the order as well, since switches are applied by letter and not by their place on the
  // command line.
  EXPECT_EQ(seconds, c.reports);
}

// The two numbers treat bad values differently. A log level is reported but still stored in one
// byte: 5 stays 5, 256 becomes 0 and -1 becomes 255. A method out of range is reported and the old
// one, 2, stays. /L replaces the drives of the settings, so /Lcd, whose small letters match no
// drive, leaves none selected, not even E.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySwitchesTest,
    ::testing::Values(
        ApplyCase{.name = "NoSwitches", .words = {}},
        ApplyCase{.name = "QuotedPathWithBlank",
                  .words = {"/A\"/tmp/My", "Files\"", "/R1"},
                  .searchDir1 = "/tmp/My Files"},
        ApplyCase{.name = "FirstMethodWins", .words = {"/M1", "/M2"}, .method = 1},
        ApplyCase{
            .name = "BWinsOverA", .words = {"/A/data", "/B/archive"}, .searchDir1 = "/archive"},
        ApplyCase{.name = "EmptyA", .words = {"/A"}, .searchDir1 = ""},
        ApplyCase{.name = "DrivesReplaceTheSettings", .words = {"/LCD"}, .drives = "CD"},
        ApplyCase{.name = "LowerCaseDrivesSelectNothing", .words = {"/Lcd"}, .drives = ""},
        ApplyCase{.name = "ThreeTogether",
                  .words = {"/LC", "/M0", "/R2"},
                  .drives = "C",
                  .method = 0,
                  .logLevel = 2},
        ApplyCase{.name = "LogLevelOutOfRangeStillSet",
                  .words = {"/R5"},
                  .result = SwitchResult::BadValue,
                  .logLevel = 5,
                  .reports = {"R"}},
        ApplyCase{.name = "LogLevel256IsZero",
                  .words = {"/R256"},
                  .result = SwitchResult::BadValue,
                  .logLevel = 0,
                  .reports = {"R"}},
        ApplyCase{.name = "NegativeLogLevelLogsAll",
                  .words = {"-r-1"},
                  .result = SwitchResult::BadValue,
                  .logLevel = 255,
                  .reports = {"R"}},
        ApplyCase{.name = "LogLevelZero", .words = {"/R0"}, .logLevel = 0},
        ApplyCase{.name = "MethodOutOfRangeKept",
                  .words = {"/M7"},
                  .result = SwitchResult::BadValue,
                  .reports = {"M"}},
        ApplyCase{.name = "Flags",
                  .words = {"/o", "-Q", "/S"},
                  .askReadOnly = false,
                  .showProgress = false,
                  .beeps = false},
        ApplyCase{.name = "PrintModeIsKnown", .words = {"/P", "/A/x"}, .searchDir1 = "/x"},
        ApplyCase{.name = "Help", .words = {"/H", "/M1"}, .result = SwitchResult::Usage},
        ApplyCase{.name = "UnknownLetter",
                  .words = {"/X"},
                  .result = SwitchResult::UnknownSwitch,
                  .reports = {"Switch letter: X"}},
        ApplyCase{.name = "UnknownLetterInItsCase",
                  .words = {"-x"},
                  .result = SwitchResult::UnknownSwitch,
                  .reports = {"Switch letter: x"}},
        // Letters go in alphabetical order: M is reported before X ends the run, and the
        // letters after X are never applied.
        ApplyCase{.name = "LetterOrder",
                  .words = {"/Z", "/X", "/M7", "/A/p"},
                  .result = SwitchResult::UnknownSwitch,
                  .searchDir1 = "/p",
                  .reports = {"M", "Switch letter: X"}}),
    [](const auto& info) { return info.param.name; });

// A case for the filter options. The defaults are the settings the test prepares, so an empty
// command line must leave exactly these.
struct FilterCase {
  std::string name;
  std::vector<std::string> words;
  SwitchResult result = SwitchResult::Run;
  // New patterns are added behind this one, so a case with --skip has to list it first.
  std::vector<std::string> skipFolders{"from-settings"};
  uint64_t minSize = 0;
  // 100 bytes, as set by the test; in the settings and on the command line, 0 stands for no upper
  // limit.
  uint64_t maxSize = 100;
  bool hidden = false;
  std::vector<std::string> reports{};  // the first line of each report
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) { return out << c.name; }

class FilterOptionsTest : public CatalogueTest, public ::testing::WithParamInterface<FilterCase> {};

// The settings hold one folder to skip and a largest size of 100 bytes.
TEST_P(FilterOptionsTest, AddToOrReplaceTheSettingsFilters) {
  const FilterCase& c = GetParam();
  TSettings settings;
  SetDefaults(settings);
  // Takes the first place in the list, so the test shows that --skip adds to the settings and does
  // not overwrite them.
  settings.SkipFolders[0].Assign("from-settings");
  settings.MaxFileSize = 100;
  SetCommandLine(c.words);

  EXPECT_EQ(ApplySwitches(settings), c.result);

  std::vector<std::string> folders;
  // The list has a fixed number of places and the unused ones are empty, so these are left out
  // before comparing.
  for (const TShortString& folder : settings.SkipFolders)
    if (!folder.Empty()) folders.push_back(folder.Str());
  EXPECT_EQ(folders, c.skipFolders);
  EXPECT_EQ(settings.MinFileSize, c.minSize);
  EXPECT_EQ(settings.MaxFileSize, c.maxSize);
  EXPECT_EQ(settings.IncludeHidden != 0, c.hidden);
  std::vector<std::string> firsts;
  for (const auto& report : Reports()) firsts.push_back(report.first);
  EXPECT_EQ(firsts, c.reports);
  std::string word;
  // A filter option must not count as a long option that decides the run. This holds for bad
  // values too: ApplySwitches reports them, and FindLongOption passes them over.
  EXPECT_EQ(FindLongOption(word), LongOption::None) << "a filter option taken for " << word;
}

// The letters count in steps of 1024: 4k is 4096 and 2M is 2097152. The first of two equal options
// counts, and an empty --skip= adds nothing. A bad size leaves its own setting alone but does not
// stop the other options. The smallest size is checked against the largest in force, so 101 is
// refused against the 100 of the settings, while 1G passes once --max-size=0 has lifted the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterOptionsTest,
    ::testing::Values(
        FilterCase{.name = "None", .words = {}},
        FilterCase{.name = "SkipAddsEachPattern",
                   .words = {"--skip=node_modules", "/M1", "--skip=/mnt/*", "--skip="},
                   .skipFolders = {"from-settings", "node_modules", "/mnt/*"}},
        FilterCase{.name = "Sizes",
                   .words = {"--min-size=1", "--max-size=2M"},
                   .minSize = 1,
                   .maxSize = 2u << 20},
        FilterCase{.name = "FirstSizeCounts",
                   .words = {"--min-size=4k", "--min-size=8k", "--max-size=0"},
                   .minSize = 4096,
                   .maxSize = 0},
        FilterCase{.name = "NoLargestLimit",
                   .words = {"--max-size=0", "--min-size=1G"},
                   .minSize = 1u << 30,
                   .maxSize = 0},
        FilterCase{.name = "Hidden", .words = {"--hidden"}, .hidden = true},
        FilterCase{.name = "BadMinimum",
                   .words = {"--min-size=1x", "--hidden"},
                   .result = SwitchResult::BadValue,
                   .hidden = true,
                   .reports = {"Not a file size (digits, then k, M or G): --min-size=1x"}},
        FilterCase{.name = "BadMaximum",
                   .words = {"--max-size=", "--min-size=5"},
                   .result = SwitchResult::BadValue,
                   .minSize = 5,
                   .reports = {"Not a file size (digits, then k, M or G): --max-size="}},
        // Above the settings' maximum too: both sizes stay as the settings had them.
        FilterCase{.name = "MinimumAboveMaximum",
                   .words = {"--min-size=101"},
                   .result = SwitchResult::BadValue,
                   .reports = {"The smallest file size is above the largest: "}},
        FilterCase{.name = "MinimumAboveTheGivenMaximum",
                   .words = {"--max-size=1k", "--min-size=2k"},
                   .result = SwitchResult::BadValue,
                   .reports = {"The smallest file size is above the largest: "}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CatalogueTest, TheThirtyThirdFolderToSkipIsReported) {
  TSettings settings;
  SetDefaults(settings);
  std::vector<std::string> words;
  words.reserve(kSkipFolderCount + 1);
  // Makes one pattern more than there are places: d0 to d31 fill the list and d32 is left over.
  for (int i = 0; i < kSkipFolderCount + 1; ++i) words.push_back("--skip=d" + std::to_string(i));
  SetCommandLine(words);
  EXPECT_EQ(ApplySwitches(settings), SwitchResult::BadValue);
  // The last place keeps the pattern that reached it first; the extra one does not replace it.
  EXPECT_EQ(settings.SkipFolders[kSkipFolderCount - 1].Str(), "d31");
  ASSERT_EQ(Reports().size(), 1u);
  // The second line of the report names the rejected word, so the user can see which pattern was
  // dropped.
  EXPECT_EQ(Reports()[0].second, "--skip=d32");
}

// Valid filter options are passed over until an option that decides the run turns up, here --help
// in third place. --skip without its = is not a filter option, so it counts as unknown and is
// handed back in word. --hiddenx shows that the name must match as a whole.
TEST(LongOptionTest, FilterOptionsLeaveTheDecisionToTheOthers) {
  std::string word;
  SetCommandLine({"--skip=x", "--hidden", "--help"});
  EXPECT_EQ(FindLongOption(word), LongOption::Help);
  SetCommandLine({"--min-size=1", "--skip"});
  EXPECT_EQ(FindLongOption(word), LongOption::Unknown);
  EXPECT_EQ(word, "--skip");
  SetCommandLine({"--hiddenx"});
  EXPECT_EQ(FindLongOption(word), LongOption::Unknown);
  // The command line is global and outlasts the test, so it is emptied for whatever runs next.
  SetCommandLine({});
}

TEST(SearchPathSwitchTest, ALeadingTildeAfterTheLetterIsTheHomeFolder) {
  ::ScopedEnv home("HOME", "/home/me");
  // The tilde stands for the home folder at the start of the value and nowhere else: with HOME at
  // /home/me, /A~/Documents gives /home/me/Documents, and the one in /srv/~x stays as typed. /B
  // follows the same rule as /A.
  for (const auto& [word, expected] :
       std::vector<std::pair<std::string, std::string>>{{"/A~/Documents", "/home/me/Documents"},
                                                        {"/B~", "/home/me"},
                                                        {"/A/srv/~x", "/srv/~x"}}) {
    TSettings settings;
    SetDefaults(settings);
    SetCommandLine({word});
    EXPECT_EQ(ApplySwitches(settings), SwitchResult::Run);
    EXPECT_EQ(settings.SearchDir1.Str(), expected) << word;
  }
  SetCommandLine({});
}

TEST(SearchRunSelectedTest, ByABLOrP) {
  // Neither the case, the sign in front nor a missing value matters, so a bare /A counts as much
  // as -b/x.
  for (const char* word : {"/A", "-b/x", "/LC", "/p"}) {
    SetCommandLine({word});
    EXPECT_TRUE(SearchRunSelected()) << word;
  }
  // These set options for a run without choosing one. X/A holds the letters of a switch but does
  // not begin with its sign, so it is an ordinary word.
  SetCommandLine({"/M1", "/R2", "/Q", "X/A"});
  EXPECT_FALSE(SearchRunSelected());
  EXPECT_FALSE(PrintModeSelected());
}

using UsageTest = CatalogueTest;

TEST_F(UsageTest, LinesInOrderWithTheProgramLineAndThePrintingMode) {
  // The program line is built from this global, so it gets a known value first and is cleared
  // again at the end.
  PrgRev = "1.0";
  const std::vector<std::string> lines = UsageLines();
  // Stops the test here when the number is wrong, because the checks below would read past the end
  // of a shorter list.
  ASSERT_EQ(lines.size(), 30u);
  // An empty line at the start, one before the switches and one at the end set the usage text
  // apart from the rest of the terminal.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], GetMsg(kMsgUsageTitle));
  EXPECT_TRUE(lines[2].starts_with("GEMELLIX 1.0 - ")) << lines[2];
  EXPECT_EQ(lines[3], GetMsg(kMsgUsage));
  EXPECT_EQ(lines[5], GetMsg(kMsgUsageSwitchExample));
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], GetMsg(kMsgUsageSwitchA));
  EXPECT_EQ(lines[12], GetMsg(kMsgUsageSwitchO));
  EXPECT_EQ(lines[13], GetMsg(kMsgUsageSwitchQ));  // 36 is not shown
  EXPECT_EQ(lines[16], GetMsg(kMsgUsageSwitchS));
  EXPECT_EQ(lines[17], GetMsg(kMsgUsageSwitchT));  // /T after /S
  EXPECT_EQ(lines[19], GetMsg(kMsgUsageSettingsFile));
  EXPECT_EQ(lines[20], GetMsg(kMsgUsageSettingsForOneRun));  // 43 is not shown
  EXPECT_EQ(lines[21], GetMsg(kMsgUsageSwitchP));
  EXPECT_EQ(lines[22], GetMsg(kMsgUsageSwitchPFormats));
  EXPECT_EQ(lines[23], GetMsg(kMsgUsageFolders));
  EXPECT_EQ(lines[24], GetMsg(kMsgUsageLongOptions));
  EXPECT_EQ(lines[25], GetMsg(kMsgUsageSkip));  // the filter options
  EXPECT_EQ(lines[26], GetMsg(kMsgUsageSizes));
  EXPECT_EQ(lines[27], GetMsg(kMsgUsageHidden));
  EXPECT_EQ(lines[28], GetMsg(kMsgUsageMenu));
  EXPECT_EQ(lines[29], "");
  PrgRev.clear();
}

// The fake clock has to be installed before the call, which then returns at once. The pause must
// be exactly five seconds here, as nothing else uses this clock.
TEST_F(UsageTest, ShowUsageWaitsFiveSeconds) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  ::testing::internal::CaptureStdout();
  ShowUsage();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(clock.SleptMs(), 5000);
  EXPECT_NE(out.find(GetMsg(kMsgUsageTitle)), std::string::npos);
}

}  // namespace

namespace {

// /T switches the trash on and --no-trash switches it off for the run. Without either, the setting
// stays as it was, which the first two cases check for both values. --no-trash works before and
// after the /A.
TEST(TrashSwitchTest, SlashTAndNoTrashChangeTheSettingForTheRun) {
  struct Case {
    std::vector<std::string> words;
    uint8_t setting;  // what the settings file said
    uint8_t expected;
  };
  const Case cases[] = {
      {{"/A/x"}, 0, 0},
      {{"/A/x"}, 1, 1},
      {{"-t", "/A/x"}, 0, 1},
      {{"--no-trash", "/A/x"}, 1, 0},
      {{"/A/x", "--no-trash"}, 1, 0},
      {{"--no-trash", "/T"}, 0, 1},  // the safer one wins
  };
  for (const Case& c : cases) {
    TSettings settings;
    // The setting is written after the defaults, which would otherwise overwrite it.
    SetDefaults(settings);
    settings.DeleteToTrash = c.setting;
    SetCommandLine(c.words);
    EXPECT_EQ(ApplySwitches(settings), SwitchResult::Run) << c.words[0];
    // Shows the first and the last word, because several cases begin with the same one.
    EXPECT_EQ(settings.DeleteToTrash, c.expected) << c.words[0] << " " << c.words.back();
  }
  SetCommandLine({});
}

// --no-trash just changes a setting, so it is passed over like the filter options. An unknown
// option behind it is still found, and word then holds that option and not the one passed over.
TEST(TrashSwitchTest, NoTrashIsNoLongOptionThatEndsTheRun) {
  std::string word;
  SetCommandLine({"--no-trash", "/A/x"});
  EXPECT_EQ(FindLongOption(word), LongOption::None);
  SetCommandLine({"--no-trash", "--nope"});
  EXPECT_EQ(FindLongOption(word), LongOption::Unknown);
  EXPECT_EQ(word, "--nope");
  SetCommandLine({});
}

}  // namespace
