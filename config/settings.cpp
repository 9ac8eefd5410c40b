// The settings record: short texts, defaults, archiver families and the name tables.
#include "config/settings.h"

#include <cstring>

#include "platform/utf8.h"

// Holds the defaults from the start, so code that runs before the settings are loaded
// (and tests of other layers) sees sensible values rather than zeros.
TSettings Settings = [] {
  TSettings settings;
  // The local record is passed explicitly because the default argument of SetDefaults is Settings
  // itself, which is still being initialised here.
  SetDefaults(settings);
  return settings;
}();

// `text` must not be a view of this same record's Text: the array is wiped before the copy, so the
// source would be zeros by then.
bool TShortString::Assign(std::string_view text) {
  // Judged on the uncut size. A text of 256 bytes whose last character takes two bytes is stored
  // as 254 bytes, and the answer is false.
  const bool fits = text.size() <= kCapacity;
  // Never keep the first bytes of a cut UTF-8 character.
  const size_t length = utf8::CutToBytes(text, kCapacity).size();
  // The whole array is cleared, not just the tail, so a shorter text leaves nothing of a longer
  // one behind; records are compared byte for byte and rely on it.
  Text.fill('\0');
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (length > 0) std::memcpy(Text.data(), text.data(), length);
  // The cut keeps length at 255 or less, the most a uint8_t can hold.
  Length = static_cast<uint8_t>(length);
  return fits;
}

namespace {

// The initialisers below are positional, and this order differs from TSettings, where ZipProgram
// comes before UnzipProgram.
struct ArchiverFamilyDefaults {
  std::string_view unzipProgram, zipProgram, listOptions, deleteOptions;
};

// Indexed by TSettings::ArchiverFamily, so the order of the rows is part of the meaning of stored
// settings.
constexpr std::array<ArchiverFamilyDefaults, 2> kFamilies = {{
    {"unzip.exe", "zip.exe", "-v", "-d"},
    {"pkzip.exe", "pkzip.exe", "/vi /nofix", "/del"},
}};

// Indexed by the kCategory constants. A missing last entry would still compile and give an empty
// name.
constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "Text", "Graphics", "Binary", "Documents", "Sound", "UNKNOWN"};
constexpr std::array<std::string_view, kCategoryCount> kDefaultViewers = {
    "less", "xdg-open", "less", "xdg-open", "xdg-open", "less"};
// The extension lists of the sample settings file, category by category (Text first).
constexpr std::string_view kTextExtensions[] = {
    "TXT", "TEX", "LOG", "MD", "RST", "CSV", "TSV", "INI", "CFG", "CON", "JSO", "XML", "YML",
    "YAM", "TOM", "C",   "H",  "CC",  "CPP", "HPP", "CXX", "PY",  "SH",  "PL",  "RB",  "GO",
    "RS",  "JAV", "JS",  "TS", "CSS", "SQL", "DIF", "PAT", "ASC", "NFO", "LST", "MAK", "AWK"};
constexpr std::string_view kGraphicsExtensions[] = {
    "JPG", "JPE", "PNG", "GIF", "BMP", "PCX", "TIF", "WEB", "SVG", "ICO", "XPM", "XBM", "PPM",
    "PGM", "PBM", "PNM", "TGA", "PSD", "XCF", "HEI", "AVI", "JXL", "CR2", "NEF", "DNG", "ORF",
    "ARW", "RAF", "MP4", "M4V", "MKV", "MOV", "MPG", "MPE", "WMV", "FLV", "OGV", "3GP"};
constexpr std::string_view kBinaryExtensions[] = {
    "EXE", "COM", "DLL", "SO",  "O",   "A",   "OBJ", "LIB", "BIN", "DAT", "IMG",
    "ISO", "CLA", "JAR", "PYC", "WAS", "ZIP", "GZ",  "TGZ", "BZ2", "XZ",  "ZST",
    "LZ",  "LZM", "7Z",  "RAR", "TAR", "DEB", "RPM", "CAB", "DB"};
constexpr std::string_view kDocumentExtensions[] = {"PDF", "PS",  "EPS", "DOC", "ODT", "OTT", "ODS",
                                                    "ODP", "ODG", "XLS", "PPT", "RTF", "EPU", "DJV",
                                                    "HTM", "XHT", "MOB", "FB2", "CHM"};
constexpr std::string_view kSoundExtensions[] = {"MP3", "MP2", "WAV", "OGG", "OGA", "FLA", "AAC",
                                                 "M4A", "WMA", "OPU", "MID", "AIF", "AU",  "SND",
                                                 "VOC", "MOD", "XM",  "S3M", "APE", "MKA", "AMR"};
// The spans only point at the arrays above, which live as long as the program. The last one is
// empty, for UNKNOWN.
constexpr std::array<std::span<const std::string_view>, kCategoryCount> kDefaultExtensions = {
    kTextExtensions,     kGraphicsExtensions, kBinaryExtensions,
    kDocumentExtensions, kSoundExtensions,    {}};
constexpr std::array<std::string_view, 3> kMethodNames = {"File Name", "File Size", "Signature"};
constexpr std::array<std::string_view, 3> kModeNames = {"No DB", "R/O", "R/W"};
constexpr std::array<std::string_view, 4> kLevelNames = {
    "No logging", "Stats Only", "Stats & Deletes", "Stats, Found files & Deletes"};

// N comes from the table, so each table brings its own bound. The view returned refers to a string
// literal and stays valid.
template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& table, int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return {};
  return table[static_cast<size_t>(index)];
}

// A text already present wins over the default.
void FillIfEmpty(TShortString& field, std::string_view value) {
  if (field.Empty()) field.Assign(value);
}

}  // namespace

void SetDefaults(TSettings& settings) {
  // Every field not set below relies on this, such as MaxFileSize, where 0 means no limit. The
  // record is trivially copyable, so its bytes may be written directly.
  std::memset(static_cast<void*>(&settings), 0, sizeof settings);
  // Must follow the clearing: ArchiverFamily is then 0 and the four texts are empty, so all are
  // filled even without a reset.
  ApplyArchiverDefaults(false, settings);
  settings.CompareMethod = 2;
  settings.ShowProgress = 1;
  settings.LogLevel = 1;
  settings.Beeps = 1;
  settings.AskReadOnly = 1;
  settings.CatalogueFile.Assign("GEMELLIX.STM");
  settings.CatalogueMode = 2;
  settings.GraphicsFlag1 = 1;
  settings.LookInArchives = 0;
  settings.AskArchiveBit = 1;
  settings.DeleteToTrash = 1;
  settings.Masks[0].Assign("*.*");
  settings.ArchiverFamily = 0;
  // Runs through 5 as well, so UNKNOWN gets a viewer entry of its own.
  for (int category = 0; category < kCategoryCount; ++category) {
    settings.Viewers[static_cast<size_t>(category)].Assign(DefaultViewer(category));
  }
}

// Without reset, changing ArchiverFamily from 0 to 1 on a filled record changes nothing:
// "unzip.exe" is not empty and stays. A switch of family therefore needs reset.
void ApplyArchiverDefaults(bool reset, TSettings& settings) {
  if (reset) {
    settings.ListOptions.Clear();
    settings.DeleteOptions.Clear();
    settings.ZipProgram.Clear();
    settings.UnzipProgram.Clear();
  }
  // Comes after the clearing, so a family of 2 with reset leaves all four texts empty.
  if (settings.ArchiverFamily >= kFamilies.size()) return;
  const ArchiverFamilyDefaults& family = kFamilies[settings.ArchiverFamily];
  FillIfEmpty(settings.ListOptions, family.listOptions);
  FillIfEmpty(settings.DeleteOptions, family.deleteOptions);
  FillIfEmpty(settings.UnzipProgram, family.unzipProgram);
  FillIfEmpty(settings.ZipProgram, family.zipProgram);
}

std::string_view CategoryName(int category) { return Lookup(kCategoryNames, category); }
std::string_view DefaultViewer(int category) { return Lookup(kDefaultViewers, category); }
std::span<const std::string_view> DefaultExtensions(int category) {
  // Checked here because Lookup handles only tables of texts, not of spans.
  if (category < 0 || category >= kCategoryCount) return {};
  return kDefaultExtensions[static_cast<size_t>(category)];
}
// Any other number passes through unchanged, even one outside 0..5, so callers still need a range
// check before indexing with it.
int ListCategory(int category) { return category == kCategoryUnknown ? kCategoryBinary : category; }
std::string_view MethodName(int method) { return Lookup(kMethodNames, method); }
std::string_view ModeName(int mode) { return Lookup(kModeNames, mode); }
std::string_view LevelName(int level) { return Lookup(kLevelNames, level); }
