// The signature pass over a list: the record-by-record pass and the one that reads on worker threads.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/seams/questions.h"
#include "platform/mounts.h"

class FNodeT;
class FSortListT;

// What the user answered to the read errors of one search run, kept over all its signature
// passes (a catalogue written with its signatures is signed before the grouping signs what
// is left): each file is asked about once, and the trees skipped and "skip all" hold to the
// run's end.
class ReadErrorMemory {
 public:
  ReadErrorMemory() = default;
  // The folders a folder search walks: a file under one of them is skipped with that
  // folder's tree, any other with its drive.
  explicit ReadErrorMemory(std::vector<std::string> folderRoots)
      : folderRoots_(std::move(folderRoots)) {}

  // Whether the record lies in a tree or on a drive the user chose to skip.
  bool Skips(const FNodeT& node) const;
  // Whether a failure with `status` on this record puts a question to the user: not for a
  // file asked about before, nor after "skip all"; always when the user stopped the reading.
  bool Asks(const FNodeT& node, int32_t status) const;
  // After a record could not be signed (`status` in LastStatus): notes the file as skipped
  // (unless the user stopped the reading) and, where Asks, asks whether to go on, skip the
  // rest of its tree or drive, skip every later unreadable file, or stop. False to stop.
  bool GoOnAfterFailure(const FNodeT& node, int32_t status);

 private:
  // The longest search folder holding the path; empty when none does.
  std::string FolderRootOf(const std::string& path) const;
  void SkipDriveOf(const FNodeT& node);

  std::vector<std::string> folderRoots_;
  std::vector<std::string> skippedFolders_;
  std::vector<platform::MountEntry> mounts_;  // read at the first drive skipped
  std::unordered_set<std::string> skippedDrives_;
  std::unordered_set<std::string> asked_;
  bool skipAll_ = false;
};

// Shows the record being signed on the progress line when that setting is on.
void ShowSigning(const FNodeT& node);

// How one lane of the pass reads its files: `threads` workers; with `physicalOrder` they
// read them batch by batch in the order of their data on the disk.
struct LanePlan {
  unsigned threads = 1;
  bool physicalOrder = false;
};

// How the pass is run. Files on storage that does not rotate are read by one lane of the
// default worker count; those of each rotating disk by a lane of their own, one thread in
// the order of the disk's blocks; all lanes at once.
struct SigningPlan {
  // The lanes, never none. One lane of one thread not in physical order is the
  // record-by-record pass.
  std::vector<LanePlan> lanes{LanePlan{}};
  // The lane of each record by list position; empty when lane 0 reads every file.
  std::vector<uint8_t> laneOf;

  // The lane that reads files in list order (storage that does not rotate), or -1.
  int SharedLane() const;
};

// The plan for this list: GEMELLIX_THREADS (1: the record-by-record pass) for every lane,
// else the default worker count for the files on storage that does not rotate and one
// thread for each rotating disk. Each distinct directory's device is judged once, so a
// list in path order costs a string compare per record.
SigningPlan PlanSigning(const FSortListT& list);

// The signature pass on the calling thread, one record after the other.
void SignInOrder(FSortListT& list, ReadErrorMemory& memory);

// The signature pass with worker threads: the files are read and signed by the plan's
// lanes at once, each a bounded window ahead of the main thread, which applies every
// result in list order and does everything the user sees (progress line, busy window,
// questions, skipped-file notes) exactly as the record-by-record pass does them. Where the
// system starts no threads, the pass runs on the calling thread.
void SignInParallel(FSortListT& list, const SigningPlan& plan, ReadErrorMemory& memory);

class ByteTwins;

// The signature pass for a run whose byte check wants to know which files hold the same
// bytes: the files of one size are read in step (each once), so that every file's CRC-32
// and its byte twins among the files of its size come from one read; those twins are
// noted in `twins`. A file of a size shared by more files than one step takes, and a GIF,
// is read alone. The files of the plan's shared lane are read so on its threads (on the
// calling thread where that is one or where the system starts none), those of a rotating
// disk by its own lane as SignInParallel reads them, all ahead of the main thread, which
// applies every result in list order and does everything the user sees as the other
// passes do.
void SignInStep(FSortListT& list, const SigningPlan& plan, ByteTwins& twins,
                ReadErrorMemory& memory);
