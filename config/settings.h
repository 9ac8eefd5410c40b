// The settings record with every option of the program, its defaults and its name tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// A short text stored inline: a length byte and up to 255 bytes of UTF-8. It holds no
// pointer, so a record made of these can be copied byte for byte (the dialogs edit such a
// copy of the settings and copy it back on OK). The bytes past Length are always zero.
struct TShortString {
  static constexpr size_t kCapacity = 255;

  uint8_t Length = 0;
  std::array<char, kCapacity> Text{};

  std::string_view View() const { return std::string_view(Text.data(), Length); }
  std::string Str() const { return std::string(View()); }
  bool Empty() const { return Length == 0; }
  // Stores `text`, cut to 255 bytes (never inside a UTF-8 character). Answers false when
  // it had to be cut.
  bool Assign(std::string_view text);
  void Clear() { Assign({}); }
};

inline constexpr int kMaskCount = 32;        // entries of TSettings::Masks
inline constexpr int kSkipFolderCount = 32;  // entries of TSettings::SkipFolders
inline constexpr int kDriveCount = 26;       // drive letters A to Z
inline constexpr int kCategoryCount = 6;     // file categories 0 to 5

// The file categories; 5 is a file whose extension is in no list. Wherever a category
// chooses a setting or a list, 5 counts as Binary (see ListCategory).
enum : int {
  kCategoryText = 0,
  kCategoryGraphics = 1,
  kCategoryBinary = 2,
  kCategoryDocuments = 3,
  kCategorySound = 4,
  kCategoryUnknown = 5,
};

// Every option of the program. Plain fixed layout: flags and small numbers are single
// bytes, texts are TShortString, nothing owned; so it is trivially copyable, and an
// assignment (or memcpy) copies the whole of it. Field order:
//   ZipProgram, UnzipProgram, ListOptions, DeleteOptions, SearchDir1, SearchDir2  (texts)
//   CompareMethod, ShowProgress, LogLevel, Beeps, AskReadOnly                     (bytes)
//   DriveSelected[26]                                                            (flags)
//   CatalogueFile                                                                (text)
//   CatalogueMode, GraphicsFlag1, GraphicsFlag2, GraphicsFlag3, LookInArchives,
//   AskArchiveBit                                                                (bytes)
//   Masks[32]                                                                    (texts)
//   ArchiverFamily                                                               (byte)
//   Viewers[6]                                                                   (texts)
//   SkipFolders[32]                                                              (texts)
//   IncludeHidden, DeleteToTrash                                                 (bytes)
//   MinFileSize, MaxFileSize                                                (64-bit sizes)
// "Flag" bytes hold 0 (off) or 1 (on).
struct TSettings {
  TShortString ZipProgram;     // deletes a member from a ZIP archive
  TShortString UnzipProgram;   // lists a ZIP archive
  TShortString ListOptions;    // put before the archive name when listing
  TShortString DeleteOptions;  // put before the archive name when deleting a member
  TShortString SearchDir1;     // first tree searched when no drive is selected
  TShortString SearchDir2;     // second tree searched when no drive is selected
  uint8_t CompareMethod = 0;   // 0 file name, 1 file size, 2 signature (MethodName)
  uint8_t ShowProgress = 0;    // flag: write the file being worked on in the progress line
  uint8_t LogLevel = 0;        // 0 no log, 1 statistics, 2 and deletions, 3 and every file
  uint8_t Beeps = 0;           // flag: beeps of the duplicate list, sound of the About box
  uint8_t AskReadOnly = 0;     // flag: ask before deleting a read-only file
  std::array<uint8_t, kDriveCount> DriveSelected{};  // flags; index 0 is drive A
  TShortString CatalogueFile;                        // name of the catalogue file
  uint8_t CatalogueMode = 0;   // 0 no catalogue file, 1 read only, 2 read and write (ModeName)
  uint8_t GraphicsFlag1 = 0;   // flag kept with the graphics category
  uint8_t GraphicsFlag2 = 0;   // flag kept with the graphics category
  uint8_t GraphicsFlag3 = 0;   // flag kept with the graphics category
  uint8_t LookInArchives = 0;  // flag: catalogue the members of ZIP archives
  uint8_t AskArchiveBit = 0;   // flag: ask before deleting a file whose archive bit is set
  // File masks a found file must match; index 0 is mask entry 1. Empty entries are skipped.
  std::array<TShortString, kMaskCount> Masks;
  uint8_t ArchiverFamily = 0;                        // 0 unzip/zip, 1 pkzip (ApplyArchiverDefaults)
  std::array<TShortString, kCategoryCount> Viewers;  // viewer program by category 0..5
  // Folders the search never enters: a name pattern (no '/') or an absolute path pattern,
  // with the shell's *, ? and [...]; empty entries are skipped.
  std::array<TShortString, kSkipFolderCount> SkipFolders;
  uint8_t IncludeHidden = 0;  // flag: names beginning with '.' are searched too
  uint8_t DeleteToTrash = 0;  // flag: deleted files go to the trash instead of being unlinked
  uint64_t MinFileSize = 0;   // smallest file catalogued, in bytes
  uint64_t MaxFileSize = 0;   // largest file catalogued, in bytes; 0 is no limit
};

static_assert(std::is_trivially_copyable_v<TSettings>);
static_assert(std::is_standard_layout_v<TSettings>);
// No padding: two records of the same settings hold the same bytes (compared and copied as
// a whole).
static_assert(std::has_unique_object_representations_v<TSettings>);

// The one settings record of the process; it holds the defaults until the settings are loaded.
extern TSettings Settings;

// Gives every field of `settings` its default: all bytes zero, then the family-0
// archiver strings, comparison by signature, progress line, log level 1, beeps, both
// safety questions, deletions to the trash, "GEMELLIX.STM" read and write, the graphics flag 1, the one mask
// "*.*" and the default viewers.
void SetDefaults(TSettings& settings = Settings);

// Fills the four archiver strings for settings.ArchiverFamily: each one that is empty
// takes the family's value (order ListOptions, DeleteOptions, UnzipProgram, ZipProgram).
// With reset the four are emptied first, so all take the family's values. A family other
// than 0 and 1 has no values.
void ApplyArchiverDefaults(bool reset, TSettings& settings = Settings);

// Category names exactly as spelled in the settings file ("Text" ... "UNKNOWN");
// empty outside 0..5.
std::string_view CategoryName(int category);
// The default viewer program of a category (Linux programs); empty outside 0..5.
std::string_view DefaultViewer(int category);
// The extension list a category has in the sample settings file, in its order; empty for
// UNKNOWN (5), which has none, and outside 0..5.
std::span<const std::string_view> DefaultExtensions(int category);
// The category whose list or setting serves `category`: 5 (no category) is Binary.
int ListCategory(int category);

// "File Name", "File Size", "Signature" by CompareMethod; empty outside 0..2.
std::string_view MethodName(int method);
// "No DB", "R/O", "R/W" by CatalogueMode; empty outside 0..2.
std::string_view ModeName(int mode);
// "No logging", "Stats Only", "Stats & Deletes", "Stats, Found files & Deletes" by
// LogLevel; empty outside 0..3.
std::string_view LevelName(int level);

// Drive letter of DriveSelected index 0..25 ('A' .. 'Z').
inline char DriveLetter(int index) { return static_cast<char>('A' + index); }
