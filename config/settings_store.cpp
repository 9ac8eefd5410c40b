// The settings object: the record loaded from the tree and saved back, the category lists.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <span>
#include <string>

#include "config/settings.h"
#include "config/settings_file.h"
#include "config/size_text.h"
#include "msg/error_text.h"
#include "msg/msg_file.h"
#include "msg/msg_numbers.h"
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/program_file.h"

// Holds the process's settings object and moves the settings between the file, the tree and the
// Settings record. LoadSettings drops the old object, sets the defaults, finds the file, loads the
// tree and copies the keys it holds into Settings. SaveSettings goes the other way, from Settings
// into the tree and then to the file, and after a successful save loads everything again. The
// place found at loading is shared state that decides where a save goes, so the directory strings
// here have to be set before the first load. The category lists stay in the tree and are looked up
// there on demand.
std::string StartDir;
std::string SampleSettingsDir;
std::string UserSettingsDir;
std::unique_ptr<TSettingsFile> SettingsFile;

namespace {

constexpr int32_t kOutOfMemory = 8;

// The header lines of a written settings file.
constexpr int32_t kHeaderLines[] = {kMsgIniTitle,      kMsgIniWhere,        kMsgIniEmptyComment,
                                    kMsgIniKeys,       kMsgIniValues,       kMsgIniComments,
                                    kMsgIniSwitches,   kMsgIniMissingKeys,  kMsgIniEmptyComment,
                                    kMsgIniValueForms, kMsgIniEmptyComment, kMsgIniSearch,
                                    kMsgIniMethod,     kMsgIniEmptyComment, kMsgIniExtensions,
                                    kMsgIniViewer,     kMsgIniArchiver};

// The key word of the viewer setting of categories 0..4.
constexpr int32_t kViewerKeys[] = {kMsgTextKey, kMsgGraphicsKey, kMsgBinaryKey, kMsgDocumentsKey,
                                   kMsgSoundKey};

// The message texts are joined with nothing between them, so a ':' that separates path words has
// to be part of a message or of the prefix.
std::string Key(const std::string& prefix, std::initializer_list<int32_t> messages) {
  std::string path = prefix;
  for (const int32_t number : messages) path += GetMsg(number);
  return path;
}

std::string ViewerKey(const std::string& prefix, int category) {
  return Key(prefix, {kViewerKeys[category], kMsgViewerKeyWord});
}

// Reads settings out of the tree; each setting changes only as its key allows.
class SettingsReader {
 public:
  // Both members are references, the prefix to a string inside the file object, so the reader must
  // not outlive that object.
  explicit SettingsReader(TSettingsFile& file) : file_(file), prefix_(file.KeyPrefix()) {}

  void Number(std::initializer_list<int32_t> key, uint8_t& setting) {
    int32_t number = 0;
    if (file_.GetInteger(Key(prefix_, key), 1, number))
      setting = static_cast<uint8_t>(number & 0xFF);
  }
  void Flag(std::initializer_list<int32_t> key, uint8_t& setting) {
    bool flag = setting != 0;
    file_.GetBoolean(Key(prefix_, key), 1, flag);
    setting = flag ? 1 : 0;
  }
  bool Text(const std::string& path, int index, TShortString& setting) {
    std::string text = setting.Str();
    const bool read = file_.GetString(path, index, text);
    setting.Assign(text);
    return read;
  }
  bool Text(std::initializer_list<int32_t> key, TShortString& setting) {
    return Text(Key(prefix_, key), 1, setting);
  }

  void Drives(TSettings& settings) {
    std::string letters;
    if (!file_.GetString(Key(prefix_, {kMsgDrivesKey}), 1, letters)) return;
    const std::string upper = [&] {
      std::string u = letters;
      for (char& c : u) c = static_cast<char>(platform::UpperCaseByte(static_cast<uint8_t>(c)));
      return u;
    }();
    for (int drive = 0; drive < kDriveCount; ++drive) {
      settings.DriveSelected[static_cast<size_t>(drive)] =
          upper.find(DriveLetter(drive)) != std::string::npos ? 1 : 0;
    }
  }

  void Masks(TSettings& settings) { List({kMsgMasksKey}, settings.Masks); }
  void SkipFolders(TSettings& settings) { List({kMsgSkipFoldersKey}, settings.SkipFolders); }

  // A size in bytes, written with or without k, M or G; a value that is no size keeps
  // the setting.
  void Size(std::initializer_list<int32_t> key, uint64_t& setting) {
    std::string text;
    if (file_.GetString(Key(prefix_, key), 1, text)) ParseSize(text, setting);
  }

 private:
  // A list key: its values fill the table from the first entry, those beyond it are left.
  template <size_t N>
  void List(std::initializer_list<int32_t> key, std::array<TShortString, N>& table) {
    const TConfigNode* node = file_.FindNode(Key(prefix_, key));
    if (!node) return;
    const int count = static_cast<int>(std::min(node->Values().size(), N));
    for (int i = 1; i <= count; ++i) table[static_cast<size_t>(i - 1)].Assign(node->ValueText(i));
  }

  TSettingsFile& file_;
  const std::string& prefix_;
};

void ReadSettings(TSettingsFile& file, TSettings& settings) {
  SettingsReader read(file);
  const std::string& prefix = file.KeyPrefix();
  read.Drives(settings);
  const std::string dirs = Key(prefix, {kMsgSearchDirsKey});
  if (read.Text(dirs, 1, settings.SearchDir1)) read.Text(dirs, 2, settings.SearchDir2);
  read.Number({kMsgCatalogueKey, kMsgModeWord}, settings.CatalogueMode);
  read.Text({kMsgCatalogueKey, kMsgFileWord}, settings.CatalogueFile);
  read.Masks(settings);
  read.SkipFolders(settings);
  read.Size({kMsgMinSizeKey}, settings.MinFileSize);
  read.Size({kMsgMaxSizeKey}, settings.MaxFileSize);
  read.Flag({kMsgHiddenKey}, settings.IncludeHidden);
  read.Number({kMsgMethodKey}, settings.CompareMethod);
  read.Flag({kMsgDisplayKey, kMsgProgressWord}, settings.ShowProgress);
  read.Flag({kMsgDisplayKey, kMsgBeepsWord}, settings.Beeps);
  read.Number({kMsgLogLevelKey}, settings.LogLevel);
  read.Flag({kMsgSafetyKey, kMsgReadOnlyWord}, settings.AskReadOnly);
  read.Flag({kMsgSafetyKey, kMsgArchiveBitWord}, settings.AskArchiveBit);
  read.Flag({kMsgTrashKey}, settings.DeleteToTrash);
  read.Number({kMsgArchiverKey, kMsgFamilyWord}, settings.ArchiverFamily);
  read.Flag({kMsgArchiverKey, kMsgLookInsideWord}, settings.LookInArchives);
  read.Text({kMsgArchiverKey, kMsgZipWord}, settings.ZipProgram);
  read.Text({kMsgArchiverKey, kMsgUnzipWord}, settings.UnzipProgram);
  read.Text({kMsgArchiverKey, kMsgOptionsWord, kMsgListWord}, settings.ListOptions);
  read.Text({kMsgArchiverKey, kMsgOptionsWord, kMsgDeleteWord}, settings.DeleteOptions);
  // The stored programs and options only document the family: the family decides them.
  ApplyArchiverDefaults(true, settings);
  read.Text({kMsgGraphicsKey, kMsgViewerKeyWord}, settings.Viewers[kCategoryGraphics]);
  read.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag1Word},
            settings.GraphicsFlag1);
  read.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag3Word},
            settings.GraphicsFlag3);
  read.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag2Word},
            settings.GraphicsFlag2);
  for (const int category : {kCategoryBinary, kCategoryText, kCategoryDocuments, kCategorySound}) {
    read.Text(ViewerKey(prefix, category), 1, settings.Viewers[static_cast<size_t>(category)]);
  }
}

// Writes the settings into the tree; stops at the first value that cannot be set.
class SettingsWriter {
 public:
  explicit SettingsWriter(TSettingsFile& file) : file_(file), prefix_(file.KeyPrefix()) {}

  bool Set(const std::string& path, std::string_view text, int index = 1) {
    // Once a value fails, ok_ stays false and later calls no longer touch the tree, even if a
    // caller ignores the answer.
    ok_ = ok_ && file_.SetValue(path, text, index);
    return ok_;
  }
  bool Text(std::initializer_list<int32_t> key, const TShortString& setting) {
    return Set(Key(prefix_, key), setting.View());
  }
  bool Number(std::initializer_list<int32_t> key, uint8_t setting) {
    // to_string takes the byte as an int, so 5 is written as the digit "5" and not as the
    // character with code 5.
    return Set(Key(prefix_, key), std::to_string(setting));
  }
  bool Flag(std::initializer_list<int32_t> key, uint8_t setting) {
    return Set(Key(prefix_, key), setting != 0 ? YesWord : NoWord);
  }

  bool Drives(const TSettings& settings) {
    std::string letters;
    for (int drive = 0; drive < kDriveCount; ++drive) {
      if (settings.DriveSelected[static_cast<size_t>(drive)] != 0) letters += DriveLetter(drive);
    }
    return Set(Key(prefix_, {kMsgDrivesKey}), letters);
  }

  bool Masks(const TSettings& settings) { return List({kMsgMasksKey}, settings.Masks); }
  bool SkipFolders(const TSettings& settings) {
    return List({kMsgSkipFoldersKey}, settings.SkipFolders);
  }
  // In bytes, as any reader of the file takes a number.
  bool Size(std::initializer_list<int32_t> key, uint64_t setting) {
    return Set(Key(prefix_, key), std::to_string(setting));
  }

 private:
  // A list key, its non-empty entries without gaps. No entry at all is kept as one empty
  // value: a node without values would read back as the default (the mask "*.*").
  template <size_t N>
  bool List(std::initializer_list<int32_t> key, const std::array<TShortString, N>& table) {
    const std::string path = Key(prefix_, key);
    int written = 0;
    for (const TShortString& entry : table) {
      if (!entry.Empty() && !Set(path, entry.View(), ++written)) return false;
    }
    if (written == 0 && !Set(path, "", ++written)) return false;
    // Entries removed since the last save must not come back from the values after them.
    if (ok_) file_.TruncateValues(path, written);
    return ok_;
  }

  TSettingsFile& file_;
  const std::string& prefix_;
  bool ok_ = true;
};

void WriteSettings(TSettingsFile& file, const TSettings& settings) {
  SettingsWriter write(file);
  const std::string& prefix = file.KeyPrefix();
  const std::string dirs = Key(prefix, {kMsgSearchDirsKey});
  // Each step runs only while the ones before it succeeded.
  write.Drives(settings) && write.Set(dirs, settings.SearchDir1.View(), 1) &&
      write.Set(dirs, settings.SearchDir2.View(), 2) &&
      write.Number({kMsgMethodKey}, settings.CompareMethod) && write.Masks(settings) &&
      write.SkipFolders(settings) && write.Size({kMsgMinSizeKey}, settings.MinFileSize) &&
      write.Size({kMsgMaxSizeKey}, settings.MaxFileSize) &&
      write.Flag({kMsgHiddenKey}, settings.IncludeHidden) &&
      write.Flag({kMsgDisplayKey, kMsgProgressWord}, settings.ShowProgress) &&
      write.Flag({kMsgDisplayKey, kMsgBeepsWord}, settings.Beeps) &&
      write.Number({kMsgLogLevelKey}, settings.LogLevel) &&
      write.Flag({kMsgSafetyKey, kMsgReadOnlyWord}, settings.AskReadOnly) &&
      write.Flag({kMsgSafetyKey, kMsgArchiveBitWord}, settings.AskArchiveBit) &&
      write.Flag({kMsgTrashKey}, settings.DeleteToTrash) &&
      write.Number({kMsgArchiverKey, kMsgFamilyWord}, settings.ArchiverFamily) &&
      write.Flag({kMsgArchiverKey, kMsgLookInsideWord}, settings.LookInArchives) &&
      write.Text({kMsgArchiverKey, kMsgZipWord}, settings.ZipProgram) &&
      write.Text({kMsgArchiverKey, kMsgUnzipWord}, settings.UnzipProgram) &&
      write.Text({kMsgArchiverKey, kMsgOptionsWord, kMsgListWord}, settings.ListOptions) &&
      write.Text({kMsgArchiverKey, kMsgOptionsWord, kMsgDeleteWord}, settings.DeleteOptions) &&
      write.Number({kMsgCatalogueKey, kMsgModeWord}, settings.CatalogueMode) &&
      write.Text({kMsgCatalogueKey, kMsgFileWord}, settings.CatalogueFile) &&
      write.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag1Word},
                 settings.GraphicsFlag1) &&
      write.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag3Word},
                 settings.GraphicsFlag3) &&
      write.Flag({kMsgGraphicsKey, kMsgGraphicsOptionsWord, kMsgGraphicsFlag2Word},
                 settings.GraphicsFlag2) &&
      write.Text({kMsgGraphicsKey, kMsgViewerKeyWord}, settings.Viewers[kCategoryGraphics]) &&
      write.Set(ViewerKey(prefix, kCategoryText), settings.Viewers[kCategoryText].View()) &&
      write.Set(ViewerKey(prefix, kCategoryBinary), settings.Viewers[kCategoryBinary].View()) &&
      write.Set(ViewerKey(prefix, kCategoryDocuments),
                settings.Viewers[kCategoryDocuments].View()) &&
      write.Set(ViewerKey(prefix, kCategorySound), settings.Viewers[kCategorySound].View());
}

// Gives a category that has no extension list at all the sample's list, so that a settings
// file made without the sample (or from one that lacks a list) still sorts files into
// categories and opens them with their viewers. A list that is there, even an empty one,
// is the user's and stays as it is.
bool AddMissingExtensionLists(TSettingsFile& file) {
  for (int category = 0; category < kCategoryCount; ++category) {
    const std::span<const std::string_view> defaults = DefaultExtensions(category);
    const std::string path = file.ExtensionListPath(category);
    if (defaults.empty() || file.FindNode(path) != nullptr) continue;
    int index = 0;
    for (const std::string_view ext : defaults) {
      if (!file.SetValue(path, ext, ++index)) return false;
    }
  }
  return true;
}

}  // namespace

// ---- TSettingsFile

TSettingsFile::TSettingsFile()
    : TConfigNode(GetMsg(kMsgSettingsRoot), 1),
      keyPrefix_(GetMsg(kMsgSettingsRoot) + GetMsg(kMsgProgramKey)) {}

// The root gets its name from the constructor, not from the file; LoadBody then fills it with the
// lines. On failure the half-read tree is destroyed and the caller gets none.
std::unique_ptr<TSettingsFile> TSettingsFile::Load(const std::string& fileName) {
  auto text = TConfigText::OpenRead(fileName);
  if (!text) return nullptr;
  try {
    auto file = std::make_unique<TSettingsFile>();
    if (!file->LoadBody(*text)) return nullptr;
    text->Close();
    return file;
  } catch (const std::bad_alloc&) {
    LastStatus = kOutOfMemory;
    return nullptr;
  }
}

bool TSettingsFile::WriteHeader(TConfigText& writer) {
  for (const int32_t number : kHeaderLines) {
    if (!writer.WriteLine(GetMsg(number))) return false;
  }
  // These two lines hold one space each; they are not empty.
  return writer.WriteLine(" ") && writer.WriteLine(" ");
}

std::string TSettingsFile::ExtensionListPath(int category) const {
  return keyPrefix_ + ":" + std::string(CategoryName(category)) + GetMsg(kMsgExtensionsWord);
}

std::string TSettingsFile::ViewerPath(int category) const {
  return keyPrefix_ + ":" + std::string(CategoryName(category)) + GetMsg(kMsgViewerWord);
}

int TSettingsFile::CategoryOf(std::string_view fileName) {
  const std::string ext = platform::JustExtension(fileName);
  for (int category = 0; category < kCategoryCount; ++category) {
    TConfigNode* list = FindNode(ExtensionListPath(category));
    // The lists are searched in ascending order, so an extension entered in two of them, say 1 and
    // 3, belongs to category 1. A category without a list is skipped.
    if (list && list->FindValue(ext)) return category;
  }
  return kCategoryUnknown;
}

std::string TSettingsFile::CategoryViewer(int category) {
  std::string viewer;
  // Reads the tree and not Settings.Viewers, so a changed record shows here only after
  // WriteSettings. Without a node, viewer stays empty.
  GetString(ViewerPath(ListCategory(category)), 1, viewer);
  return viewer;
}

int TSettingsFile::ExtensionCount(int category) {
  return ValueCount(ExtensionListPath(ListCategory(category)));
}

std::string TSettingsFile::GetExtension(int category, int index) {
  const TConfigNode* list = FindNode(ExtensionListPath(ListCategory(category)));
  if (!list) return {};
  std::string ext = list->ValueText(index);
  // Only the returned copy is changed; the tree keeps the spelling of the file.
  for (char& c : ext) c = static_cast<char>(platform::UpperCaseByte(static_cast<uint8_t>(c)));
  return ext;
}

bool TSettingsFile::AddExtension(int category, std::string_view ext) {
  // Changes the tree in memory only, as the two methods below do: SaveSettings writes the change
  // to the file, and a LoadSettings before that discards it.
  return AddValue(ExtensionListPath(ListCategory(category)), ext);
}

bool TSettingsFile::ReplaceExtension(int category, std::string_view oldExt,
                                     std::string_view newExt) {
  return ReplaceValue(ExtensionListPath(ListCategory(category)), oldExt, newExt);
}

bool TSettingsFile::DeleteExtension(int category, std::string_view ext) {
  return DeleteValue(ExtensionListPath(ListCategory(category)), ext);
}

// ---- loading and saving

namespace {

constexpr const char* kSettingsName = "GEMELLIX.INI";
// The configuration folder may hold other programs' secrets next to ours: only its owner
// may look into a folder we make.
constexpr uint32_t kUserFolderMode = 0700;

// The place the last LoadSettings found; saves go there.
SettingsPlace loadedPlace;

bool Exists(const std::string& path) {
  platform::DirEntry entry;
  int32_t status = 0;
  // The status is dropped, so a stat that fails for another reason than a missing file also counts
  // as absent.
  return platform::StatPath(path, entry, status);  // a link counts, even a broken one
}

std::string UserFolder() {
  return UserSettingsDir.empty() ? platform::UserConfigDirectory() : UserSettingsDir;
}

}  // namespace

SettingsPlace FindSettingsPlace() {
  const std::string here = StartDir + kSettingsName;
  if (Exists(here)) return {here, here, false};
  const std::string folder = UserFolder();
  const std::string user = folder.empty() ? std::string() : folder + kSettingsName;
  if (!user.empty() && Exists(user)) return {user, user, false};
  const std::string sample =
      SampleSettingsDir.empty() ? std::string() : SampleSettingsDir + kSettingsName;
  // Without a configuration folder at all (no HOME), the current directory takes the save.
  if (user.empty()) return {sample, here, false};
  return {sample, user, true};
}

std::string SettingsFileName() {
  // Looks for the place only when no load has done so yet; after that the answer stays the same
  // until the next LoadSettings, even if files appear or vanish.
  if (loadedPlace.saveTo.empty()) loadedPlace = FindSettingsPlace();
  return loadedPlace.saveTo;
}

void LoadSettings() {
  // Pointers to nodes or values of the old tree are invalid from here on, and so they are after a
  // successful SaveSettings.
  SettingsFile.reset();
  // Must come before ReadSettings: keys missing from the file keep whatever is in Settings at that
  // moment.
  SetDefaults(Settings);
  // Remembered even if reading fails, so that a later save still has its target.
  loadedPlace = FindSettingsPlace();
  if (!loadedPlace.readFrom.empty()) SettingsFile = TSettingsFile::Load(loadedPlace.readFrom);
  if (SettingsFile) ReadSettings(*SettingsFile, Settings);
}

void SaveSettings() {
  const std::string target = SettingsFileName();
  // A save that makes a settings file of its own (none was read, or the sample was) gives
  // it the categories the sample has.
  const bool newFile = !SettingsFile || loadedPlace.readFrom != target;
  if (!SettingsFile) {
    try {
      SettingsFile = std::make_unique<TSettingsFile>();
    } catch (const std::bad_alloc&) {
      LastStatus = kOutOfMemory;
      ReportError(GetMsg(kMsgSettingsNotSaved) + SettingsFileName(), ErrorText(LastStatus));
      return;
    }
  }
  WriteSettings(*SettingsFile, Settings);
  int32_t status = 0;
  bool saved = true;
  if (newFile && !AddMissingExtensionLists(*SettingsFile)) saved = false;
  if (saved && loadedPlace.saveCreatesFolder &&
      !platform::MakeDirectories(platform::JustDirName(target), kUserFolderMode, status)) {
    LastStatus = status;
    saved = false;
  }
  if (saved) saved = SettingsFile->Save(target);
  if (!saved) {
    // What the user accepted stays in force for this run (and in the settings object, for
    // a later save); reloading the old file would undo it behind the report.
    ReportError(GetMsg(kMsgSettingsNotSaved) + target, ErrorText(LastStatus));
    return;
  }
  LoadSettings();
}

// A file whose extension is in no list gets category 5 and so the viewer that CategoryViewer gives
// for it.
std::string ViewerForFile(std::string_view fileName) {
  if (!SettingsFile) return {};
  return SettingsFile->CategoryViewer(SettingsFile->CategoryOf(fileName));
}
