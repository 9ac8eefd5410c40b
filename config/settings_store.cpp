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
#include "msg/report_error.h"
#include "msg/status.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/program_file.h"

std::string StartDir;
std::string SampleSettingsDir;
std::string UserSettingsDir;
std::unique_ptr<TSettingsFile> SettingsFile;

namespace {

// Message numbers of the root name, the key words and the header lines.
constexpr int32_t kOutOfMemory = 8;
constexpr int32_t kSaveFailed = 408;
constexpr int32_t kRootName = 161;
constexpr int32_t kProgramKey = 288;
constexpr int32_t kExtensionsWord = 246;
constexpr int32_t kViewerWord = 247;
constexpr int32_t kDrivesKey = 269;
constexpr int32_t kSearchDirsKey = 350;
constexpr int32_t kMethodKey = 271;
constexpr int32_t kMasksKey = 272;
constexpr int32_t kSkipFoldersKey = 479;
constexpr int32_t kMinSizeKey = 480;
constexpr int32_t kMaxSizeKey = 481;
constexpr int32_t kHiddenKey = 482;
constexpr int32_t kDisplayKey = 274;
constexpr int32_t kProgressWord = 293;
constexpr int32_t kBeepsWord = 294;
constexpr int32_t kLogLevelKey = 275;
constexpr int32_t kSafetyKey = 276;
constexpr int32_t kReadOnlyWord = 295;
constexpr int32_t kArchiveBitWord = 296;
constexpr int32_t kArchiverKey = 277;
constexpr int32_t kFamilyWord = 297;
constexpr int32_t kLookInsideWord = 298;
constexpr int32_t kZipWord = 299;
constexpr int32_t kUnzipWord = 300;
constexpr int32_t kOptionsWord = 301;
constexpr int32_t kListWord = 303;
constexpr int32_t kDeleteWord = 304;
constexpr int32_t kCatalogueKey = 279;
constexpr int32_t kModeWord = 305;
constexpr int32_t kFileWord = 306;
constexpr int32_t kGraphicsKey = 280;
constexpr int32_t kGraphicsOptionsWord = 307;
constexpr int32_t kGraphicsFlag1Word = 308;
constexpr int32_t kGraphicsFlag3Word = 309;
constexpr int32_t kGraphicsFlag2Word = 310;
constexpr int32_t kViewerKeyWord = 311;
constexpr int32_t kTextKey = 282;
constexpr int32_t kBinaryKey = 283;
constexpr int32_t kDocumentsKey = 284;
constexpr int32_t kSoundKey = 285;

constexpr int32_t kHeaderLines[] = {255, 256, 257, 258, 259, 260, 261, 262, 257,
                                    263, 257, 264, 265, 257, 266, 267, 268};

// The key word of the viewer setting of categories 0..4.
constexpr int32_t kViewerKeys[] = {kTextKey, kGraphicsKey, kBinaryKey, kDocumentsKey, kSoundKey};

std::string Key(const std::string& prefix, std::initializer_list<int32_t> messages) {
  std::string path = prefix;
  for (const int32_t number : messages) path += GetMsg(number);
  return path;
}

std::string ViewerKey(const std::string& prefix, int category) {
  return Key(prefix, {kViewerKeys[category], kViewerKeyWord});
}

// Reads settings out of the tree; each setting changes only as its key allows.
class SettingsReader {
 public:
  explicit SettingsReader(TSettingsFile& file) : file_(file), prefix_(file.KeyPrefix()) {}

  void Number(std::initializer_list<int32_t> key, uint8_t& setting) {
    int32_t number = 0;
    if (file_.GetInteger(Key(prefix_, key), 1, number)) setting = static_cast<uint8_t>(number & 0xFF);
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
    if (!file_.GetString(Key(prefix_, {kDrivesKey}), 1, letters)) return;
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

  void Masks(TSettings& settings) { List({kMasksKey}, settings.Masks); }
  void SkipFolders(TSettings& settings) { List({kSkipFoldersKey}, settings.SkipFolders); }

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
  const std::string dirs = Key(prefix, {kSearchDirsKey});
  if (read.Text(dirs, 1, settings.SearchDir1)) read.Text(dirs, 2, settings.SearchDir2);
  read.Number({kCatalogueKey, kModeWord}, settings.CatalogueMode);
  read.Text({kCatalogueKey, kFileWord}, settings.CatalogueFile);
  read.Masks(settings);
  read.SkipFolders(settings);
  read.Size({kMinSizeKey}, settings.MinFileSize);
  read.Size({kMaxSizeKey}, settings.MaxFileSize);
  read.Flag({kHiddenKey}, settings.IncludeHidden);
  read.Number({kMethodKey}, settings.CompareMethod);
  read.Flag({kDisplayKey, kProgressWord}, settings.ShowProgress);
  read.Flag({kDisplayKey, kBeepsWord}, settings.Beeps);
  read.Number({kLogLevelKey}, settings.LogLevel);
  read.Flag({kSafetyKey, kReadOnlyWord}, settings.AskReadOnly);
  read.Flag({kSafetyKey, kArchiveBitWord}, settings.AskArchiveBit);
  read.Number({kArchiverKey, kFamilyWord}, settings.ArchiverFamily);
  read.Flag({kArchiverKey, kLookInsideWord}, settings.LookInArchives);
  read.Text({kArchiverKey, kZipWord}, settings.ZipProgram);
  read.Text({kArchiverKey, kUnzipWord}, settings.UnzipProgram);
  read.Text({kArchiverKey, kOptionsWord, kListWord}, settings.ListOptions);
  read.Text({kArchiverKey, kOptionsWord, kDeleteWord}, settings.DeleteOptions);
  // The stored programs and options only document the family: the family decides them.
  ApplyArchiverDefaults(true, settings);
  read.Text({kGraphicsKey, kViewerKeyWord}, settings.Viewers[kCategoryGraphics]);
  read.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag1Word}, settings.GraphicsFlag1);
  read.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag3Word}, settings.GraphicsFlag3);
  read.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag2Word}, settings.GraphicsFlag2);
  for (const int category : {kCategoryBinary, kCategoryText, kCategoryDocuments, kCategorySound}) {
    read.Text(ViewerKey(prefix, category), 1, settings.Viewers[static_cast<size_t>(category)]);
  }
}

// Writes the settings into the tree; stops at the first value that cannot be set.
class SettingsWriter {
 public:
  explicit SettingsWriter(TSettingsFile& file) : file_(file), prefix_(file.KeyPrefix()) {}

  bool Set(const std::string& path, std::string_view text, int index = 1) {
    ok_ = ok_ && file_.SetValue(path, text, index);
    return ok_;
  }
  bool Text(std::initializer_list<int32_t> key, const TShortString& setting) {
    return Set(Key(prefix_, key), setting.View());
  }
  bool Number(std::initializer_list<int32_t> key, uint8_t setting) {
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
    return Set(Key(prefix_, {kDrivesKey}), letters);
  }

  bool Masks(const TSettings& settings) { return List({kMasksKey}, settings.Masks); }
  bool SkipFolders(const TSettings& settings) {
    return List({kSkipFoldersKey}, settings.SkipFolders);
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
  const std::string dirs = Key(prefix, {kSearchDirsKey});
  // Each step runs only while the ones before it succeeded.
  write.Drives(settings) && write.Set(dirs, settings.SearchDir1.View(), 1) &&
      write.Set(dirs, settings.SearchDir2.View(), 2) &&
      write.Number({kMethodKey}, settings.CompareMethod) && write.Masks(settings) &&
      write.SkipFolders(settings) && write.Size({kMinSizeKey}, settings.MinFileSize) &&
      write.Size({kMaxSizeKey}, settings.MaxFileSize) &&
      write.Flag({kHiddenKey}, settings.IncludeHidden) &&
      write.Flag({kDisplayKey, kProgressWord}, settings.ShowProgress) &&
      write.Flag({kDisplayKey, kBeepsWord}, settings.Beeps) &&
      write.Number({kLogLevelKey}, settings.LogLevel) &&
      write.Flag({kSafetyKey, kReadOnlyWord}, settings.AskReadOnly) &&
      write.Flag({kSafetyKey, kArchiveBitWord}, settings.AskArchiveBit) &&
      write.Number({kArchiverKey, kFamilyWord}, settings.ArchiverFamily) &&
      write.Flag({kArchiverKey, kLookInsideWord}, settings.LookInArchives) &&
      write.Text({kArchiverKey, kZipWord}, settings.ZipProgram) &&
      write.Text({kArchiverKey, kUnzipWord}, settings.UnzipProgram) &&
      write.Text({kArchiverKey, kOptionsWord, kListWord}, settings.ListOptions) &&
      write.Text({kArchiverKey, kOptionsWord, kDeleteWord}, settings.DeleteOptions) &&
      write.Number({kCatalogueKey, kModeWord}, settings.CatalogueMode) &&
      write.Text({kCatalogueKey, kFileWord}, settings.CatalogueFile) &&
      write.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag1Word}, settings.GraphicsFlag1) &&
      write.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag3Word}, settings.GraphicsFlag3) &&
      write.Flag({kGraphicsKey, kGraphicsOptionsWord, kGraphicsFlag2Word}, settings.GraphicsFlag2) &&
      write.Text({kGraphicsKey, kViewerKeyWord}, settings.Viewers[kCategoryGraphics]) &&
      write.Set(ViewerKey(prefix, kCategoryText), settings.Viewers[kCategoryText].View()) &&
      write.Set(ViewerKey(prefix, kCategoryBinary), settings.Viewers[kCategoryBinary].View()) &&
      write.Set(ViewerKey(prefix, kCategoryDocuments), settings.Viewers[kCategoryDocuments].View()) &&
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
    : TConfigNode(GetMsg(kRootName), 1), keyPrefix_(GetMsg(kRootName) + GetMsg(kProgramKey)) {}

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
  return writer.WriteLine(" ") && writer.WriteLine(" ");
}

std::string TSettingsFile::ExtensionListPath(int category) const {
  return keyPrefix_ + ":" + std::string(CategoryName(category)) + GetMsg(kExtensionsWord);
}

std::string TSettingsFile::ViewerPath(int category) const {
  return keyPrefix_ + ":" + std::string(CategoryName(category)) + GetMsg(kViewerWord);
}

int TSettingsFile::CategoryOf(std::string_view fileName) {
  const std::string ext = platform::JustExtension(fileName);
  for (int category = 0; category < kCategoryCount; ++category) {
    TConfigNode* list = FindNode(ExtensionListPath(category));
    if (list && list->FindValue(ext)) return category;
  }
  return kCategoryUnknown;
}

std::string TSettingsFile::CategoryViewer(int category) {
  std::string viewer;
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
  for (char& c : ext) c = static_cast<char>(platform::UpperCaseByte(static_cast<uint8_t>(c)));
  return ext;
}

bool TSettingsFile::AddExtension(int category, std::string_view ext) {
  return AddValue(ExtensionListPath(ListCategory(category)), ext);
}

bool TSettingsFile::ReplaceExtension(int category, std::string_view oldExt, std::string_view newExt) {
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
  const std::string sample = SampleSettingsDir.empty() ? std::string() : SampleSettingsDir + kSettingsName;
  // Without a configuration folder at all (no HOME), the current directory takes the save.
  if (user.empty()) return {sample, here, false};
  return {sample, user, true};
}

std::string SettingsFileName() {
  if (loadedPlace.saveTo.empty()) loadedPlace = FindSettingsPlace();
  return loadedPlace.saveTo;
}

void LoadSettings() {
  SettingsFile.reset();
  SetDefaults(Settings);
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
      ReportError(GetMsg(kSaveFailed) + SettingsFileName(), ErrorText(LastStatus));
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
    ReportError(GetMsg(kSaveFailed) + target, ErrorText(LastStatus));
    return;
  }
  LoadSettings();
}

std::string ViewerForFile(std::string_view fileName) {
  if (!SettingsFile) return {};
  return SettingsFile->CategoryViewer(SettingsFile->CategoryOf(fileName));
}
