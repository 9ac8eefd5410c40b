// Start-up and exit: the language file, the screen, settings before switches, the activity
// log, the run choice, the usage screen, and what the exit handler leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/search_hook.h"
#include "app_fixture.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "msg/activity_log.h"
#include "msg/error_log.h"
#include "msg/msg_file.h"
#include "msg/release.h"
#include "msg/report_error.h"
#include "msg/time/time_text.h"
#include "platform/clock.h"
#include "ui/term/display.h"
#include "ui/term/keys.h"
#include "ui/term/memory_backend.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"

namespace {

namespace fs = std::filesystem;
using app::testing::ScratchDir;

// Reads the file in binary mode, so line ends arrive unchanged and offsets found in the text match
// the file. A file that cannot be opened gives an empty string, so a missing error log shows up as
// a failed find.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program folder with the language and help files, started from its own current
// directory, on a memory screen of 80 x 25 with a fake clock.
class StartupTest : public ::testing::Test {
 protected:
  // Each test runs the real start-up inside the test process, with the screen and the search
  // replaced by hooks. The hooks count their calls, and the search hook also copies the global
  // state while it still exists, because the exit handler has taken it down by the time Start
  // returns. The program folder and the start directory are two different folders, so mixing them
  // up shows.
  void SetUp() override {
    fs::copy_file(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG",
                  programDir_.Path() + "ENGLISH.MSG");
    fs::copy_file(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.HLP",
                  programDir_.Path() + "GEMELLIX.HLP");
    // The current directory belongs to the whole process, so the old one is kept for TearDown
    // before it is changed.
    previousDir_ = fs::current_path();
    fs::current_path(startDir_.Path());
    // Set before any run, so that reports land in the scratch program folder, where the tests read
    // them back.
    ErrLogName = programDir_.Path() + "GEMELLIX.ERR";
    options_.programDir = programDir_.Path();
    // Called during Start, so it reads the fixture's fields at that moment: a test can change the
    // failure or the keys between two runs.
    options_.openScreen = [this] {
      // Counted before the failure check, so a refused opening counts too and a count of 0 means
      // that no screen was asked for.
      ++screenOpenings_;
      app::ScreenOpening opening;
      // The opening that reports a failure carries no backend.
      if (screenFailure_ != 0) {
        opening.failureMsg = screenFailure_;
        opening.failureDetail = screenFailureDetail_;
        return opening;
      }
      auto backend = std::make_unique<ui::MemoryBackend>(80, 25);
      // The pointer has to be taken before the move below empties the unique_ptr. The opening owns
      // the backend from then on.
      term_ = backend.get();
      // The keys are queued ahead because Start does not return until the run is over. The list
      // itself is not used up, so a second Start in the same test gets the same keys again.
      for (uint16_t key : keys_) backend->PushKey(key);
      opening.backend = std::move(backend);
      return opening;
    };
    // Stands in for the real search. The state is copied before the answer goes back, and the
    // answer comes from searchCompletes_, which a test can set to false to play an unfinished
    // search.
    app::RunSearchHook = [this] {
      ++searches_;
      OnSearch();
      return searchCompletes_;
    };
  }
  void TearDown() override {
    // The fixture's hook holds a pointer to this fixture, so it is replaced before the fixture
    // goes away.
    app::RunSearchHook = [] { return false; };
    fs::current_path(previousDir_);
    ErrLogName.clear();
    // Settings is global and still holds what the test's switches set, which would otherwise carry
    // over into the next test.
    SetDefaults(Settings);
  }

  // Returns the exit code of one whole run. A test may call it several times; the counters
  // searches_ and screenOpenings_ then add up over the runs.
  int Start(const std::vector<std::string>& words) { return app::RunStartup(words, options_); }

  // What the search hook sees of the state start-up built.
  virtual void OnSearch() {
    ui::Display* display = ui::TheDisplay();
    sawScreen_ = display != nullptr;
    // The printing mode has no display. The two flags inside then keep the value of the previous
    // search.
    if (display) {
      // Column 40 and row 12, counted from 0, are the middle of the 80 x 25 screen, so a window
      // left open there would hide the desktop pattern and fail the check.
      const ui::Cell middle = display->Buffer().At(40, 12);
      sawDesktop_ = middle.ch == ui::Cp437ToUnicode(0xB1) && middle.attr == 0x70;
      sawCursorHidden_ = !display->CursorVisible();
    }
    sawCatalogue_ = MsgFile != nullptr;
    sawSearchDir_ = Settings.SearchDir1.Str();
    sawMethod_ = Settings.CompareMethod;
    sawLogLevel_ = CurrentLogLevel();
    sawLogOpen_ = ActivityLogOpen();
    sawProgramDir_ = ProgramDir;
    sawStartDir_ = StartDir;
    // Index 1 is January, so the month numbers can be used without subtracting one.
    sawMonth_ = MonthNames[1];
  }

  std::string LogPath() const { return programDir_.Path() + "GEMELLIX.LOG"; }

  ScratchDir programDir_;
  ScratchDir startDir_;
  fs::path previousDir_;
  app::StartOptions options_;
  platform::FakeClock clock_;
  // Has to stand after clock_: members are built in order of declaration and destroyed in reverse,
  // so the clock exists for as long as it is installed.
  platform::ScopedClock scopedClock_{clock_};
  std::vector<uint16_t> keys_;
  // 0 lets the screen open; any other value is the number of the message that says why it did not,
  // such as 407.
  int32_t screenFailure_ = 0;
  std::string screenFailureDetail_;
  int screenOpenings_ = 0;
  ui::MemoryBackend* term_ = nullptr;
  int searches_ = 0;
  bool searchCompletes_ = true;

  // Filled in by OnSearch and left alone otherwise, so after several runs these hold what the last
  // search saw.
  bool sawScreen_ = false, sawDesktop_ = false, sawCursorHidden_ = false;
  bool sawCatalogue_ = false, sawLogOpen_ = false;
  std::string sawSearchDir_, sawProgramDir_, sawStartDir_, sawMonth_;
  // -1 is neither a method nor a log level used here, so a search that never ran cannot pass for
  // one that saw 0.
  int sawMethod_ = -1, sawLogLevel_ = -1;
};

// /A alone selects the search, so no keys are needed. The rest of its word is the folder: /A/data
// gives /data.
TEST_F(StartupTest, SearchSwitchRunsTheSearchOverEverythingStartUpBuilt) {
  EXPECT_EQ(Start({"/A/data", "/R2"}), 0);

  ASSERT_EQ(searches_, 1);
  EXPECT_TRUE(sawScreen_);
  EXPECT_TRUE(sawDesktop_);
  EXPECT_TRUE(sawCursorHidden_);
  EXPECT_TRUE(sawCatalogue_);
  EXPECT_EQ(sawSearchDir_, "/data");
  EXPECT_EQ(sawLogLevel_, 2);
  EXPECT_TRUE(sawLogOpen_);
  EXPECT_EQ(sawProgramDir_, programDir_.Path());
  EXPECT_EQ(sawStartDir_, startDir_.Path());
  EXPECT_EQ(sawMonth_, "January");
  // The exit handler closes the log but leaves the file in place.
  EXPECT_TRUE(fs::exists(LogPath()));
}

TEST_F(StartupTest, WithoutASearchSwitchTheMainWindowRunsUntilTheUserLeaves) {
  // /R0 does not select a search, so the main window reads these keys. Alt+F4 comes last because
  // it closes the window and lets Start return.
  keys_ = {key::CtrlF(3), key::AltF4};
  EXPECT_EQ(Start({"/R0"}), 0);
  EXPECT_EQ(searches_, 1);  // started from the main window's Ctrl+F3
  EXPECT_EQ(ui::TheDisplay(), nullptr);
}

// These globals must be empty again when Start returns, since several tests start the program more
// than once in one process.
TEST_F(StartupTest, ExitHandlerTakesDownWhatStartUpBuilt) {
  EXPECT_EQ(Start({"/A/data"}), 0);
  EXPECT_EQ(ui::TheDisplay(), nullptr);
  EXPECT_EQ(MsgFile, nullptr);
  EXPECT_EQ(SettingsFile, nullptr);
  EXPECT_EQ(ui::HelpWindow, nullptr);
  EXPECT_FALSE(ActivityLogOpen());
}

TEST_F(StartupTest, SwitchesWinOverTheSettingsFileOfTheStartDirectory) {
  // The copy goes into the start directory and not the program folder, so a method read from it
  // proves where the settings file was looked for.
  fs::copy_file(std::string(GEMELLIX_DATA_DIR) + "/GEMELLIX.INI",
                startDir_.Path() + "GEMELLIX.INI");
  std::string ini = ReadFile(startDir_.Path() + "GEMELLIX.INI");
  const size_t method = ini.find("METHOD");
  ASSERT_NE(method, std::string::npos);
  // The search begins at METHOD, so an equal value of an earlier setting is not hit. The new text
  // is as long as the old, three characters, and nothing after it moves.
  const size_t value = ini.find("= 2", method);
  ASSERT_NE(value, std::string::npos);
  ini.replace(value, 3, "= 1");
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before the program reads it.
  std::ofstream(startDir_.Path() + "GEMELLIX.INI", std::ios::trunc) << ini;

  // The default method is 2, so 1 can only have come from the file. An /A without a folder is
  // enough to select the search.
  Start({"/A"});
  EXPECT_EQ(sawMethod_, 1);  // from the file
  Start({"/A", "/M0"});
  EXPECT_EQ(sawMethod_, 0);  // the switch wins
}

// /LC selects the search by its drive letter, so the search runs while /R0 keeps the log file from
// being created.
TEST_F(StartupTest, LogLevelZeroCreatesNoLog) {
  EXPECT_EQ(Start({"/LC", "/R0"}), 0);
  EXPECT_EQ(searches_, 1);
  EXPECT_FALSE(sawLogOpen_);
  EXPECT_EQ(sawLogLevel_, 0);
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(StartupTest, TheLogLevelChosenInTheSetupDialogCountsFromTheNextRun) {
  struct Case {
    const char* atStart;
    uint8_t chosen;
    bool logOpen;
  };
  // The search started after the dialog in the same session already sees the chosen level. A
  // session begun with /R0 has its log open once level 3 is chosen, and one begun with /R2 keeps
  // its log open although the level went down to 0.
  for (const Case c : {Case{"/R0", 3, true}, Case{"/R1", 3, true}, Case{"/R2", 0, true}}) {
    uint8_t chosen = c.chosen;
    app::SearchSetupHook = [&chosen] {
      Settings.LogLevel = chosen;
      return true;
    };
    // Ctrl+F2 opens the setup, where the hook sets the level, so it must come before the Ctrl+F3
    // that starts the search.
    keys_ = {key::CtrlF(2), key::CtrlF(3), key::AltF4};
    EXPECT_EQ(Start({c.atStart}), 0);
    EXPECT_EQ(sawLogLevel_, c.chosen) << c.atStart;
    EXPECT_EQ(sawLogOpen_, c.logOpen) << c.atStart;
  }
  // The last hook refers to a variable of the finished loop, so it must not stay installed.
  app::SearchSetupHook = [] { return true; };
  EXPECT_TRUE(fs::exists(LogPath()));
}

TEST_F(StartupTest, LogThatCannotBeCreatedIsReportedAndTheRunGoesOnWithout) {
  // A folder of that name makes creating the file fail whatever rights the user running the tests
  // has.
  fs::create_directory(LogPath());  // a folder where the log file should be
  EXPECT_EQ(Start({"/B/data", "/R3"}), 0);
  EXPECT_EQ(searches_, 1);
  // The level falls from the 3 of /R3 to 0, both as the log reports it and in Settings, so nothing
  // later tries to write to a log that is not there.
  EXPECT_EQ(sawLogLevel_, 0);
  EXPECT_FALSE(sawLogOpen_);
  EXPECT_EQ(Settings.LogLevel, 0);
  const std::string errors = ReadFile(ErrLogName);
  EXPECT_NE(errors.find("The activity log could not be created: " + LogPath()), std::string::npos)
      << errors;
}

TEST_F(StartupTest, MissingLanguageFileEndsWithOneBeforeAnythingElse) {
  fs::remove(programDir_.Path() + "ENGLISH.MSG");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"/A/data"}), 1);
  ::testing::internal::GetCapturedStderr();
  // The language file is read before the screen is opened, so the message can go only to standard
  // error.
  EXPECT_EQ(screenOpenings_, 0);
  EXPECT_EQ(searches_, 0);
  EXPECT_FALSE(fs::exists(LogPath()));
}

// The language file cut short, inside a text or at a line's end: the program says which
// text is missing where and ends with 1, as without the file, in either mode.
TEST_F(StartupTest, ATruncatedLanguageFileEndsWithOneNamingTheText) {
  const std::string whole = ReadFile(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG");
  // Skips the line end that closes the file and finds the one before it. For "1 a\n2 b\n", 8
  // characters long, the search starts at 6, finds 3, and the last line begins at 4; its number is
  // then 2.
  const size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
  const size_t lines = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
  const std::string lastNumber = whole.substr(lastLine, whole.find(' ', lastLine) - lastLine);
  const std::string secondLast = std::to_string(std::stoi(lastNumber) - 1);
  // The cut keeps the number and four more characters, so the line exists but has no end. With the
  // line gone, the text is still expected at the same place, so both cases name the same line.
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"cut in the middle of the last text", whole.substr(0, lastLine + lastNumber.size() + 4),
       "SysMsg text cut short: " + lastNumber + "\nLine: " + std::to_string(lines) + "\n"},
      {"the last line lost", whole.substr(0, lastLine),
       "SysMsg text missing: " + lastNumber + "\nLine: " + std::to_string(lines) + "\n"},
  };
  ASSERT_GT(std::stoi(secondLast), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block closes the stream, so the shortened file is complete on disk before the
      // program opens it.
      std::ofstream out(programDir_.Path() + "ENGLISH.MSG", std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"/A/data"}, {"/P", "/A/data"}}) {
      // Removed before each run, so that finding it afterwards would mean that this run wrote it
      // from a damaged language file.
      fs::remove(programDir_.Path() + "ENGLISH.MSX");
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Start(words), 1);
      // Compared as a whole, so any further output on standard error fails the test.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.shown);
      EXPECT_EQ(screenOpenings_, 0);
      EXPECT_EQ(searches_, 0);
      EXPECT_FALSE(fs::exists(programDir_.Path() + "ENGLISH.MSX"));
    }
  }
}

TEST_F(StartupTest, RunWithoutAUsableScreenSaysSoOnStandardErrorAndEndsWithOne) {
  // no terminal, one too small, and one of a type that cannot be driven (named after it)
  const std::vector<std::pair<int32_t, std::string>> failures = {
      {407, ""}, {406, ""}, {462, "dumb"}};
  for (const auto& [failure, detail] : failures) {
    screenFailure_ = failure;
    screenFailureDetail_ = detail;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Start({"/A/data"}), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(searches_, 0);
    EXPECT_FALSE(fs::exists(LogPath()));
    // The text is the catalogue's; read it again, as the exit handler closed the catalogue.
    ASSERT_TRUE(UseCatalogueForTests(std::string(GEMELLIX_DATA_DIR) + "/ENGLISH.MSG"));
    // The detail follows the text directly, so for 462 the terminal type "dumb" ends the line; the
    // other two messages have no detail.
    EXPECT_EQ(err, GetMsg(failure) + detail + "\n");
    // Drops the catalogue this test opened itself, so the next round starts without one, as after
    // a normal exit.
    MsgFile.reset();
  }
}

TEST_F(StartupTest, PrintingModeNeedsNoScreenAndTellsWhetherTheSearchCompleted) {
  // Any attempt to open the screen would now fail and end the run with 1, so the 0 below shows
  // that none was made.
  screenFailure_ = 407;
  EXPECT_EQ(Start({"/P", "/A/data"}), 0);
  EXPECT_EQ(screenOpenings_, 0);
  EXPECT_FALSE(sawScreen_);
  searchCompletes_ = false;
  // The switch works in lower case and selects the search without an /A. The 1 comes from the
  // search that did not complete.
  EXPECT_EQ(Start({"/p"}), 1);
  EXPECT_EQ(searches_, 2);
  // Outside the printing mode the search's result does not change the exit code.
  screenFailure_ = 0;
  EXPECT_EQ(Start({"/A/data"}), 0);
}

TEST_F(StartupTest, PrintingModeAnswersOneWhenAnythingWasReported) {
  // The hook answers that the search completed, so the exit code 1 can come only from the report.
  app::RunSearchHook = [] {
    ReportError("a folder could not be read", "", false);
    return true;
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Start({"/P", "/A/data"}), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("a folder could not be read"),
            std::string::npos);
}

// A command-line error in the printing mode: exit 2, nothing on standard output, the
// report and the usage text on standard error, no search.
struct PrintCommandLineCase {
  // Needs at least two words, because the second one labels a failed case.
  std::vector<std::string> words;
  int exitCode;
  // A part of the expected text, not the whole of it.
  std::string onStderr;
};

TEST_F(StartupTest, PrintingModeKeepsStandardOutputForGroupsAndAnswersCommandLineErrorsWithTwo) {
  // The sizes in one case are each valid, but 6k is 6144 bytes and 5k only 5120. --folders without
  // /P is refused in the same way, and /P with /H is no error and answers 0, with the usage still
  // on standard error.
  const std::vector<PrintCommandLineCase> cases = {
      {{"/P", "/X", "/A/data"}, 2, "Usage: gemellix"},
      {{"/P", "/M7", "/A/data"}, 2, "Switch value out of range:"},
      {{"/PX", "/A/data"}, 2, "Unknown printing format"},
      {{"/P", "--frobnicate"}, 2, "--frobnicate"},
      {{"/P", "--min-size=1x", "/A/data"}, 2, "--min-size=1x"},
      {{"/P", "--max-size=5k", "--min-size=6k", "/A/data"}, 2, "The smallest file size is above"},
      {{"/P", "--skip", "/A/data"}, 2, "--skip"},
      {{"/A/data", "--folders"}, 2, "--folders goes with /P"},
      {{"/P", "/H"}, 0, "Usage: gemellix"},
  };
  screenFailure_ = 407;
  for (const PrintCommandLineCase& c : cases) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Start(c.words), c.exitCode) << c.words[1];
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "") << c.words[1];
    EXPECT_NE(err.find(c.onStderr), std::string::npos) << c.words[1] << ": " << err;
  }
  EXPECT_EQ(searches_, 0);
  EXPECT_EQ(screenOpenings_, 0);
  // The printing mode does not hold the usage text on show, unlike /H alone, which waits five
  // seconds.
  EXPECT_EQ(clock_.SleptMs(), 0);
}

// The options may stand before or after /A, and none of them turns the run into a printing one.
TEST_F(StartupTest, FilterOptionsGoWithTheSearchOnTheScreen) {
  EXPECT_EQ(Start({"--skip=node_modules", "/A/data", "--hidden", "--min-size=1"}), 0);
  EXPECT_EQ(searches_, 1);
  EXPECT_TRUE(sawScreen_);
}

TEST_F(StartupTest, LongHelpAndVersionPrintAtOnceOnStandardOutputWithoutATerminal) {
  screenFailure_ = 407;
  ::testing::internal::CaptureStdout();
  // --help wins over the /A that follows it, so no search runs.
  EXPECT_EQ(Start({"--help", "/A/data"}), 0);
  const std::string help = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(help.find("Usage: gemellix"), std::string::npos) << help;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;

  // The release needs no language file.
  fs::remove(programDir_.Path() + "ENGLISH.MSG");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Start({"--version"}), 0);
  const std::string version = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(version.starts_with("GEMELLIX " + std::string(VersionText()) + " - ")) << version;
  EXPECT_NE(version.find(std::string("\nRelease ") + ReleaseText() + "\n"), std::string::npos)
      << version;

  EXPECT_EQ(searches_, 0);
  EXPECT_EQ(screenOpenings_, 0);
  // Unlike /H, the long options end without a pause.
  EXPECT_EQ(clock_.SleptMs(), 0);
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(StartupTest, UsageScreenNeedsNoTerminal) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Start({"/H", "/A/data"}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screenOpenings_, 0);
  EXPECT_EQ(searches_, 0);
  EXPECT_NE(out.find("GEMELLIX command-line help"), std::string::npos) << out;
  // The fake clock adds up the pause, so the test checks the five seconds without waiting for
  // them.
  EXPECT_GE(clock_.SleptMs(), 5000);
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(StartupTest, MissingHelpFileIsReportedOnceAndTheRunGoesOn) {
  std::filesystem::remove(programDir_.Path() + "GEMELLIX.HLP");
  EXPECT_EQ(Start({"/A/data"}), 0);
  EXPECT_EQ(searches_, 1);
  const std::string errors = ReadFile(ErrLogName);
  const size_t first = errors.find("Unable to initialize help window: ");
  EXPECT_NE(first, std::string::npos) << errors;
  // Searching again from one character after the first hit finds any second report.
  EXPECT_EQ(errors.find("Unable to initialize help window: ", first + 1), std::string::npos);
}

TEST_F(StartupTest, UnknownLetterIsReportedOnTheScreenThenTheUsageFollowsOnTheNormalScreen) {
  ::testing::internal::CaptureStdout();
  // The exit code is 0 here, while the same unknown letter answers 2 in the printing mode.
  EXPECT_EQ(Start({"/X"}), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(screenOpenings_, 1);
  EXPECT_EQ(searches_, 0);
  EXPECT_EQ(ui::TheDisplay(), nullptr);
  EXPECT_NE(out.find("Usage: gemellix"), std::string::npos);
  // The ERROR box's 4 seconds and the usage screen's 5.
  EXPECT_GE(clock_.SleptMs(), 9000);
  // The report goes to the error log as well as to the screen, so it can be read after the display
  // is gone.
  const std::string errors = ReadFile(ErrLogName);
  EXPECT_NE(errors.find("Unknown command-line switch"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Switch letter: X"), std::string::npos) << errors;
}

}  // namespace
