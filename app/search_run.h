// The search run: loads the catalogue file, scans the roots, signs and groups the files,
// and ends in the duplicate list (or, in the printing mode, in the groups on standard output).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "catalog/group/folder_copies.h"
#include "catalog/records/fsort_list.h"
#include "catalog/seams/skipped_files.h"
#include "catalog/walk/mask_list.h"
#include "msg/busy.h"
#include "ui/screens/duplicate_list.h"
#include "ui/screens/key_bar.h"
#include "ui/term/screen.h"

class PacedProgressLine;
class ScreenProgressLine;

namespace app {

class ScreenQuestions;

// The screen's progress line, paced, and its questions, installed for the object's
// lifetime: what a search on the screen reports through.
class ScreenSeams {
 public:
  ScreenSeams();
  ~ScreenSeams();
  ScreenSeams(const ScreenSeams&) = delete;
  ScreenSeams& operator=(const ScreenSeams&) = delete;

 private:
  std::unique_ptr<ScreenProgressLine> screenLine_;
  std::unique_ptr<PacedProgressLine> line_;
  std::unique_ptr<ScreenQuestions> questions_;
};

class TSearchRun {
 public:
  // A run that shows its screens, or (printing) one that never touches the terminal.
  explicit TSearchRun(bool printing = false);
  // Destruction: the closing log line; on the screen, the cleared screen and the closing
  // line on standard output. Tolerates whatever construction did not make.
  ~TSearchRun();
  TSearchRun(const TSearchRun&) = delete;
  TSearchRun& operator=(const TSearchRun&) = delete;

  // Construction in its fixed order, from the log line of the method to the list window.
  // False when it ended without an object (no key bar or list window). LastStatus is then
  // 0 when the duplicate list should run.
  bool Build();

  // True when the scan ran to its end without a failure (the status saved after the scan
  // was 0): with or without duplicates, the search completed.
  bool Completed() const { return built_ && savedStatus_ == 0; }
  bool Loaded() const { return loaded_; }
  uint64_t ByteTotal() const { return byteTotal_; }
  // The devices of the directories the scan walked, each once.
  const std::vector<uint64_t>& WalkedDevices() const { return walkedDevices_; }
  FSortListT& Catalogue() { return *catalogue_; }
  // The files the scan catalogued in each folder, counted before grouping pruned any, and
  // the roots it walked: what the folder copies of the grouped list are worked out from.
  CataloguedFolders& Folders() { return folders_; }
  const std::vector<std::string>& Roots() const { return roots_; }
  // The files and folders the run could not take in (counted while Build runs).
  SkippedFiles& Skipped() { return skipped_; }
  ui::TDuplicateList* List() const { return list_.get(); }

 private:
  // The run's settings and counters, and the key bar of its list; false when that fails.
  bool StartRun();
  // The key bar's keys, the title row and the busy window.
  void ShowRunFrame(bool screen);
  // Loads the stored catalogue and scans the search roots into it, logging the scan.
  void ScanForFiles(bool screen);
  // Sorts the catalogue into groups of duplicates, logging the grouping.
  void GroupDuplicates();
  void ShowList(bool screen);
  // LastStatus after the build: the scan's status, or an abort when nothing was found.
  void SetResultStatus();
  void DrawTitleRow();
  void ClearProgressRow();
  void ReportEmptyResult();
  void LogCatalogueState();

  bool printing_;
  bool built_ = false;
  bool loaded_ = false;
  uint64_t byteTotal_ = 0;
  std::vector<uint64_t> walkedDevices_;
  std::vector<std::string> roots_;
  CataloguedFolders folders_;
  int32_t savedStatus_ = 0;
  int method_ = 0;
  std::optional<ui::SavedArea> screenBefore_;
  std::unique_ptr<ui::TKeyBar> keyBar_;
  SkippedFiles skipped_;
  std::unique_ptr<TMaskList> masks_;
  std::unique_ptr<BusyTicker> busy_;
  std::unique_ptr<FSortListT> catalogue_;
  std::unique_ptr<ui::TDuplicateList> list_;  // owns the key bar once it is built
};

// Says that the settings name nothing to search: on standard error in the printing mode
// (or without a screen), else in a box whose Setup button opens the search setup. False.
bool ReportNothingToSearch();

// Builds the run, runs the duplicate list when the build succeeded and LastStatus is 0,
// and destroys the run. Answers whether the search completed.
bool RunSearch();

// Draws the duplicate list of the run being shown, with its title row and key bar, again
// (after a resize repainted the screen beneath a box open over it); nothing without one.
void RepaintShownSearch();

// Makes RunSearchHook run the search: on the screen, or in the printing mode for /P.
void InstallSearchRun();

}  // namespace app
