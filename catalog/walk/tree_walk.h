// The walk of one tree without recursion, its directories read ahead on worker threads.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/walk/read_ahead.h"
#include "catalog/walk/scan.h"
#include "platform/directory.h"

// The path of a file `name` in `directory`, as its record names it.
inline void FilePath(std::string& path, const std::string& directory, std::string_view name) {
  path.assign(directory);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
}

// The walk of one tree, without recursion. Each level is a directory being read: its
// identity (device, inode), where its path ends in the one path string the walk keeps,
// and, while its descriptor is closed to stay within kScanOpenLevels, the place its reading
// resumes from. Open are the root's level and the deepest levels from `lowestOpen_` on.
// A closed level is opened again through its child's ".." when the walk comes back up
// (never a link), or else down from the root through each name, and in both cases only
// when it is still the directory that was listed.
//
// With worker threads, the open levels hold their entries a piece at a time (Listing),
// and workers read ahead of the walk the subdirectories among them and the next piece of
// each, those the walk reaches first first: at most kScanReadAheadDirectories (and a
// quarter of the process's descriptors), each holding its descriptor, so the walk holds at most its open levels, those and one more
// per worker. The walk takes what they read in its own order, and reads itself what no
// worker has begun when it gets there. A closed level gives its piece up, keeping only
// the place to resume from. Workers touch nothing but directories and their items: the
// records, the sets of files and directories seen, the screen and the log stay here.
class TreeWalk {
 public:
  explicit TreeWalk(TScanRun& run);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;
  void Run(const std::string& root, uint64_t dev, uint64_t ino);

 private:
  struct Level {
    std::shared_ptr<platform::DirReader> reader;  // none while closed
    std::unique_ptr<Listing> listing;             // with worker threads, while open
    uint64_t dev = 0;
    uint64_t ino = 0;
    size_t pathLength = 0;  // path_ up to the end of this directory's name
    long position = 0;      // where reading resumes once the reader was closed
    // With worker threads: where the walk reaches the directory, and the piece of its
    // entries at hand (counted from 0; `listed` once the first was taken).
    WalkKey key;
    uint32_t piece = 0;
    bool listed = false;
  };

  bool NextEntry(Level& level, platform::DirEntry*& entry, int32_t& status);
  void FetchCataloguedAhead(const Listing& listing);
  bool MayEnter(const platform::DirEntry& entry, uint64_t levelDev);
  void Enter(const platform::DirEntry& entry);
  bool OpenLevel(Level& level, const platform::DirReader& parent, const std::string& name);
  void CloseOneLevel();
  void Leave();
  void PopLevel();
  bool Reopen(size_t index);
  bool ReopenFromRoot(size_t index, platform::DirReader& reader);
  std::string_view NameOf(size_t index) const;
  bool RestorePending(platform::DirEntry& entry);
  bool TakesName(const std::string& name) const;
  bool KeptOut(const platform::DirEntry& entry, size_t depth, bool& bySkipList);
  void NoteSkippedFolder(const platform::DirEntry& entry);
  void ClearPendingLink(const std::string& name);

  // Reading ahead (only with worker threads).
  void ReadAhead();
  bool MakeRoom(size_t depth);
  bool DropShallowerQueued(size_t depth);
  void Submit(Level& level, size_t index);
  void SubmitNextPiece(Level& level);
  std::shared_ptr<AheadItem> TakeAhead(Listing& listing, size_t index);
  bool Await(const std::shared_ptr<AheadItem>& item);
  bool NextPiece(Level& level);
  void Drop(const std::shared_ptr<AheadItem>& item);
  void DropAhead(Listing& listing, bool nextPiece = true);
  void ReleaseDescriptors();
  void WaitForWorkers();

  TScanRun& run_;
  std::deque<Level> levels_;
  size_t lowestOpen_ = 1;
  std::string path_;                   // the path of the deepest level's directory
  std::string name_;                   // a name taken from path_, kept to spare an allocation
  std::string aheadPath_;              // the path of a file a few entries on, kept likewise
  std::string folderPath_;             // the path of a folder the filters judge, kept likewise
  platform::DirEntry entry_;           // the entry at hand when the walk reads directories itself
  std::shared_ptr<AheadQueue> ahead_;  // none: the walk reads every directory itself
  bool escWhileWaiting_ = false;       // the user pressed Esc while a next piece was awaited
};
