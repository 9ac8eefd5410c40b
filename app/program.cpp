// Process entry and exit: start-up in its fixed order, the run choice, the exit handler.
#include "app/program.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/desktop.h"
#include "app/search_hook.h"
#include "app/search_run.h"
#include "app/switches.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "msg/activity_log.h"
#include "msg/date_names.h"
#include "msg/error_log.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/release.h"
#include "msg/report_error.h"
#include "msg/run_time_error.h"
#include "msg/status.h"
#include "msg/time/time_text.h"
#include "platform/locale.h"
#include "platform/paths.h"
#include "platform/program_file.h"
#include "ui/screens/about_box.h"
#include "ui/screens/main_window.h"
#include "ui/screens/search_dialog.h"
#include "ui/term/display.h"
#include "ui/term/terminal_backend.h"
#include "ui/widgets/clock.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/fatal.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/idle.h"
#include "ui/widgets/screen_port_impl.h"

std::string ProgramDir;

namespace app {

namespace {

// Texts 1 up to this one are used by the program (the build counts its language file).
constexpr int32_t kNeededTexts = GEMELLIX_MSG_TEXTS;
constexpr int kMinWidth = 80;
constexpr int kMinHeight = 25;

// Exit codes of a run for scripts (the printing mode) and of a command-line error.
constexpr int kExitIncomplete = 1;
constexpr int kExitCommandLine = 2;

// How much of a screen a command line needs.
enum class ScreenNeed {
  None,         // the printing mode and the usage screen: they write to standard output
  IfAvailable,  // a letter that is no switch: its report goes into the ERROR box when the
                // terminal allows, before the usage screen
  Required,     // the main window and the search run
};

ScreenNeed NeededScreen() {
  std::string word;
  if (FindLongOption(word) != LongOption::None) return ScreenNeed::None;
  if (UnknownSwitchPresent())
    return PrintModeSelected() ? ScreenNeed::None : ScreenNeed::IfAvailable;
  if (PrintModeSelected() || SwitchPresent('H')) return ScreenNeed::None;
  return ScreenNeed::Required;
}

// One start of the program: what start-up builds, and the exit handler that takes it down.
class Program {
 public:
  explicit Program(const StartOptions& options) : options_(options) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // Whatever an early end or a run-time error left standing is taken down here; the
  // orderly end goes through ExitHandler first.
  ~Program() { TearDown(/*closeLogChecked=*/false); }

  int Run();
  // The orderly end: a failure to close the log is a run-time error (thrown on).
  void ExitHandler() { TearDown(/*closeLogChecked=*/true); }

 private:
  // The process-wide state every run needs first: locale, date picture, clock, release.
  void StartProcess();
  // Opens the language file and answers the options that end the run before the screen
  // (--help, an unknown option, an unknown printing format) with the exit code.
  std::optional<int> OpenTextsAndCheckOptions(LongOption option, const std::string& longOption);
  // Answer texts, help, desktop and date names once the screen is there (or is not needed).
  void StartServices();
  // Loads the settings and applies the switches; the exit code when they end the run.
  std::optional<int> LoadSettingsAndSwitches();
  // A search started from the command line; the printing mode's exit code.
  int RunSearch(int64_t reportsBefore);
  void RunMainMenu();
  bool OpenScreen(ScreenNeed need, std::string& failure);
  void ReleaseScreen();
  void OpenActivityLog();
  // After the setup dialog: the activity log follows the log level of the settings.
  void FollowLogLevel();
  void Redraw();
  void TearDown(bool closeLogChecked);

  const StartOptions& options_;
  bool screen_ = false;
  std::unique_ptr<TDesktop> desktop_;
  ui::TMainMenu* mainWindow_ = nullptr;  // while it runs, for redrawing after a resize
};

int Program::Run() {
  const int64_t reportsBefore = ReportsMade();
  StartProcess();
  // --version needs nothing but the program itself.
  std::string longOption;
  const LongOption option = FindLongOption(longOption);
  if (option == LongOption::Version) {
    std::cout << IdentificationLine() << "\nRelease " << ReleaseText() << '\n' << std::flush;
    return 0;
  }
  if (const std::optional<int> end = OpenTextsAndCheckOptions(option, longOption)) return *end;

  // The screen comes up as soon as its failure texts can be read, so that every later
  // report appears in the ERROR box.
  std::string failure;
  if (!OpenScreen(NeededScreen(), failure)) {
    std::cerr << failure << '\n';
    return 1;
  }
  StartServices();
  if (const std::optional<int> end = LoadSettingsAndSwitches()) return *end;
  OpenActivityLog();

  if (SearchRunSelected()) return RunSearch(reportsBefore);
  RunMainMenu();
  return 0;
}

void Program::StartProcess() {
  platform::InitLocale();
  InitDatePicture();
  IdleProc = &ShowClock;
  PrgRev = MakePrgRev(std::string("$ProjectRevision: ") + VersionText() + " $");
  SupportContact = ReadSupportContact();
}

std::optional<int> Program::OpenTextsAndCheckOptions(LongOption option,
                                                     const std::string& longOption) {
  ProgramDir = options_.programDir.empty() ? platform::ProgramDirectory()
                                           : platform::AddTrailingSeparator(options_.programDir);
  MsgFile.reset();
  std::unique_ptr<TMsgFile> second;
  int exitCode = 0;
  if (!OpenMsgFiles(ProgramDir + "ENGLISH.MSG", "", MsgFile, second, exitCode, kNeededTexts))
    return exitCode;
  if (option == LongOption::Help) {
    WriteUsage(std::cout);
    return 0;
  }
  if (option == LongOption::Unknown) {
    std::cerr << GetMsg(kMsgUnknownOption) << longOption << '\n';
    return kExitCommandLine;
  }
  if (FoldersSelected() && !PrintModeSelected()) {
    std::cerr << GetMsg(kMsgFoldersNeedsPrintMode) << '\n';
    return kExitCommandLine;
  }
  if (PrintModeSelected() && SelectedPrintFormat() == PrintFormat::Unknown) {
    std::cerr << GetMsg(kMsgUnknownPrintFormat) << SwitchText('P') << '\n';
    return kExitCommandLine;
  }
  return std::nullopt;
}

void Program::StartServices() {
  SetAnswerTexts(kMsgYesKey, kMsgNoKey, kMsgTrueKey, kMsgFalseKey, kMsgYesWord, kMsgNoWord,
                 kMsgTrueWord, kMsgFalseWord);
  StartDir = platform::CurrentDirectory();
  ui::StartHelp(ProgramDir + "GEMELLIX.HLP", kMsgHelpMore, kMsgHelpEnd, kMsgHelpTop,
                kMsgHelpEscCloses, kMsgHelpTitle, kMsgHelpScrollKeys);
  if (ProgramDir.empty()) ProgramDir = StartDir;

  if (screen_) desktop_ = TDesktop::Create();
  LoadDateNames(kMsgJanuary, kMsgSunday);
  if (ui::Display* display = ui::TheDisplay()) display->HideCursor();
}

std::optional<int> Program::LoadSettingsAndSwitches() {
  SampleSettingsDir = ProgramDir;
  LoadSettings();
  const SwitchResult switches = ApplySwitches(Settings);
  if (PrintModeSelected()) {
    // A script hears of a command-line error by the exit code; the usage text, like
    // every report, goes to standard error, so that standard output holds groups only.
    if (switches == SwitchResult::Usage || switches == SwitchResult::UnknownSwitch)
      WriteUsage(std::cerr);
    if (switches == SwitchResult::Usage) return 0;
    if (switches != SwitchResult::Run) return kExitCommandLine;
  } else if (switches == SwitchResult::Usage || switches == SwitchResult::UnknownSwitch) {
    ReleaseScreen();
    ShowUsage();
    return 0;
  }
  return std::nullopt;
}

int Program::RunSearch(int64_t reportsBefore) {
  const bool completed = RunSearchHook ? RunSearchHook() : false;
  // Only the printing mode tells a script whether its search completed, and whether
  // anything was reported on the way.
  if (!PrintModeSelected()) return 0;
  return completed && ReportsMade() == reportsBefore ? 0 : kExitIncomplete;
}

void Program::RunMainMenu() {
  ui::MainMenuActions actions;
  actions.searchSetup = [this] {
    const bool goOn = SearchSetupHook ? SearchSetupHook() : true;
    FollowLogLevel();
    return goOn;
  };
  actions.runSearch = [] {
    if (RunSearchHook) RunSearchHook();
  };
  actions.about = [] { ui::ShowAboutBox(ProgramDir); };
  if (std::unique_ptr<ui::TMainMenu> mainWindow = ui::TMainMenu::Create(std::move(actions))) {
    mainWindow_ = mainWindow.get();
    mainWindow->Run();
    mainWindow_ = nullptr;
  }
}

bool Program::OpenScreen(ScreenNeed need, std::string& failure) {
  if (need == ScreenNeed::None) return true;
  ScreenOpening opening = options_.openScreen();
  if (!opening.backend) {
    failure = GetMsg(opening.failureMsg != 0 ? opening.failureMsg : kMsgNeedsTerminal) +
              opening.failureDetail;
    return need != ScreenNeed::Required;
  }
  ui::InstallDisplay(std::move(opening.backend));
  ui::InstallScreenServices();
  ui::TheDisplay()->SetRedraw([this](int, int) { Redraw(); });
  ui::TheDisplay()->SetMinimumSize(kMinWidth, kMinHeight, GetMsg(kMsgEnlargeTerminal));
  screen_ = true;
  // From now on a fatal error is reported on the screen's terminal.
  ui::SetFatalOutput(stdout);
  return true;
}

void Program::Redraw() {
  if (desktop_) desktop_->Refit();
  if (mainWindow_) mainWindow_->Repaint();
  RepaintShownSearch();
  ui::RedrawOpenDialogs();
  ui::FlushScreen();
}

void Program::ReleaseScreen() {
  desktop_.reset();
  if (!screen_) return;
  ui::RemoveScreenServices();
  ui::RemoveDisplay();
  screen_ = false;
}

void Program::FollowLogLevel() {
  // The log level chosen in the setup dialog counts from the next line logged; a log
  // that was not needed at start-up is made now.
  if (Settings.LogLevel != 0 && !ActivityLogOpen()) OpenActivityLog();
  else SetLogLevel(Settings.LogLevel);
}

void Program::OpenActivityLog() {
  SetLogLevel(Settings.LogLevel);
  if (Settings.LogLevel == 0) return;
  // Where this user may write: the program folder, else the state folder.
  const std::string folder =
      platform::OwnFilesDirectory(ProgramDir, platform::UserStateDirectory());
  const std::string path = (folder.empty() ? ProgramDir : folder) + GetMsg(kMsgLogFileName);
  int32_t status = 0;
  if (!CreateActivityLog(path, status)) {
    ReportError(GetMsg(kMsgLogNotCreated) + path, ErrorText(status), true);
    Settings.LogLevel = 0;
    SetLogLevel(0);
  }
}

void Program::TearDown(bool closeLogChecked) {
  desktop_.reset();
  if (closeLogChecked) {
    CloseActivityLog();
  } else {
    try {
      CloseActivityLog();
    } catch (const RunTimeError&) {
      // Already on the way out through a failure; the first one is the one reported.
    }
  }
  MsgFile.reset();
  SettingsFile.reset();
  ui::StopHelp();
  ReleaseScreen();
  IdleProc = [] {};
}

}  // namespace

namespace {

// The terminal type as the environment names it, with control characters shown as '?'.
std::string TerminalTypeText() {
  const char* term = std::getenv("TERM");
  std::string text = term != nullptr ? term : "";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

}  // namespace

ScreenOpening OpenTerminalScreen() {
  ScreenOpening opening;
  if (!ui::TerminalAvailable()) {
    opening.failureMsg = kMsgNeedsTerminal;
    return opening;
  }
  const std::optional<ui::TerminalSize> size = ui::TerminalSizeOf(1);
  if (size && (size->width < kMinWidth || size->height < kMinHeight)) {
    opening.failureMsg = kMsgScreenTooSmall;
    return opening;
  }
  ui::TerminalFailure failure = ui::TerminalFailure::None;
  opening.backend = ui::TerminalBackend::Open(0, 1, &failure);
  if (opening.backend) return opening;
  if (failure == ui::TerminalFailure::CannotDrive) {
    opening.failureMsg = kMsgCannotDriveTerminal;
    opening.failureDetail = TerminalTypeText();
  } else {
    opening.failureMsg = kMsgNeedsTerminal;
  }
  return opening;
}

int RunStartup(const std::vector<std::string>& words, const StartOptions& options) {
  SetCommandLine(words);
  Program program(options);
  const int exitCode = program.Run();
  program.ExitHandler();
  return exitCode;
}

int RunProgram(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InstallSearchRun();
  SearchSetupHook = [] { return ui::RunSearchDialog(); };
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  ui::InstallFatalHandlers();
  return ui::RunGuarded([&] { return RunStartup(words, StartOptions{}); });
}

}  // namespace app
