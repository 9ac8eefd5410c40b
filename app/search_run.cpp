// The search run: construction in its fixed order with its log lines, the run of the
// duplicate list, and destruction.
#include "app/search_run.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <new>
#include <vector>

#include "app/print_mode.h"
#include "app/search_hook.h"
#include "app/switches.h"
#include "catalog/group/grouping.h"
#include "catalog/records/catalogue_file.h"
#include "catalog/remove/deletion.h"
#include "catalog/seams/questions.h"
#include "catalog/walk/scan.h"
#include "config/settings.h"
#include "msg/activity_log.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/number_text.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "msg/time/time_text.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "ui/screens/progress_line.h"
#include "ui/term/display.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/msg_box.h"
#include "ui/widgets/window.h"

namespace app {
namespace {

constexpr uint8_t kTitleAttr = 0x70;
constexpr uint8_t kProgressRowAttr = 0x35;

// The missing unarchiver is reported once per process, however many runs follow.
bool unzipMissingReported = false;

}  // namespace

// The engine's questions and notices, asked in message boxes; the progress line's held
// text is drawn first, beneath the box, where drawing every text would have put it.
class ScreenQuestions : public Questions {
 public:
  explicit ScreenQuestions(PacedProgressLine& line) : line_(line) {}
  Answer Ask(std::string_view title, std::string_view text, bool defaultYes, int helpTopic,
             int timeoutSeconds) override {
    line_.DrawHeld();
    const int answer = ui::AskYesNoCancel(title, text, defaultYes, kMsgYes, kMsgNo, kMsgCancel,
                                          helpTopic, timeoutSeconds > 0 ? timeoutSeconds : -1);
    return static_cast<Answer>(answer);
  }
  void Notice(std::string_view title, std::string_view text) override {
    line_.DrawHeld();
    ui::ShowMessage(text, title, kMsgYes);
  }
  // The path stands in the box itself, shortened in its middle to the screen.
  int Choose(const ChoiceQuestion& question) override {
    line_.DrawHeld();
    const std::vector<std::string> lines = {
        "", question.lead,    ui::ShortenedName(question.path, ui::ScreenWidth()),
        "", question.closing, ""};
    return ui::AskChoice(question.title, lines, question.answers, question.helpTopic,
                         question.timeoutSeconds);
  }

 private:
  PacedProgressLine& line_;
};

ScreenSeams::ScreenSeams()
    : screenLine_(std::make_unique<ScreenProgressLine>()),
      line_(std::make_unique<PacedProgressLine>(*screenLine_)),
      questions_(std::make_unique<ScreenQuestions>(*line_)) {
  SetProgressLine(line_.get());
  SetQuestions(questions_.get());
  if (ui::Display* display = ui::TheDisplay()) {
    display->SetBeforeFlush([line = line_.get()] { line->DrawHeld(); });
  }
}

ScreenSeams::~ScreenSeams() {
  if (ui::Display* display = ui::TheDisplay()) display->SetBeforeFlush(nullptr);
  SetProgressLine(nullptr);
  SetQuestions(nullptr);
}

namespace {

void CheckUnarchiver() {
  if (Settings.LookInArchives == 0) return;
  const std::string program = Settings.UnzipProgram.Str();
  // Found as the runner finds it: a name with '/' is that file, any other name is looked
  // for along PATH only.
  std::string found;
  if (SearchPath(program, found)) return;
  if (!unzipMissingReported) {
    ReportError(GetMsg(kMsgNoUnzip), program, true);
    unzipMissingReported = true;
  }
  Settings.LookInArchives = 0;
}

std::string Count(int64_t n) { return WithThousands(n); }

// A search run makes and frees hundreds of thousands of small records (a record and its
// path each): freed ones are best merged with their neighbours at once. Kept in the
// allocator's fast lists instead, they pile up until a large block is freed and then are
// all merged in one sweep over scattered memory, which costs more than merging each at once.
void PreferMergingFreedRecords() { ::mallopt(M_MXFAST, 0); }

// The duplicate list on the screen, while a run shows one.
ui::TDuplicateList* shownList = nullptr;

// Destroys the records of a list in the order they lie in memory (see DestroyInMemoryOrder).
// It runs from a destructor, also while a failure unwinds the run: when memory is short
// (taking the records sorts a scan that was cut short) the list frees them the ordinary way.
void DestroyListInMemoryOrder(FSortListT& list) noexcept {
  std::vector<std::unique_ptr<FNodeT>> records;
  try {
    records = list.TakeAll();
  } catch (const std::bad_alloc&) {
    return;
  }
  DestroyInMemoryOrder(records);
}

// The list of the printing mode's last run, kept to the end of the process: the process
// ends right after that run, and its exit returns the memory at once, where freeing a
// catalogue's records one by one costs a good part of a cached run. It stays reachable
// from here (no leak checker counts it); a later run frees the one held before.
FSortListT* printedListKeptForExit = nullptr;

void KeepForExit(std::unique_ptr<FSortListT> list) noexcept {
  if (FSortListT* before = std::exchange(printedListKeptForExit, list.release())) {
    DestroyListInMemoryOrder(*before);
    delete before;
  }
}

}  // namespace

TSearchRun::TSearchRun(bool printing) : printing_(printing) {}

void TSearchRun::DrawTitleRow() {
  ui::ScreenBuffer& canvas = ui::Canvas();
  const int width = canvas.Width();
  canvas.Fill(ui::Rect{1, 1, width, 1}, U' ', kTitleAttr);
  const std::string title = GetMsg(kMsgProgramTitle);
  canvas.WriteText(width - ui::TextWidth(title), 1, title, kTitleAttr);
}

void TSearchRun::ClearProgressRow() {
  ui::ScreenBuffer& canvas = ui::Canvas();
  canvas.Fill(ui::Rect{1, canvas.Height() - 3, canvas.Width(), canvas.Height() - 3}, U' ',
              kProgressRowAttr);
  ui::FlushScreen();
}

void TSearchRun::LogCatalogueState() {
  LogLine(GetMsg(kMsgCatalogueModeLog) + std::string(ModeName(Settings.CatalogueMode)), 1);
  LogLine(GetMsg(kMsgCatalogueFileLog) + Settings.CatalogueFile.Str(), 1);
  LogLine(GetMsg(kMsgCatalogueLoaded) + (loaded_ ? YesWord : NoWord), 1);
  LogLine(GetMsg(kMsgRecordsLoaded) + Count(catalogue_->Count()), 1);
  platform::DirEntry entry;
  int32_t status = 0;
  // The date of the catalogue itself, also where the setting names a link to it.
  if (platform::StatTarget(Settings.CatalogueFile.Str(), entry, status))
    LogLine(GetMsg(kMsgCatalogueFileDate) + StampText(StampFromUnix(entry.mtime)), 1);
}

bool TSearchRun::Build() {
  const bool screen = !printing_ && ui::TheDisplay() != nullptr;
  if (screen)
    screenBefore_ = ui::Canvas().Save(ui::Rect{1, 1, ui::ScreenWidth(), ui::ScreenHeight()});
  if (!StartRun()) return false;
  // Every non-empty mask setting, first to 32nd; the scan's mask list cannot fail to build.
  masks_ = std::make_unique<TMaskList>(MasksFromSettings(Settings));
  ShowRunFrame(screen);
  catalogue_ = std::make_unique<FSortListT>();
  ScanForFiles(screen);
  GroupDuplicates();
  if (!printing_) ShowList(screen);
  built_ = true;
  SetResultStatus();
  return true;
}

bool TSearchRun::StartRun() {
  PreferMergingFreedRecords();
  method_ = Settings.CompareMethod;
  // Where this run's deletions go: the setting, as the switches left it.
  SetDeletesToTrash(Settings.DeleteToTrash != 0);
  LogLine(GetMsg(kMsgSearchRunMethod) + std::string(MethodName(method_)), 1);
  loaded_ = false;
  byteTotal_ = 0;
  // What happened before this run (a settings file that was not there) is no failure of
  // its scan: only the run's own statuses decide whether its list is shown.
  LastStatus = 0;
  SetSkippedFiles(&skipped_);
  CheckUnarchiver();

  if (!printing_) {
    keyBar_ = ui::TKeyBar::Create(ui::PickKeyTable(), ui::ScreenHeight());
    if (!keyBar_) return false;
  }
  return true;
}

void TSearchRun::ShowRunFrame(bool screen) {
  if (keyBar_) ui::BindDuplicateListKeys(*keyBar_);
  if (screen) DrawTitleRow();

  if (!printing_) {
    busy_ = CreateBusyWindow(GetMsg(kMsgPleaseWait), 10);
    BusyWindow = busy_.get();
  }
}

void TSearchRun::ScanForFiles(bool screen) {
  if (BusyWindow != nullptr) BusyWindow->SetTitle(GetMsg(kMsgSearchingForFiles));
  LogLine(GetMsg(kMsgSearchStarted), 1);
  catalogue_->StartTimer();
  catalogue_->StartMasterTimer();
  if (Settings.CatalogueMode != 0) loaded_ = LoadStream(*catalogue_);
  LogCatalogueState();

  {
    TScanRun scan(*catalogue_, *masks_, loaded_, FiltersFromSettings(Settings));
    ScanRoots(scan, Settings);
    byteTotal_ = scan.ByteTotal();
    walkedDevices_ = scan.WalkedDevices();
    if (!scan.Filters().skipFolders.Empty())
      LogLine(GetMsg(kMsgFoldersSkipped) + Count(static_cast<int64_t>(scan.SkippedFolderCount())),
              3);
    roots_ = scan.Roots();
  }

  savedStatus_ = LastStatus;
  TickBusy();
  LogLine(GetMsg(kMsgScanComplete) + Count(catalogue_->Count()) + GetMsg(kMsgFilesInCatalogue), 1);
  LogLine(GetMsg(kMsgScanTook) + catalogue_->GetElapsedTime(), 1);
  LogLine(GetMsg(kMsgBytesExamined) + Count(static_cast<int64_t>(byteTotal_)), 1);
  LogLine(GetMsg(kMsgLookingForDuplicates), 1);
  if (screen) ClearProgressRow();
}

void TSearchRun::GroupDuplicates() {
  catalogue_->StartTimer();
  // The grouping's time is the work's: the time its questions waited for the user is left out.
  const int64_t questionsBefore = TimeInQuestionsMs();
  // The folder counts serve the folder view, and the printing mode only with --folders.
  SortAndPruneUnique(*catalogue_, printing_ && !FoldersSelected() ? nullptr : &folders_);
  const int64_t inQuestions = TimeInQuestionsMs() - questionsBefore;
  SetSkippedFiles(nullptr);
  LogSkipped(skipped_);

  LogLine(GetMsg(kMsgThroughput) + catalogue_->CalcThroughPut(static_cast<double>(byteTotal_)), 1);
  LogLine(GetMsg(kMsgGroupingTook) + catalogue_->GetElapsedTime(inQuestions), 1);
  LogLine(GetMsg(kMsgListEntries) + Count(catalogue_->Count()), 1);
  LogLine(GetMsg(kMsgTotalTime) + catalogue_->GetTotalElapsedTime(), 1);
  if (BusyWindow != nullptr) BusyWindow->Hide();
}

void TSearchRun::ShowList(bool screen) {
  list_ = std::make_unique<ui::TDuplicateList>(*catalogue_, std::move(keyBar_), method_);
  list_->SetFolderCounts(&folders_, roots_);
  list_->KeyBar()->SetResizeHook([this, screen] {
    if (screen) DrawTitleRow();
    list_->Relayout();
  });
  list_->Draw();
  ui::FlushScreen();
  shownList = list_.get();
}

void TSearchRun::SetResultStatus() {
  if (catalogue_->Count() == 0) {
    LogLine(GetMsg(kMsgNoDuplicates), 1);
    if (!printing_) ReportEmptyResult();
    LastStatus = status::kUserAbort;
  } else {
    LastStatus = savedStatus_;
  }
}

void TSearchRun::ReportEmptyResult() {
  auto box = ui::TMsgBox::Create(GetMsg(kMsgNoDuplicates), ui::ButtonKind::Ok, ui::ButtonKind::None,
                                 ui::ButtonKind::None, 0);
  if (!box) return;
  box->AddLine("", ui::kAlignCenter);
  box->AddLine(GetMsg(kMsgNoDuplicatesText), ui::kAlignCenter);
  box->AddLine("", ui::kAlignCenter);
  box->Process();
}

TSearchRun::~TSearchRun() {
  if (list_ && shownList == list_.get()) shownList = nullptr;
  if (CurrentSkippedFiles() == &skipped_) SetSkippedFiles(nullptr);
  LogLine(GetMsg(kMsgSearchFinished), 1);
  ui::Display* display = printing_ ? nullptr : ui::TheDisplay();
  if (display != nullptr) {
    // The closing line goes to the normal screen of the terminal, where it stays visible.
    ui::ScreenBuffer& canvas = ui::Canvas();
    canvas.Fill(ui::Rect{1, 1, canvas.Width(), canvas.Height()}, U' ', 0x07);
    display->Flush();
    display->Out().Suspend();
    std::cout << GetMsg(kMsgRunFinished) << std::endl;
    display->Out().Resume();
  } else if (!printing_) {
    std::cout << GetMsg(kMsgRunFinished) << std::endl;
  }
  keyBar_.reset();
  list_.reset();  // with the key bar it took over
  if (printing_) KeepForExit(std::move(catalogue_));
  catalogue_.reset();
  BusyWindow = nullptr;
  busy_.reset();
  masks_.reset();
  // Back to what the screen showed before the run (the main window goes on over it).
  if (display != nullptr && screenBefore_) {
    ui::Canvas().Restore(*screenBefore_);
    display->Flush();
  }
}

bool RunSearch() {
  ScreenSeams seams;
  TSearchRun run;
  const bool built = run.Build();
  if (built && LastStatus == 0 && run.List() != nullptr) run.List()->Process();
  return run.Completed();
}

void RepaintShownSearch() {
  if (shownList != nullptr && shownList->KeyBar() != nullptr) shownList->KeyBar()->Repaint();
}

bool ReportNothingToSearch() {
  LogLine(GetMsg(kMsgNothingToSearch), 1);
  if (PrintModeSelected() || ui::TheDisplay() == nullptr) {
    std::cerr << GetMsg(kMsgNothingToSearch) << '\n';
    return false;
  }
  auto box = ui::TMsgBox::Create(GetMsg(kMsgNothingToSearchTitle), ui::ButtonKind::Ok,
                                 ui::ButtonKind::Cancel, ui::ButtonKind::None, 0);
  if (!box) return false;
  box->SetButtonTexts(kMsgSetupButton, -1, -1, -1, -1);
  box->AddLine("", ui::kAlignCenter);
  box->AddLine(GetMsg(kMsgNothingToSearch), ui::kAlignCenter);
  box->AddLine("", ui::kAlignCenter);
  box->Process();
  const bool setup = box->LastCommand() == ui::cmd::Select;
  box.reset();
  ui::FlushScreen();
  if (setup && SearchSetupHook) SearchSetupHook();
  return false;
}

void InstallSearchRun() {
  RunSearchHook = [] {
    // Nothing is searched and nothing written when there is nothing to search.
    if (!AnyRootToSearch(Settings)) return ReportNothingToSearch();
    return PrintModeSelected() ? RunPrintMode(std::cout, std::cerr) : RunSearch();
  };
}

}  // namespace app
