// The hidden names a file is parked under while its deletion proves itself, and their undoing.
//
// A duplicate is deleted in two steps: it is first renamed to a hidden name in its own
// folder, then unlinked once the surviving copy has been checked again. A run that ends in
// between leaves the hidden name behind; the next scan of that folder hands every such
// entry to RestorePendingDeletion, which puts the file back under its own name.
//
// Two forms, both reversible from the entry alone:
// - ".gemellix-del." + name: the file itself, for any name short enough;
// - ".gemellix-deldir." + 8 hex digits: a folder this program made, holding the file under
//   its own name; used when the first form would exceed NAME_MAX or is already taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kPendingFilePrefix = ".gemellix-del.";
inline constexpr std::string_view kPendingFolderPrefix = ".gemellix-deldir.";

// True for an entry name of either form.
bool IsPendingDeletionName(std::string_view entryName);
// The file form for `name`; empty when it would be longer than NAME_MAX.
std::string PendingDeletionName(std::string_view name);
// The original name a file-form name stands for; empty for any other name (the folder
// form names no file: its one entry does).
std::string OriginalNameOf(std::string_view hiddenName);

// What RestorePendingDeletion did with one entry.
enum class RestoreOutcome {
  NotPending,  // the name is of neither form: nothing done
  Restored,    // renamed back to its original name
  NameTaken,   // the original name is in use by another file: the hidden entry stays
  Failed,      // the rename (or reading the folder form) failed: status says why
  Cleared,     // an empty folder-form folder was removed: no file was waiting in it
};

struct RestoreResult {
  RestoreOutcome outcome = RestoreOutcome::NotPending;
  std::string originalName;  // the name restored or wanted, when known
  int32_t status = 0;        // the status of a failure (Failed)
};

// Restores the interrupted deletion that `entryName` in the directory open at `dirFd`
// stands for: renames it back to its original name when that name is free (never
// replacing a file), and for the folder form also removes the emptied folder. Links are
// never followed: a folder-form entry that is not a real folder is left alone (Failed).
// The caller logs what the answer says.
RestoreResult RestorePendingDeletion(int dirFd, const std::string& entryName);

// A file parked under a hidden name while its deletion proves itself. The directory the
// file was in stays open (the caller's descriptor), and so does a folder-form folder.
class ParkedFile {
 public:
  ParkedFile() = default;
  ~ParkedFile();
  ParkedFile(const ParkedFile&) = delete;
  ParkedFile& operator=(const ParkedFile&) = delete;

  // Parks entry `name` of the directory open at `dirFd` (the descriptor must outlive this
  // object): under the file form, or in a new folder-form folder when the file form is too
  // long or already taken. Never replaces an entry. False with `status` set, nothing changed.
  bool Park(int dirFd, const std::string& name, int32_t& status);
  // Where the file is now: the directory that holds it and its name there.
  int HolderFd() const;
  const std::string& HiddenName() const { return hidden_; }
  // Its path from the folder it was in: the hidden name, or the folder-form folder's name,
  // '/' and its own name; what the user is told to look for when it cannot be put back.
  std::string PathInFolder() const;
  // Renames the file back under its own name (never replacing another entry) and removes
  // a folder-form folder. False with `status` set: the file then stays parked, for the
  // next scan to restore.
  bool Unpark(int32_t& status);
  // Unlinks the parked file, and its folder-form folder. False with `status` set, the file
  // still parked.
  bool Finish(int32_t& status);
  // Instead of Finish: renames the parked file to `name` in the directory open at `dirFd`
  // (on the same file system; never replacing an entry, `nameTaken` telling when that
  // stopped it) and removes its folder-form folder. False with `status` set, still parked.
  bool MoveTo(int dirFd, const std::string& name, int32_t& status, bool& nameTaken);

 private:
  void RemoveFolder();

  int dirFd_ = -1;
  int folderFd_ = -1;   // the folder-form folder, open, or -1 for the file form
  std::string name_;    // the file's own name
  std::string folder_;  // the folder-form folder's name in dirFd_
  std::string hidden_;  // the file's name in its holder
  bool parked_ = false;
};
