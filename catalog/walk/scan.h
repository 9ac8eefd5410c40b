// The directory scan: walking the chosen trees and cataloguing every file the masks select.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/walk/mask_list.h"
#include "catalog/walk/overlay_views.h"
#include "catalog/walk/scan_filters.h"

class ArchivesAhead;
class FSortListT;
struct Listing;
struct TSettings;
namespace platform {
struct DirEntry;
class WorkerPool;
}  // namespace platform

// The scan's share of a search run: where records go, which files are wanted, and what
// the run has seen so far. A file (device and inode) is catalogued once per run however
// often it is reached, and a directory is walked once, so overlapping roots, hard links
// and bind mounts never make a file its own duplicate; nor does an overlay's view of a file
// and the file below the overlay it stands on (catalog/walk/overlay_views.h).
class TScanRun {
 public:
  // `merge`: a catalogue was loaded from the catalogue file in this run. `filters` say
  // which folders are never entered and which sizes and names are taken in.
  TScanRun(FSortListT& catalogue, const TMaskList& masks, bool merge, TScanFilters filters = {});
  ~TScanRun();
  TScanRun(const TScanRun&) = delete;
  TScanRun& operator=(const TScanRun&) = delete;

  FSortListT& Catalogue() const { return catalogue_; }
  const TMaskList& Masks() const { return masks_; }
  bool Merge() const { return merge_; }
  // Bytes in all files that passed the masks in this run.
  uint64_t ByteTotal() const { return byteTotal_; }
  // The devices of the directories walked in this run, each once.
  std::vector<uint64_t> WalkedDevices() const { return directories_.Devices(); }
  const TScanFilters& Filters() const { return filters_; }
  // The folders left out by the folders to skip in this run, each once.
  uint64_t SkippedFolderCount() const { return skippedFolderCount_; }
  // The roots walked in this run, in the order they were walked.
  const std::vector<std::string>& Roots() const { return roots_; }

  // A set of (device, inode) pairs without a heap node per entry: the scan asks it once
  // per catalogued file, on trees of millions of files.
  class FileIdSet {
   public:
    // True when the pair was not in the set yet (it is now).
    bool Insert(uint64_t dev, uint64_t ino);
    // True when the pair is in the set.
    bool Contains(uint64_t dev, uint64_t ino) const;
    // The devices of the pairs, each once.
    std::vector<uint64_t> Devices() const;

   private:
    // File systems hand out inode numbers in runs (the files of one directory are often
    // neighbours), so inodes are kept 64 to a word: a slot holds one run's number and a
    // bit per inode of it. Open addressing; run number 0 marks a free slot, so runs are
    // stored one higher.
    struct Run {
      uint64_t number = 0;
      uint64_t bits = 0;
    };
    struct DeviceSet {
      uint64_t dev = 0;
      std::vector<Run> slots;
      size_t used = 0;
    };
    static bool InsertInode(DeviceSet& set, uint64_t ino);
    static Run& Find(std::vector<Run>& slots, uint64_t number);
    static const Run& Find(const std::vector<Run>& slots, uint64_t number);
    static void Grow(DeviceSet& set);
    std::vector<DeviceSet> devices_;
    size_t last_ = 0;  // the device asked last: files come directory by directory
  };

 private:
  bool IsPseudoDevice(uint64_t dev);
  // Enters the files that `entry` of `directory` is an overlay's view of; false when one
  // of them was in the run's files already.
  bool InsertBackingFiles(const std::string& directory, const platform::DirEntry& entry);

  friend void Scan(TScanRun& run, const std::string& directory);
  friend class TreeWalk;
  friend bool AddFile(TScanRun& run, const platform::DirEntry& entry, const std::string& directory);
  friend void ScanDrive(TScanRun& run, const std::string& root);
  friend bool ListArchive(TScanRun& run, const platform::DirEntry& entry,
                          const std::string& directory);
  friend void OfferArchives(TScanRun& run, const Listing& listing, const std::string& directory);
  friend void StopArchivesAhead(TScanRun& run);

  FSortListT& catalogue_;
  const TMaskList& masks_;
  bool merge_;
  TScanFilters filters_;
  std::vector<std::string> homeTrashes_;  // the places of the home trash, never searched
  uint64_t byteTotal_ = 0;
  std::vector<std::string> roots_;
  FileIdSet files_;
  FileIdSet directories_;
  FileIdSet skippedFolders_;  // each logged once, however often it is reached
  uint64_t skippedFolderCount_ = 0;
  OverlayViews overlays_;
  std::vector<FileIdentity> backing_;  // kept to spare an allocation per file
  // Devices of the mounted pseudo file systems (proc, sysfs ...), read once per run.
  bool pseudoKnown_ = false;
  std::vector<uint64_t> pseudoDevices_;
  // While a drive is scanned: its device, which the walk does not leave.
  bool stayOnDevice_ = false;
  uint64_t driveDevice_ = 0;
  // Threads listing directories (GEMELLIX_THREADS, else the machine's, at most 8): with
  // more than one, a pool of that many reads directories ahead of the walk.
  unsigned threads_;
  std::unique_ptr<platform::WorkerPool> pool_;
  // Texts and the path of the file at hand, kept to spare an allocation per file.
  std::string foundText_;
  std::string progressText_;
  std::string path_;
  // With worker threads and looking into archives: the archives listed ahead of the walk
  // (none until the first is offered, nor when no thread could be started for them). Last,
  // so that its listers are stopped before the rest goes.
  bool archivesAheadTried_ = false;
  std::unique_ptr<ArchivesAhead> archivesAhead_;
};

// Directory descriptors a walk keeps open besides its root's. Trees rarely go deeper, so a
// normal walk never closes and reopens one; a deeper walk closes those nearest the root
// (and fewer still when the process runs out of descriptors).
inline constexpr size_t kScanOpenLevels = 64;
// Directories worker threads read ahead of the walk at most, each holding its descriptor
// (and no more than a quarter of the descriptors the process may hold), and the entries of
// one directory read at a time with worker threads (a larger one is read in several such
// pieces). Trees of small folders need many: the walk passes a few hundred of them in the
// time a worker reads one, and waits when too few were read ahead.
inline constexpr size_t kScanReadAheadDirectories = 4096;
inline constexpr size_t kScanReadAheadFewest = 16;
inline constexpr size_t kScanListingPiece = 1024;

// The mask list of a search run: the scan's configuration with every non-empty mask
// setting, first to last.
TMaskList MasksFromSettings(const TSettings& settings);

// True when the settings name something to search: a ticked drive or a search directory.
bool AnyRootToSearch(const TSettings& settings);

// The folders a folder search walks, as the scan names them (each existing search path);
// none when drives are searched.
std::vector<std::string> SearchedFolders(const TSettings& settings);

// Scans the run's roots from the settings: every selected drive from A to Z, each
// without leaving its file system; without a selected drive the two search paths, where a
// path that is not an existing directory is reported and skipped.
void ScanRoots(TScanRun& run, const TSettings& settings);

// Walks one tree and adds every selected regular file to the catalogue. Names beginning
// with '.' are skipped unless the filters take hidden names in (the names of files parked
// for deletion never are), trash folders and folders the filters skip are never entered
// (the root itself always is), files outside the filters' sizes are left out, symbolic
// links never followed, FIFOs, sockets and devices never
// catalogued, pseudo file systems never entered. Stops when the user presses Esc
// (LastStatus 10300), with a notice on the way out of each directory level.
// The walk has no recursion and holds a bounded number of descriptors whatever the depth;
// its memory grows with the depth, not with its square. With more than one thread, worker
// threads list the next directories ahead of the walk (a bounded number, through their
// parent's descriptor, checked to be the directory that was listed), while this thread
// takes their entries in the order a walk of its own would: the records, their order and
// everything shown and logged are the same; with looking into archives on, a few workers
// list the ZIP archives a little ahead of the walk, which catalogues each listing when it
// reaches its archive, as it would its own. A file left behind by an
// interrupted deletion (catalog/walk/pending_deletion.h) is put back under its own name, logged
// and catalogued. Directories and entries that cannot be read are noted in the run's
// tally of skipped files (catalog/seams/skipped_files.h).
void Scan(TScanRun& run, const std::string& directory);

// Scans a drive's tree from its mount point without leaving its file system.
void ScanDrive(TScanRun& run, const std::string& root);

// Handles one regular file of `directory`: false means stop this directory (the user
// stopped the run, or an archive could not be listed).
bool AddFile(TScanRun& run, const platform::DirEntry& entry, const std::string& directory);

// The archive step of AddFile for a ZIP file while looking into archives is on: catalogues
// the archive itself and its members, from the listing begun ahead when there is one; its
// answer is AddFile's.
bool ListArchive(TScanRun& run, const platform::DirEntry& entry, const std::string& directory);

// With worker threads: lets a few workers list the archives among the coming entries of
// the directory `directory` (catalog/walk/archives_ahead.h) while the walk goes on.
void OfferArchives(TScanRun& run, const Listing& listing, const std::string& directory);
// Stops the listings begun ahead that the walk has not taken (at the end of a tree every
// one left was passed by) and waits for their workers.
void StopArchivesAhead(TScanRun& run);
